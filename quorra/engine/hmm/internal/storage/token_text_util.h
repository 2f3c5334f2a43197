// Text helpers of the token models, also used by the correction models and
// the engine.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TEXT_UTIL_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TEXT_UTIL_H_

#include <string>
#include <vector>

namespace quorra {
namespace engine {
namespace hmm {

// The characters in reverse order, each character's bytes kept in order.
// Text that is not valid UTF-8 is repaired first.
std::string ReverseUtf8(const char* data, int length);
inline std::string ReverseUtf8(const std::string& text) {
  return ReverseUtf8(text.data(), static_cast<int>(text.size()));
}

// Appends one string per character (its length from the lead byte; a stray
// continuation byte is one character; a last character running past `size`
// is cut there). Returns how many were appended.
int SplitUtf8Characters(const char* data, int size, std::vector<std::string>* out);

// The first character's code point; 0 for empty input.
int FirstCodepoint(const char* data, int size);

std::string CodepointToUtf8(int codepoint);

// Removes every `remove`, turns every `to_space` into one space, then strips
// leading and trailing ASCII whitespace. Empty patterns do nothing.
void CleanUpText(const std::string& remove, const std::string& to_space, std::string* text);

// The number of characters of `text` by lead bytes.
int CountUtf8Characters(const std::string& text);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TEXT_UTIL_H_
