// The Hangul composer: a state machine holding one syllable under
// construction, fed one input edge at a time (a compatibility consonant, a
// conjoining jamo, an archaic jamo or a precomposed syllable).
//
// Jamo indices are 1-based in the order of the conjoining jamo (0 absent):
// leading L 1-19 (U+1100..), vowel V 1-21 (U+1161..), trailing T 1-27
// (U+11A8..); any other jamo of U+1100..U+11FF is a literal (code point -
// 0x10FF). Token values: a literal is 1 | literal << 1; otherwise T << 1 |
// V << 6 | L << 11.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_HANGUL_COMPOSER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_HANGUL_COMPOSER_H_

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

// (first index, second index) -> combined index.
using HangulCombinationTable = std::map<std::pair<uint16_t, uint16_t>, uint16_t>;

// The highest trailing index kept as a trailing consonant; above it a
// combined final becomes an archaic literal.
extern int kHangulMaxTrailingIndex;

// A copy of an input edge whose text the composer keeps.
struct HangulEdge {
  int32_t start = 0;
  int32_t end = 0;
  float score = 0.0f;
  int32_t tag = 0;
};

// The decoded parts of a token word.
struct HangulJamo {
  int l = 0;
  int v = 0;
  int t = 0;
  int literal = 0;  // 0 when none
};

class HangulComposer {
 public:
  // Input classes.
  enum Kind {
    kCompatConsonant = 0,
    kCompatVowel = 3,
    kLeading = 4,
    kTrailing = 5,
    kVowel = 6,
    kLiteral = 7,
    kNone = 9,
  };

  // `tables` (three: leading, vowel, trailing) are borrowed. Mode 1 gives a
  // syllable-starting vowel the silent leading U+110B.
  HangulComposer(const HangulCombinationTable* tables, int category, int mode);

  // Adds one input edge of text `text`.
  void Add(absl::string_view text, const HangulEdge& edge);
  void Clear();

  // The token word (value, complete or initial bit, category).
  uint32_t GetTokenId() const;
  // " " + the conjoining rendering.
  std::string GetTokenText() const;

  const std::vector<HangulEdge>& edges() const { return edges_; }
  bool literal_is_final() const { return literal_final_; }
  int l() const { return l_; }
  int v() const { return v_; }
  int t() const { return t_; }
  int literal() const { return literal_; }
  int pending() const { return pending_; }

  static int Classify(absl::string_view text, int32_t* codepoint);
  static HangulJamo Decode(uint32_t id);
  static uint32_t EncodeValue(const HangulJamo& jamo);
  // The token word of the pending-consonant form.
  static uint32_t PendingConsonantToken(int pending, int category);
  // Renderings of decoded parts; parts outside the tables render as nothing.
  static std::string ConjoiningText(const HangulJamo& jamo);
  static std::string DisplayText(const HangulJamo& jamo);

 private:
  bool TryLeading(int i);
  bool TryVowel(int i);
  bool TryTrailing(int i);
  bool Combine(int table, int first, int second, int* out) const;
  // Returns true when a pending consonant was recorded.
  bool AddCompatConsonant(int32_t c, const HangulEdge& edge);
  void AddVowel(int i);
  void AddTrailingInput(int i);
  void SetLiteral(int32_t codepoint, bool final_literal);
  bool JoinLiteral();

  const HangulCombinationTable* tables_;
  int category_;
  int mode_;
  int l_ = 0;
  int v_ = 0;
  int t_ = 0;
  int pending_ = 0;
  int literal_ = 0;
  bool literal_final_ = false;
  int last_kind_ = kNone;
  std::vector<HangulEdge> edges_;
  std::vector<HangulEdge> pending_edges_;
};

// Helpers of the KoreanSM token decoder on a token record. The default vowel
// is U+1173.
void AddDefaultVowelToToken(TokenInfo* token);
// Only when token->text is `original_text` followed by U+1173.
void RemoveDefaultVowelFromToken(const std::string& original_text, TokenInfo* token);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_HANGUL_COMPOSER_H_
