/*
 * Splits, reverses, counts and cleans UTF-8 text for the token models. The splitter cuts text by
 * lead bytes without decoding it, and the reversal joins those pieces from the back; single code
 * points go through the utf8 library. Where a pointer comes with a size, null or a size of 0 or
 * less gives an empty result, not an error.
 */
#include "quorra/engine/hmm/internal/storage/token_text_util.h"

#include <cstdint>

#include "i18n/utf8/utf8.h"
#include "util/utf8/unicodetext.h"

namespace quorra {
namespace engine {
namespace hmm {

std::string ReverseUtf8(const char* data, int length) {
  if (data == nullptr || length <= 0) return std::string();
  UnicodeText text;
  // UnicodeText may hold a repaired copy, so from here on its own pointer and length count, not
  // `data` and `length`.
  text.AliasUtf8(data, length);
  std::vector<std::string> chars;
  SplitUtf8Characters(text.utf8_data(), text.utf8_length(), &chars);
  std::string out;
  out.reserve(text.utf8_length());
  for (auto it = chars.rbegin(); it != chars.rend(); ++it) out += *it;
  return out;
}

int SplitUtf8Characters(const char* data, int size, std::vector<std::string>* out) {
  if (data == nullptr || size <= 0 || out == nullptr) return 0;
  int count = 0;
  int i = 0;
  while (i < size) {
    int n = utf8::LeadByteLength(data[i]);
    // A cut-off last character keeps the bytes that are left: for "a" followed by E6 97, n is 3 at
    // i = 1, is cut to 2, and the count is 2.
    if (n > size - i) n = size - i;
    out->emplace_back(data + i, n);
    i += n;
    ++count;
  }
  return count;
}

int FirstCodepoint(const char* data, int size) {
  if (data == nullptr || size <= 0) return 0;
  int32_t cp = 0;
  utf8::DecodeRuneN(&cp, data, size);
  return cp;
}

std::string CodepointToUtf8(int codepoint) {
  char buf[utf8::kMaxBytesPerChar];
  const int n = utf8::EncodeRune(buf, codepoint);
  return std::string(buf, n);
}

namespace {

void ReplaceAll(const std::string& from, const std::string& to, std::string* text) {
  // find() reports an empty pattern at `pos` itself, so the loop below would not end.
  if (from.empty()) return;
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t hit = text->find(from, pos);
    if (hit == std::string::npos) break;
    out.append(*text, pos, hit - pos);
    out += to;
    // The search goes on behind the match and `to` is not scanned again: "aa" replaced by "a" in
    // "aaaa" gives "aa".
    pos = hit + from.size();
  }
  out.append(*text, pos, std::string::npos);
  text->swap(out);
}

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

void CleanUpText(const std::string& remove, const std::string& to_space, std::string* text) {
  if (text == nullptr) return;
  // Removal comes first and can join text into a new `to_space`: with "x" and "__", "a_x_b"
  // becomes "a__b" and then "a b".
  ReplaceAll(remove, std::string(), text);
  ReplaceAll(to_space, " ", text);
  size_t begin = 0;
  size_t end = text->size();
  while (begin < end && IsAsciiSpace((*text)[begin])) ++begin;
  while (end > begin && IsAsciiSpace((*text)[end - 1])) --end;
  *text = text->substr(begin, end - begin);
}

int CountUtf8Characters(const std::string& text) {
  return utf8::CountChars(text.data(), static_cast<int>(text.size()));
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
