// Doubles for the tests of the candidate list and the composition: states
// whose text, type and tokens are set per word id, a token builder that
// gives each state one token over its range, and a Viterbi decoder with
// fixed best paths.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_TEST_UTIL_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_TEST_UTIL_H_

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/decoding_state.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder_base.h"
#include "quorra/engine/hmm/internal/decoder/token_builder.h"
#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace candidate_test {

// Text and type by word id (type 2 and the word id in decimal otherwise).
class WordProvider : public StateInfoProviderInterface {
 public:
  bool GetValue(const DecodingState& state, std::string* value) const override {
    const auto it = texts.find(state.word_id);
    *value = it == texts.end() ? std::to_string(state.word_id) : it->second;
    return true;
  }
  bool GetFingerprint(const DecodingState&, uint16_t*) const override { return false; }
  int GetDictionaryIndex(const DecodingState& state) const override { return state.second_id; }
  int GetStateType(const DecodingState& state) const override {
    const auto it = types.find(state.word_id);
    return it == types.end() ? 2 : it->second;
  }

  std::map<int, std::string> texts;
  std::map<int, int> types;
};

// One token per state over its range, made of one input edge whose
// confident string is `typed` (by word id, "x" otherwise).
class OneTokenBuilder : public TokenBuilder {
 public:
  OneTokenBuilder() : TokenBuilder(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}

  void BuildTokens(const DecodingState& state, std::vector<Token>* tokens) override {
    Token token;
    token.start_vertex = state.start_vertex;
    token.end_vertex = state.end_vertex;
    token.from_token_edge = true;
    token.selectable = unselectable.count(state.word_id) == 0;
    const auto language = languages.find(state.word_id);
    if (language != languages.end()) token.token.language = language->second;
    token.source_token.id = static_cast<uint32_t>(state.word_id);
    const auto text = typed.find(state.word_id);
    token.input_edges.push_back(Edge(text == typed.end() ? "x" : text->second));
    tokens->push_back(token);
  }
  void BuildFromRange(const VertexRange& range, Token* token) override {
    token->start_vertex = range.start;
    token->end_vertex = range.end;
    token->input_edges.push_back(Edge("raw"));
  }

  std::map<int, std::string> typed;
  std::map<int, int> languages;
  std::set<int> unselectable;

 private:
  const InputEdge* Edge(const std::string& confident) {
    edges_.push_back(std::make_unique<InputEdge>());
    edges_.back()->confident_string = confident;
    edges_.back()->input_string = confident;
    return edges_.back().get();
  }
  std::vector<std::unique_ptr<InputEdge>> edges_;
};

// Hands out the paths set per end vertex.
class FixedPathsDecoder : public StateViterbiDecoder {
 public:
  void GetBestPaths(int vertex, std::vector<ScoredStatePath>* out) override {
    const auto it = paths.find(vertex);
    if (it != paths.end()) out->insert(out->end(), it->second.begin(), it->second.end());
  }
  std::map<int, std::vector<ScoredStatePath>> paths;
};

inline DecodingState MakeState(const StateInfoProviderInterface* provider, int word_id, int start,
                               int end, float estimate) {
  DecodingState state;
  state.provider = provider;
  state.word_id = word_id;
  state.entry_id = static_cast<uint64_t>(word_id);
  state.start_vertex = static_cast<int16_t>(start);
  state.end_vertex = static_cast<int16_t>(end);
  state.score = estimate;
  state.estimate = estimate;
  return state;
}

// The state of `word_id` ending at `end` in the lattice.
inline const DecodingState* Find(const StateLattice& lattice, int end, int word_id) {
  for (const DecodingState& state : lattice.Edges(end)) {
    if (state.word_id == word_id) return &state;
  }
  return nullptr;
}

}  // namespace candidate_test
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_CANDIDATE_TEST_UTIL_H_
