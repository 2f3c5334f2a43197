// The model blobs of the data bundle libmoravel.so, made in one run from one
// vocabulary: the all-syllable words of a hunspell word list in conjoining
// jamo (recomposed to syllables), counted over a Korean text.
//
// Counting: the text is cut into sentences at every character that is
// neither a syllable nor a space; each space-separated run of syllables is
// split into vocabulary words by greedy longest match (the particles of
// Korean cling to their words), a syllable that starts no word being
// skipped. The vocabulary keeps the kMaxWords commonest words (count, then
// shorter, then byte order), as the bigram image addresses at most 65,536
// words; words the text does not have get the count floor kCountFloor.
#ifndef TOOLS_DATABUNDLE_BUNDLE_BLOBS_H_
#define TOOLS_DATABUNDLE_BUNDLE_BLOBS_H_

#include <map>
#include <string>

namespace databundle {

constexpr int kMaxWords = 60000;
constexpr int kNanoWords = 2000;
constexpr double kCountFloor = 0.5;

// The stems written by MakeBundleBlobs.
extern const char* const kModelStems[];
extern const int kModelStemCount;

// `dictionary`: the text of a hunspell .dic file; `text`: UTF-8 text. Fills
// *blobs with stem -> file bytes; false with *error when an image cannot be
// made.
bool MakeBundleBlobs(const std::string& dictionary, const std::string& text,
                     std::map<std::string, std::string>* blobs, std::string* error);

}  // namespace databundle

#endif  // TOOLS_DATABUNDLE_BUNDLE_BLOBS_H_
