// A read-only table from typed prefixes to stored entry strings.
//
// File layout (little-endian, pieces aligned to 8 bytes):
//   1. u32 magic 0x9BC13AFE, 4 padding bytes
//   2. u32 version 123456, 4 padding bytes
//   3. a marisa-trie Trie of the keys, in marisa's own serialized form
//   4. vector of u32 (u64 byte count, elements, zero padding to 8): N, then
//      for each key id 0 .. N-1 its count c followed by c entry ids
//   5. u32 entry count M, 4 padding bytes
//   6. vector of bytes: M entries, each a length byte (0..127) and its bytes
// The flat form of 4 must use exactly all its elements, N must be the
// trie's key count, every entry id must name an entry, and the entries must
// use exactly all bytes of 6. The trie is checked structurally before
// marisa maps it (see marisa_trie_check.h).
#ifndef INPUTMETHOD_KEYBOARD_DECODER_LM_PREFIXSEARCH_PREFIX_SEARCH_TABLE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_LM_PREFIXSEARCH_PREFIX_SEARCH_TABLE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "marisa/trie.h"

namespace keyboard {
namespace decoder {

inline constexpr uint32_t kPrefixSearchTableMagic = 0x9BC13AFE;
inline constexpr uint32_t kPrefixSearchTableVersion = 123456;

class PrefixSearchTable {
 public:
  PrefixSearchTable(const PrefixSearchTable&) = delete;
  PrefixSearchTable& operator=(const PrefixSearchTable&) = delete;
  ~PrefixSearchTable();

  // Reads a table file. A missing file is created empty (mode 0600), which
  // then fails to read. Null, with one ERROR line, on any failure.
  static std::unique_ptr<PrefixSearchTable> Read(const std::string& path);
  // Reads a table from bytes in memory (copied). Null on any failure.
  static std::unique_ptr<PrefixSearchTable> FromBytes(std::string_view bytes);

  // Appends the entries of every key that starts with `prefix`, keys in the
  // trie's order, each entry once (at its first place).
  void Search(std::string_view prefix, std::vector<std::string>* out) const;

  size_t num_keys() const { return entry_ids_.size(); }
  size_t num_entries() const { return entries_.size(); }

 private:
  PrefixSearchTable();
  bool Parse(std::string_view bytes);

  // The file's bytes, aligned for the trie, which is mapped in place.
  std::unique_ptr<uint64_t[]> storage_;
  marisa::Trie trie_;
  std::vector<std::vector<int32_t>> entry_ids_;  // by key id
  std::vector<std::string> entries_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_LM_PREFIXSEARCH_PREFIX_SEARCH_TABLE_H_
