// The words that the user asked the keyboard never to offer again.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_BLACKLIST_INTERFACE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_BLACKLIST_INTERFACE_H_

#include <set>
#include <string>

namespace keyboard {
namespace decoder {
namespace runtime {

class BlacklistInterface {
 public:
  virtual ~BlacklistInterface() = default;

  // Blacklists `word` now; true only when it was not blacklisted before.
  virtual bool Add(const std::string& word) = 0;
  // True when the word was blacklisted and is now gone.
  virtual bool Remove(const std::string& word) = 0;
  // True when the word is blacklisted; meeting it makes it recent, so that a
  // word that keeps being met is not evicted.
  virtual bool Contains(const std::string& word) = 0;
  // Every blacklisted word, in byte-wise order.
  virtual std::set<std::string> GetWords() = 0;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_BLACKLIST_INTERFACE_H_
