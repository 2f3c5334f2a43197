#include "quorra/engine/gesture/internal/jamo_syllables.h"

#include <cstdint>

#include "i18n/utf8/utf8.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

constexpr int32_t kFirstConsonant = 0x3131;  // ㄱ
constexpr int32_t kFirstVowel = 0x314F;      // ㅏ
constexpr int32_t kLastVowel = 0x3163;       // ㅣ

bool IsConsonant(int32_t c) { return c >= kFirstConsonant && c < kFirstVowel; }
bool IsVowel(int32_t c) { return c >= kFirstVowel && c <= kLastVowel; }

// ㄳ ㄵ ㄶ ㄺ ㄻ ㄼ ㄽ ㄾ ㄿ ㅀ ㅄ: compound consonants, never initials.
bool IsCompoundConsonant(int32_t c) {
  return c == 0x3133 || c == 0x3135 || c == 0x3136 || (c >= 0x313A && c <= 0x3140) ||
         c == 0x3144;
}

bool IsInitial(int32_t c) { return IsConsonant(c) && !IsCompoundConsonant(c); }

// ㄸ ㅃ ㅉ begin syllables only.
bool IsFinal(int32_t c) { return IsConsonant(c) && c != 0x3138 && c != 0x3143 && c != 0x3149; }

bool VowelsCombine(int32_t a, int32_t b) {
  switch (a) {
    case 0x3157:  // ㅗ: ㅘ ㅙ ㅚ
      return b == 0x314F || b == 0x3150 || b == 0x3163;
    case 0x315C:  // ㅜ: ㅝ ㅞ ㅟ
      return b == 0x3153 || b == 0x3154 || b == 0x3163;
    case 0x3161:  // ㅡ: ㅢ
      return b == 0x3163;
    default:
      return false;
  }
}

bool FinalsCombine(int32_t a, int32_t b) {
  switch (a) {
    case 0x3131:  // ㄱ: ㄳ
      return b == 0x3145;
    case 0x3134:  // ㄴ: ㄵ ㄶ
      return b == 0x3148 || b == 0x314E;
    case 0x3139:  // ㄹ: ㄺ ㄻ ㄼ ㄽ ㄾ ㄿ ㅀ
      return b == 0x3131 || b == 0x3141 || b == 0x3142 || b == 0x3145 || b == 0x314C ||
             b == 0x314D || b == 0x314E;
    case 0x3142:  // ㅂ: ㅄ
      return b == 0x3145;
    default:
      return false;
  }
}

struct Jamo {
  int32_t code;
  size_t offset;  // of its first byte in the word
};

}  // namespace

bool SplitJamoSyllables(const std::string& word, std::vector<std::string>* out) {
  std::vector<Jamo> jamo;
  for (size_t i = 0; i < word.size();) {
    int32_t c = 0;
    const int n = utf8::DecodeRuneN(&c, word.data() + i, static_cast<int>(word.size() - i));
    if (n <= 0 || !(IsConsonant(c) || IsVowel(c))) return false;
    jamo.push_back({c, i});
    i += static_cast<size_t>(n);
  }
  if (jamo.empty()) return false;
  std::vector<std::string> syllables;
  size_t k = 0;
  while (k < jamo.size()) {
    const size_t begin = k;
    if (!IsInitial(jamo[k].code) || k + 1 >= jamo.size() || !IsVowel(jamo[k + 1].code)) {
      return false;
    }
    k += 2;
    if (k < jamo.size() && IsVowel(jamo[k].code)) {
      if (!VowelsCombine(jamo[k - 1].code, jamo[k].code)) return false;
      ++k;
    }
    // The consonants up to the next vowel; the last of them begins the next
    // syllable when a vowel follows.
    size_t run_end = k;
    while (run_end < jamo.size() && IsConsonant(jamo[run_end].code)) ++run_end;
    if (run_end < jamo.size() && IsVowel(jamo[run_end].code)) {
      if (run_end == k) return false;  // a vowel after a full vowel
      --run_end;
    }
    const size_t finals = run_end - k;
    if (finals > 2) return false;
    if (finals >= 1 && !IsFinal(jamo[k].code)) return false;
    if (finals == 2 && !FinalsCombine(jamo[k].code, jamo[k + 1].code)) return false;
    k = run_end;
    const size_t end = k < jamo.size() ? jamo[k].offset : word.size();
    syllables.push_back(word.substr(jamo[begin].offset, end - jamo[begin].offset));
  }
  out->insert(out->end(), syllables.begin(), syllables.end());
  return true;
}

}  // namespace gesture
}  // namespace engine
}  // namespace quorra
