// Every loaded blacklist of a decoder, answering for all of them at once.
//
// Blacklists are loaded and unloaded by their LanguageModelDescriptor (type
// 7, keyed by file_path); Add, Remove and Contains go to every blacklist,
// GetWords gives their union, Flush saves each to the path it came from.
// Unloading and destruction write nothing. Thread-safe; the assembly's lock
// is taken before a blacklist's.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_BLACKLIST_ASSEMBLY_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_BLACKLIST_ASSEMBLY_H_

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/mutex.h"
#include "inputmethod/keyboard/decoder/runtime/blacklist.h"
#include "inputmethod/keyboard/decoder/runtime/blacklist_interface.h"

namespace keyboard {
namespace decoder {

class LanguageModelDescriptor;

namespace runtime {

class BlacklistAssembly : public BlacklistInterface {
 public:
  BlacklistAssembly();
  ~BlacklistAssembly() override;

  BlacklistAssembly(const BlacklistAssembly&) = delete;
  BlacklistAssembly& operator=(const BlacklistAssembly&) = delete;

  // True when any blacklist answered true; every blacklist is asked.
  bool Add(const std::string& word) override;
  bool Remove(const std::string& word) override;
  bool Contains(const std::string& word) override;
  std::set<std::string> GetWords() override;

  // Loads the descriptor's file. The blacklist is kept also when its file
  // could not be loaded (it starts empty and the next flush writes it); the
  // result is the load's. False, changing nothing, for another type or a
  // path loaded already.
  virtual bool LoadBlacklist(const LanguageModelDescriptor& descriptor);
  // Drops the descriptor's blacklist without saving it; false when none.
  virtual bool UnloadBlacklist(const LanguageModelDescriptor& descriptor);
  // Saves every blacklist (each is attempted); true when all were written.
  virtual bool Flush();
  // A new blacklist loaded from `path`, and whether the load succeeded.
  virtual std::pair<std::unique_ptr<Blacklist>, bool> CreateBlacklist(const std::string& path);

 private:
  Mutex mu_;
  std::unordered_map<std::string, std::unique_ptr<Blacklist>> blacklists_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_BLACKLIST_ASSEMBLY_H_
