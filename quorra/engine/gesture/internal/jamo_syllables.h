// Cuts a word spelled in compatibility jamo, as a 2-set keyboard types it,
// into its syllables, or composes it. The gesture lexicon spells whole words that way, while
// the engine's Korean token dictionary reads one syllable per token.
#ifndef QUORRA_ENGINE_GESTURE_INTERNAL_JAMO_SYLLABLES_H_
#define QUORRA_ENGINE_GESTURE_INTERNAL_JAMO_SYLLABLES_H_

#include <string>
#include <vector>

namespace quorra {
namespace engine {
namespace gesture {

// Appends the jamo text of each syllable of `word` to `out`. A syllable is
// an initial consonant, a vowel (two that combine count as one) and at most
// two final consonants that combine; a consonant before a vowel always
// begins the next syllable. Any other text (not jamo, a vowel without an
// initial, a final that cannot stand) gives false and leaves `out` as it was.
bool SplitJamoSyllables(const std::string& word, std::vector<std::string>* out);

// Replaces `*out` with `word` spelled in precomposed syllables (ㅅㅏㄹㅏㅁ
// gives 사람), cut as SplitJamoSyllables cuts it. Text it refuses gives false
// and leaves `out` as it was.
bool ComposeJamoSyllables(const std::string& word, std::string* out);

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_INTERNAL_JAMO_SYLLABLES_H_
