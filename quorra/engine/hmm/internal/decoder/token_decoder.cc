/*
 * Decode cuts everything back to a vertex and then matches each later vertex in turn. For a match,
 * OnMatch sums up the input path, stores it once and makes an expanded token edge for each token
 * of the iterator. Edges over bulk input go into the lattice at once; the others collect in
 * pending_ until OnEnd flushes them through the filter.
 */
#include "quorra/engine/hmm/internal/decoder/token_decoder.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Runs during static initialization and enters the class under the name by which
// CreateTokenDecoder finds it.
const auto kRegistration = TokenDecoderRegisterer::Register(
    "TokenDecoder", "quorra/engine/hmm/internal/decoder/token_decoder",
    &TokenDecoderRegisterer::Construct<TokenDecoder>);

}  // namespace

TokenDecoder::TokenDecoder(InputLattice* input, SeparatorManager* separators,
                           LatticeBestPathToEndRecorder* second_score_recorder,
                           LatticeBestPathToEndRecorder* score_recorder,
                           const proto::TokenDecoderSetting& setting)
    : TokenDecoderBase(input, separators, second_score_recorder, score_recorder, setting),
      delegate_(new InputLatticeMatcherDelegate(this)) {}

TokenDecoder::~TokenDecoder() = default;

void TokenDecoder::SetTokenDictionary(TokenDictionaryInterface* dictionary) {
  dictionary_ = dictionary;
  // The matcher holds raw pointers to the delegate and the arbiter, so it goes before the arbiter
  // is changed and is built anew afterwards. The delegate stays, and with it a selection table set
  // earlier.
  matcher_.reset();
  if (arbiter_ == nullptr) {
    arbiter_.reset(new TokenArbiter(dictionary, separators_));
  } else {
    arbiter_->SetTokenDictionary(dictionary);
  }
  matcher_.reset(new Matcher(input_, delegate_.get(), arbiter_.get()));
}

void TokenDecoder::SetSelectionTable(TokenSelectionTable* table) {
  delegate_->set_selection_table(table);
}

int TokenDecoder::Decode(int start_vertex) {
  if (start_vertex < 0) start_vertex = 0;
  Truncate(start_vertex);
  // Comes after Truncate, so even without a dictionary the edges from start_vertex on are gone.
  if (matcher_ == nullptr || dictionary_ == nullptr) return start_vertex;
  // Vertices must be taken in ascending order: OnMatch accepts a start only if edges added earlier
  // already reach it from vertex 0.
  for (int v = start_vertex; v < input_->vertex_count(); ++v) {
    matcher_->Match(v);
    CorrectAt(v);
  }
  return start_vertex;
}

bool TokenDecoder::InputLatticeMatcherDelegate::OnMatch(TokenDictionaryIterator* iterator,
                                                        const Matcher::Stack& stack) {
  if (iterator == nullptr || iterator->IsEnd() || stack.empty()) return true;
  const InputLattice& input = *decoder_->input_;
  const TokenLattice& tokens = decoder_->token_lattice_;
  // The walk runs backwards, so the front of the stack is the last input edge and the back is the
  // first. An entry is an end vertex and an index among the edges there.
  const int end = stack.front().first;
  const InputEdge& first = input.Edges(stack.back().first)[stack.back().second];
  const int start = first.start_vertex;
  // A token path begins at vertex 0 or where an earlier one, reachable from
  // vertex 0, ends.
  if (start > tokens.largest_vertex()) return true;
  // Vertex 0 is exempt, since a path may begin there while the lattice is still empty.
  if (start != 0 && !tokens.IsReachable(0, start)) return true;

  float score = 0.0f, second = 0.0f;
  bool all_best = true, has_bulk = false;
  std::vector<int16_t> entries;
  entries.reserve(stack.size());
  for (const auto& entry : stack) {
    const InputEdge& e = input.Edges(entry.first)[entry.second];
    score += e.score;
    second += e.secondary_score;
    all_best = all_best && e.confident;
    has_bulk = has_bulk || e.input_type == 1;
    // Stack order is kept, which gives the latest-first order of stored paths.
    entries.push_back(static_cast<int16_t>(entry.second));
  }
  uint32_t offset = 0;
  uint8_t length = 0;
  // All edges of this match share the one stored path. If it cannot be stored there is nothing for
  // them to refer to, and the match is skipped.
  if (!AppendInputPath(&decoder_->input_paths_, end, entries, &offset, &length)) return true;

  for (; !iterator->IsEnd(); iterator->Next()) {
    TokenInfo token;
    if (!iterator->GetToken(&token)) continue;
    // Set before the token is copied into the edge, so token and source_token both carry the bit.
    if (first.input_type == 1 && first.language == 0) token.id |= kBulkStartBit;
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(start);
    edge.end_vertex = static_cast<int16_t>(end);
    edge.score = score + iterator->GetScore();
    edge.token = token;
    edge.source_token = token;
    edge.input_path_offset = offset;
    edge.input_path_length = length;
    edge.second_score = second;
    edge.flags = all_best ? TokenEdge::kAllBest : 0;
    // Asked before expansion, so a refusal rules out all expansions of the token.
    if (table_ != nullptr && !table_->IsAcceptable(edge)) continue;
    decoder_->ExpandTokenEdge(edge, &expanded_);
    for (TokenEdge& e : expanded_) {
      if (has_bulk) {
        decoder_->AddTokenEdge(e);
      } else {
        pending_.push_back(std::move(e));
      }
    }
  }
  return true;
}

void TokenDecoder::InputLatticeMatcherDelegate::OnEnd() {
  decoder_->FlushTokenEdges(&pending_);
  // FlushTokenEdges leaves the vector filled; without this the same edges would be flushed again
  // next time.
  pending_.clear();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
