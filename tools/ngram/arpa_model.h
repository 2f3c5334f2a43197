// A back-off n-gram model read from an ARPA text: the vocabulary in the
// order of its 1-grams and the n-grams of every order with natural-log
// probabilities and back-off weights (the file's log10 values x ln 10).
#ifndef TOOLS_NGRAM_ARPA_MODEL_H_
#define TOOLS_NGRAM_ARPA_MODEL_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ngram_tools {

struct ArpaEntry {
  float log_prob = 0.0f;  // ln
  float backoff = 0.0f;   // ln; 0 when absent
};

struct ArpaModel {
  int order = 0;
  std::vector<std::string> vocabulary;  // word id = index
  std::map<std::string, int> ids;
  // ngrams[k - 1]: the k-grams by their word ids.
  std::vector<std::map<std::vector<int>, ArpaEntry>> ngrams;

  // The id of `word`, or -1.
  int IdOf(const std::string& word) const;
  // Adds `word` as a 1-gram with `log_prob` unless it is there; its id.
  int AddWord(const std::string& word, float log_prob);
};

// Parses an ARPA text. False with *error for anything malformed: a missing
// section, a count that does not match, an n-gram over unknown words.
bool ParseArpa(const std::string& text, ArpaModel* model, std::string* error);

}  // namespace ngram_tools

#endif  // TOOLS_NGRAM_ARPA_MODEL_H_
