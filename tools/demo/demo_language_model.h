// The demo's English language model, made from a plain word list (Debian's
// wamerican, /usr/share/dict/american-english) and two small hand-written
// files, as the input of louds-writer: an ARPA bigram list and the words
// that only the lexicon knows.
//
// The word list has no frequencies, so the demo gives them (log10):
//   - the words of data/common_words.txt, rank r from 1: log10(0.06 / r)
//     (Zipf's law, "the" at 6 %);
//   - other all-lower-case words: -4.9 - 0.1 * |length - 7| (mid-length
//     words first), single letters other than "a" -7;
//   - capitalised words (names) and possessives ("cat's"): lexicon only, at
//     -6 and -6.8, since the n-gram model's term ids are 16-bit and
//     wamerican holds more words than that;
//   - the pairs of data/bigrams.txt as bigrams, their first words with a
//     backoff of -0.5; "<S>" at -7 with backoff 0.
// Words that are not valid UTF-8 or hold a space are skipped.
#ifndef TOOLS_DEMO_DEMO_LANGUAGE_MODEL_H_
#define TOOLS_DEMO_DEMO_LANGUAGE_MODEL_H_

#include <string>

namespace demo {

struct DemoLmSource {
  std::string arpa;           // log10 values
  std::string lexicon_words;  // "word<TAB>log10-prob" lines
  int unigrams = 0;
  int bigrams = 0;
  int lexicon_only_words = 0;
  int skipped_words = 0;
};

// Reads the three files; false with a message in `*error` when one cannot
// be read or is malformed.
bool MakeDemoLmSource(const std::string& word_list_path, const std::string& common_words_path,
                      const std::string& bigrams_path, DemoLmSource* source, std::string* error);

}  // namespace demo

#endif  // TOOLS_DEMO_DEMO_LANGUAGE_MODEL_H_
