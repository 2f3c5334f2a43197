// Loads a personal model file made of fuzzer input, then queries, teaches
// and saves whatever loads. A damaged file must fail to load (and be kept
// aside), never crash or read outside the mapped bytes.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./dynamic_lm_fuzzer -max_len=16384 -timeout=5 corpus/
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm.h"

namespace {

using keyboard::decoder::LexiconNode;
using keyboard::decoder::lm::DynamicLm;

// A private directory for this process's files, made once.
const std::string& ScratchDir() {
  static const std::string* dir = [] {
    char pattern[] = "/tmp/dynamic_lm_fuzzer.XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    return new std::string(pattern);
  }();
  return *dir;
}

// Removes every file of the scratch directory (the input, the files kept
// aside and the saved copy). A directory that cannot be read would leave
// files of earlier inputs behind: that ends the run (the helper logs why).
void ClearScratchDir() {
  std::vector<std::string> names;
  if (!ReadDirectoryNames(ScratchDir(), &names)) abort();
  for (const std::string& name : names) unlink((ScratchDir() + "/" + name).c_str());
}

bool WriteInput(const std::string& path, const uint8_t* data, size_t size) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = fwrite(data, 1, size, file) == size;
  return fclose(file) == 0 && ok;
}

// Visits up to `budget` lexicon nodes, reading each on the way.
void Walk(const keyboard::decoder::LexiconInterface& lexicon, const LexiconNode& node,
          std::string* first_word, int* budget) {
  if (--*budget < 0) return;
  float value;
  lexicon.GetTerminalValue(node, &value);
  const std::string text = lexicon.GetNodeString(node);
  if (first_word->empty() && lexicon.IsTerminal(node)) *first_word = text;
  std::vector<LexiconNode> children;
  lexicon.GetChildren(node, &children);
  for (const LexiconNode& child : children) Walk(lexicon, child, first_word, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ClearScratchDir();
  const std::string path = ScratchDir() + "/model";
  if (!WriteInput(path, data, size)) return 0;
  keyboard::decoder::LanguageModelDescriptor descriptor;
  descriptor.set_file_path(path);
  {
    DynamicLm lm(descriptor, /*max_ngram_order=*/3, /*prefix_logp=*/-5.0f,
                 /*max_vocabulary=*/1000);
    if (lm.LoadFromFile(path)) {
      std::string word;
      int budget = 500;
      Walk(*lm.lexicon(), lm.lexicon()->GetRoot(), &word, &budget);
      std::vector<std::string> words = {word, "the", "zzz"};
      std::string term = "";
      for (int i = 0; i < 16; ++i) {
        term = lm.NextTermAfter(term, 0);
        if (term.empty()) break;
        words.push_back(term);
      }
      lm.GetNumTerms();
      lm.GetTotalUnigramCount();
      lm.GetNumNgrams();
      for (size_t i = 0; i + 1 < words.size(); ++i) {
        lm.ContainsTerm(words[i]);
        lm.GetNgramCount(words[i + 1], words[i]);
        std::vector<keyboard::decoder::lm::NgramEntry> ngrams;
        lm.GetNgramsStartingWith(words[i], 0, &ngrams);
        auto scorer = lm.NewScorerOrNull(words[i], "");
        if (scorer != nullptr) {
          scorer->TermsLogProb({words[i + 1]});
          std::vector<std::pair<std::string, float>> predictions;
          scorer->NextTermLogProbs({}, 10, &predictions);
        }
      }
      lm.IncrementNgram(words.back(), words.front(), 1, 1000, 12345);
      lm.IncrementNgram("fuzz", words.back(), 2, 1000, 12346);
      lm.Save(ScratchDir() + "/saved", /*compact=*/false);
      lm.Save(ScratchDir() + "/compact", /*compact=*/true);
    }
  }
  ClearScratchDir();
  return 0;
}
