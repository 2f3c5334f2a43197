// One blacklist file's words, each with the time it was last added or met.
//
// At most kCapacity words are kept: adding one more evicts the word with the
// oldest time stamp. Stamps are seconds since the epoch, modulo 2^32, and are
// ordered as unsigned 32-bit numbers (so they keep their order after 2038).
//
// File format: one serialized keyboard.decoder.BlacklistData and nothing else.
// Each record holds a word and its stamp, written sign-extended from 32 to 64
// bits (a reader keeps the low 32 bits); `checksum` is FileChecksum
// (inputmethod/keyboard/decoder/base/file_checksum.h) extended, after the
// seed, by the number of records as a signed 64-bit little-endian integer
// and, for each record in file order, the word's bytes and its `timestamp`
// as a signed 64-bit little-endian integer. Greylist records are neither
// covered nor written.
//
// Thread-safe: lookups share the lock, changes take it exclusively; a stamp
// refresh is an atomic store. Saves of one blacklist are serialised, so the
// last snapshot taken is the last one written.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_BLACKLIST_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_BLACKLIST_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/mutex.h"
#include "inputmethod/keyboard/decoder/runtime/blacklist_interface.h"
#include "util/hash/crc.h"

namespace keyboard {
namespace decoder {

class BlacklistData;

namespace runtime {

class Blacklist : public BlacklistInterface {
 public:
  static constexpr size_t kCapacity = 1000;
  static constexpr size_t kMaxWordBytes = 100;

  // Uses the shared 32-bit CRC engine.
  Blacklist();
  ~Blacklist() override;

  Blacklist(const Blacklist&) = delete;
  Blacklist& operator=(const Blacklist&) = delete;

  // A word longer than kMaxWordBytes is refused (false, not stored).
  bool Add(const std::string& word) override;
  bool Remove(const std::string& word) override;
  bool Contains(const std::string& word) override;
  std::set<std::string> GetWords() override;

  // Writes every word to `path`, replacing the file atomically. False (with
  // a log line) when the file could not be written; it is then unchanged.
  virtual bool Save(const std::string& path);
  // The current time in seconds since the epoch, modulo 2^32; virtual for a
  // test clock.
  virtual uint32_t Now();

  // Reads the file at `path` into the table (a later record of a word wins;
  // the newest kCapacity words are kept). False (with a log line) when the
  // file is missing, unreadable, unparsable or fails its checksum; the table
  // is then unchanged.
  bool Load(const std::string& path);
  // What Load does with the file's bytes once read; `path` names the file in
  // log lines.
  bool LoadFromBytes(const std::string& path, std::string_view bytes);

  // The checksum of `data` (see the format above).
  uint32_t ComputeChecksum(const BlacklistData& data) const;

 private:
  using Table = std::unordered_map<std::string, std::atomic<uint32_t>>;

  // Keeps the kCapacity newest words. Requires mu_ as writer.
  void EvictOldestLocked();

  const CRC* const crc_;
  Mutex mu_;
  Table table_;
  // Serialises saves; taken before mu_.
  Mutex save_mu_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_BLACKLIST_H_
