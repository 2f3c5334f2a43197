// Builds static LOUDS language-model files (the format that
// keyboard::lm::louds::LoudsLm reads) from an n-gram list.
//
// Words become lexicon entries in UTF-8; their term ids follow the lexicon's
// level order. Log-probabilities and backoffs are natural logarithms; they
// are stored as 8-bit quantized magnitudes, so values below -max are cut to
// -max and values above 0 to 0.
#ifndef TOOLS_LOUDS_LOUDS_MODEL_BUILDER_H_
#define TOOLS_LOUDS_LOUDS_MODEL_BUILDER_H_

#include <string>
#include <vector>

#include "inputmethod/keyboard/lm/louds/proto/louds-lm.pb.h"

namespace louds_tools {

struct NgramEntry {
  std::vector<std::string> words;  // oldest first; "<S>", "</S>", "<UNK>" reserved
  float log_prob = 0;
  bool has_backoff = false;
  float backoff = 0;
};

// A word that only the lexicon knows (no n-gram term id).
struct LexiconOnlyWord {
  std::string word;
  float log_prob = 0;
};

struct ModelOptions {
  // Written as the file's parameters; has_backoffs is set by the builder.
  // quantizer_max is the maximum of the n-gram values.
  keyboard::lm::LoudsLmParams params;
  // Write the backoff pieces when any entry has a backoff.
  bool write_backoffs = true;
  // Mark terminals explicitly in the n-gram trie even when every node is an
  // n-gram (otherwise only when some node is not).
  bool explicit_ngram_terminals = false;
  // Leave the lexicon's terminals implicit; only possible when every prefix
  // of every word is a word too.
  bool implicit_lexicon_terminals = false;
  // Store prefix log-probabilities (the best word value below each node).
  bool prefix_log_probs = false;
  float lexicon_quantizer_max = 25.0f;
  // The n-gram order; 0 takes the longest n-gram.
  unsigned order = 0;
  // Lexicon words without term ids; when there are any, the lexicon
  // carries term-id flags and a term-id limit.
  std::vector<LexiconOnlyWord> lexicon_only_words;
};

// Writes the model to `*out`. False with a message in `*error` when the
// input cannot be written (a word of an n-gram missing from the unigrams,
// too many words for 16-bit term ids, ...).
bool BuildLoudsModel(const std::vector<NgramEntry>& ngrams, const ModelOptions& options,
                     std::string* out, std::string* error);

// Reads an ARPA-style n-gram list ("\data\", "ngram N=count", "\N-grams:"
// sections of "log-prob w1 .. wN [backoff]" lines, "\end\"). `log_base` is
// the base of the file's logarithms (10 for ARPA files); the entries get
// natural logarithms. "<s>", "</s>" and "<unk>" are read as "<S>", "</S>"
// and "<UNK>".
bool ParseArpa(const std::string& text, double log_base, std::vector<NgramEntry>* ngrams,
               std::string* error);

}  // namespace louds_tools

#endif  // TOOLS_LOUDS_LOUDS_MODEL_BUILDER_H_
