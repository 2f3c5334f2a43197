#include "quorra/engine/gesture/internal/jamo_syllables.h"

#include <cstdint>
#include <utility>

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

// Compatibility jamo -> index among the initials, the vowels and the finals
// of precomposed syllables (finals counted from 1; 0 is none); -1 when the
// jamo has no such place.
int InitialIndex(int32_t c) {
  static constexpr int32_t kInitials[] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                          0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                          0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
  for (int i = 0; i < 19; ++i) {
    if (kInitials[i] == c) return i;
  }
  return -1;
}

int FinalIndex(int32_t c) {
  static constexpr int32_t kFinals[] = {0x3131, 0x3132, 0x3133, 0x3134, 0x3135, 0x3136, 0x3137,
                                        0x3139, 0x313A, 0x313B, 0x313C, 0x313D, 0x313E, 0x313F,
                                        0x3140, 0x3141, 0x3142, 0x3144, 0x3145, 0x3146, 0x3147,
                                        0x3148, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
  for (int i = 0; i < 27; ++i) {
    if (kFinals[i] == c) return i + 1;
  }
  return -1;
}

// Two jamo typed for one: ㅗ+ㅏ = ㅘ, ㄹ+ㄱ = ㄺ and so on (compatibility
// code points are in the order of the compounds here).
int32_t CombineVowels(int32_t a, int32_t b) {
  if (a == 0x3157) return b == 0x314F ? 0x3158 : b == 0x3150 ? 0x3159 : 0x315A;
  if (a == 0x315C) return b == 0x3153 ? 0x315D : b == 0x3154 ? 0x315E : 0x315F;
  return 0x3162;  // ㅡ+ㅣ
}

int32_t CombineFinals(int32_t a, int32_t b) {
  switch (a) {
    case 0x3131:
      return 0x3133;
    case 0x3134:
      return b == 0x3148 ? 0x3135 : 0x3136;
    case 0x3142:
      return 0x3144;
    default:  // ㄹ
      switch (b) {
        case 0x3131:
          return 0x313A;
        case 0x3141:
          return 0x313B;
        case 0x3142:
          return 0x313C;
        case 0x3145:
          return 0x313D;
        case 0x314C:
          return 0x313E;
        case 0x314D:
          return 0x313F;
        default:
          return 0x3140;
      }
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

bool ComposeJamoSyllables(const std::string& word, std::string* out) {
  std::vector<std::string> syllables;
  if (!SplitJamoSyllables(word, &syllables)) return false;
  std::string composed;
  std::vector<int32_t> jamo;
  for (const std::string& syllable : syllables) {
    utf8::DecodeToCodepoints(syllable, &jamo);
    // The splitter has checked the shape: an initial, one or two vowels
    // that combine, up to two finals that combine.
    size_t k = 1;
    int32_t vowel = jamo[k++];
    if (k < jamo.size() && IsVowel(jamo[k])) vowel = CombineVowels(vowel, jamo[k++]);
    int32_t final_jamo = 0;
    if (k < jamo.size()) final_jamo = jamo[k++];
    if (k < jamo.size()) final_jamo = CombineFinals(final_jamo, jamo[k]);
    const int initial = InitialIndex(jamo[0]);
    const int final_index = final_jamo == 0 ? 0 : FinalIndex(final_jamo);
    if (initial < 0 || final_index < 0) return false;
    const int32_t code = 0xAC00 + (initial * 21 + (vowel - kFirstVowel)) * 28 + final_index;
    char bytes[4];
    composed.append(bytes, static_cast<size_t>(utf8::EncodeRune(bytes, code)));
  }
  *out = std::move(composed);
  return true;
}

}  // namespace gesture
}  // namespace engine
}  // namespace quorra
