#include "quorra/engine/hmm/internal/decoder/token_builder.h"

#include <utility>

#include "quorra/engine/hmm/internal/decoder/state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/token_decoder_base.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"

namespace quorra {
namespace engine {
namespace hmm {

TokenBuilder::TokenBuilder(const InputLattice* input_lattice, const TokenLattice* token_lattice,
                           const TokenDecoderBase* token_decoder,
                           const StateDecoder* state_decoder, TokenSelectionTable* selection_table,
                           TokenDictionaryManager* token_dictionaries)
    : input_lattice_(input_lattice),
      token_lattice_(token_lattice),
      token_decoder_(token_decoder),
      state_decoder_(state_decoder),
      selection_table_(selection_table),
      token_dictionaries_(token_dictionaries) {}

void TokenBuilder::BuildTokens(const DecodingState& state, std::vector<Token>* tokens) {
  std::vector<const TokenEdge*> edges;
  if (state_decoder_ == nullptr || !state_decoder_->GetTokenEdges(state, &edges)) return;
  for (const TokenEdge* edge : edges) {
    Token token;
    BuildFromTokenEdge(*edge, &token);
    tokens->push_back(std::move(token));
  }
}

bool TokenBuilder::AllTokensSelectable(const std::vector<const DecodingState*>& states) {
  std::vector<Token> tokens;
  for (const DecodingState* state : states) {
    if (state == nullptr) return false;
    tokens.clear();
    BuildTokens(*state, &tokens);
    for (const Token& token : tokens) {
      if (!token.selectable) return false;
    }
  }
  return true;
}

void TokenBuilder::BuildFromTokenEdge(const TokenEdge& edge, Token* token) {
  *token = Token();
  token->start_vertex = edge.start_vertex;
  token->end_vertex = edge.end_vertex;
  token->from_token_edge = true;
  token->selectable = selection_table_ == nullptr || selection_table_->IsAcceptable(edge);
  // A path that no longer names live input edges gives no input edges
  // rather than a partial list.
  std::vector<const InputEdge*> path;  // latest first
  if (token_decoder_ != nullptr && token_decoder_->GetInputPath(edge).GetEdges(&path) &&
      path.size() == edge.input_path_length) {
    token->input_edges.assign(path.rbegin(), path.rend());
  }
  token->token = edge.token;
  token->source_token = edge.source_token;
  token->all_input_best = (edge.flags & TokenEdge::kAllBest) != 0;
}

void TokenBuilder::BuildFromRange(const VertexRange& range, Token* token) {
  *token = Token();
  const int start = range.start;
  const int end = range.end;
  token->start_vertex = start;
  token->end_vertex = end;
  if (input_lattice_ == nullptr || start < 0 || end <= start ||
      end > input_lattice_->largest_vertex()) {
    return;
  }
  // Depth-first from `end` back to `start`, edges in list order. A vertex
  // found to lead nowhere is not entered again: reachability outlives
  // dropped edge lists, and without this the walk is exponential in the
  // length of such a dead stretch. The first path found is the same.
  struct Frame {
    int vertex;
    int next;  // the next edge of the vertex's list to try
  };
  std::vector<bool> dead(end + 1, false);
  std::vector<Frame> frames{{end, 0}};
  std::vector<const InputEdge*> path;  // latest first
  bool found = false;
  while (!frames.empty()) {
    const int vertex = frames.back().vertex;
    if (vertex == start) {
      found = true;
      break;
    }
    const auto edges = input_lattice_->Edges(vertex);
    const InputEdge* next = nullptr;
    while (next == nullptr && frames.back().next < edges.size()) {
      const InputEdge& edge = edges[frames.back().next++];
      const int from = edge.start_vertex;
      if (from < start || from >= vertex || dead[from]) continue;
      if (from != start && !input_lattice_->IsReachable(start, from)) continue;
      next = &edge;
    }
    if (next != nullptr) {
      path.push_back(next);
      frames.push_back({next->start_vertex, 0});
      continue;
    }
    dead[vertex] = true;
    frames.pop_back();
    if (!path.empty()) path.pop_back();
  }
  if (!found) return;
  token->input_edges.assign(path.rbegin(), path.rend());
  for (const InputEdge* edge : path) {
    if (!edge->confident) token->all_input_best = false;
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
