// Feeds arbitrary bytes to LoudsLm::Map; whatever loads is then walked
// through the adapters, so that a region that passes the checks is shown to
// keep every lookup inside its pieces.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "inputmethod/keyboard/lm/louds/louds_lm.h"
#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"

namespace {

using keyboard::decoder::LexiconNode;

// Visits up to `budget` lexicon nodes, reading every value on the way.
void Walk(const keyboard::decoder::LexiconInterface& lexicon, const LexiconNode& node,
          int* budget) {
  if (--*budget < 0) return;
  float value;
  lexicon.GetTerminalValue(node, &value);
  lexicon.GetPrefixLogProb(node, &value);
  lexicon.GetNodeString(node);
  std::vector<LexiconNode> children;
  lexicon.GetChildren(node, &children);
  for (const LexiconNode& child : children) Walk(lexicon, child, budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint64_t> aligned(size / 8 + 1);
  std::memcpy(aligned.data(), data, size);
  std::unique_ptr<keyboard::lm::louds::LoudsLm> lm(new keyboard::lm::louds::LoudsLm());
  if (!lm->Map(aligned.data(), static_cast<uint32_t>(size))) return 0;
  keyboard::decoder::lm::LoudsLmAdapter adapter(std::move(lm));
  int budget = 2000;
  Walk(*adapter.lexicon(), adapter.lexicon()->GetRoot(), &budget);
  std::vector<std::string> words;
  for (uint32_t id = 0; id < 64; ++id) words.push_back(adapter.model().lexicon().Word(id));
  words.push_back("zzz");
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    auto scorer = adapter.NewScorerOrNull(words[i] + " " + words[i + 1], "");
    scorer->TermsLogProb({words[i + 1]});
    scorer->TermsLogProb({words[i], words[i + 1]});
    std::vector<std::pair<std::string, float>> predictions;
    scorer->NextTermLogProbs({}, 20, &predictions);
    adapter.ContainsTerm(words[i]);
  }
  return 0;
}
