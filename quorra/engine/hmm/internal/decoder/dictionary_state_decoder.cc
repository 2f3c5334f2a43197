/*
 * Turns token paths ending at a vertex into dictionary word states. SetGenerationModel builds the
 * arbiter and matcher; DecodeVertex then runs the matcher, which hands matched paths to the
 * delegate. The delegate sums the path's scores, stores the path once and adds one state per
 * accepted word, passing the same arc to the best-path recorders. A word needs its start vertex to
 * be reachable through states already in the lattice, so earlier vertices have to be decoded
 * first.
 */
#include "quorra/engine/hmm/internal/decoder/dictionary_state_decoder.h"

#include <algorithm>

#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "quorra/engine/hmm/lib/lattice/scored_vertex_edge.h"

namespace quorra {
namespace engine {
namespace hmm {

namespace {

// A source token the input only began (an initial).
constexpr uint32_t kMarkedSourceBit = 1u << 21;

}  // namespace

DictionaryStateDecoder::DictionaryStateDecoder(const StateDecoderContext* context)
    : StateDecoderBase(context), delegate_(this) {}

DictionaryStateDecoder::~DictionaryStateDecoder() = default;

void DictionaryStateDecoder::SetGenerationModel(GenerationModelInterface* model) {
  // The matcher holds a raw pointer to the arbiter, so it has to go first.
  matcher_.reset();
  arbiter_.reset();
  model_ = model;
  // Leaves both null, which turns DecodeVertex into a no-op until a model is set again.
  if (model == nullptr || context()->token_lattice == nullptr) return;
  arbiter_.reset(new StateArbiter(model, context()->separators, context()->selection_table,
                                  context()->max_changed_tokens,
                                  context()->token_path_beam_width));
  matcher_.reset(new Matcher(context()->token_lattice, &delegate_, arbiter_.get()));
}

void DictionaryStateDecoder::DecodeVertex(int vertex) {
  if (matcher_ == nullptr) return;
  matcher_->Match(vertex);
}

void DictionaryStateDecoder::Decode(int /*from*/, int* first_changed) {
  if (first_changed != nullptr) *first_changed = lib::lattice::kNoVertex;
}

void DictionaryStateDecoder::Truncate(int /*vertex*/) {}

bool DictionaryStateDecoder::GetValue(const DecodingState& state, std::string* value) const {
  return model_ != nullptr && model_->GetValue(state.entry_id, value);
}

bool DictionaryStateDecoder::GetFingerprint(const DecodingState& state,
                                            uint16_t* fingerprint) const {
  return model_ != nullptr && model_->GetFingerprint(state.entry_id, fingerprint);
}

int DictionaryStateDecoder::GetDictionaryIndex(const DecodingState& state) const {
  if (model_ != nullptr) return model_->GetDictionaryIndexOfEntry(state.entry_id);
  // Without a model, the low byte of the entry id serves as the dictionary index.
  return static_cast<int>(state.entry_id & 0xff);
}

int DictionaryStateDecoder::GetStateType(const DecodingState& /*state*/) const {
  return kStateType;
}

void DictionaryStateDecoder::PathDelegate::OnBegin() { steps_.clear(); }

// Brings steps_ in line with the stack. Going from edges A, B, C to A, B, D keeps two steps, drops
// C and builds D on the cumulative score of B.
void DictionaryStateDecoder::PathDelegate::Update(const Matcher::Stack& stack) {
  size_t common = 0;
  while (common < steps_.size() && common < stack.size() && steps_[common].edge == stack[common]) {
    ++common;
  }
  steps_.resize(common);
  const TokenLattice& tokens = *decoder_->context()->token_lattice;
  for (size_t i = common; i < stack.size(); ++i) {
    const TokenEdge& edge = tokens.Edges(stack[i].first)[stack[i].second];
    Step step;
    step.edge = stack[i];
    const Step* before = i == 0 ? nullptr : &steps_[i - 1];
    step.score = (before == nullptr ? 0.0f : before->score) + edge.score;
    // Both path flags are sticky: once an edge sets one, the deeper steps inherit it, so the last
    // step speaks for the whole path.
    step.marked_source = (before != nullptr && before->marked_source) ||
                         (edge.source_token.id & kMarkedSourceBit) != 0;
    step.second_flag = (before != nullptr && before->second_flag) ||
                       (edge.flags & TokenEdge::kCorrected) != 0;
    steps_.push_back(step);
  }
}

bool DictionaryStateDecoder::PathDelegate::OnMatch(GenerationModelInterface::TokenIterator* words,
                                                   const Matcher::Stack& stack) {
  const StateDecoderContext& ctx = *decoder_->context();
  if (stack.empty() || words == nullptr) return true;
  const TokenLattice& tokens = *ctx.token_lattice;
  // The stack runs from the path's last token to its first, so the front gives the end vertex and
  // the back edge the start.
  const int end = stack.front().first;
  const int start = tokens.Edges(stack.back().first)[stack.back().second].start_vertex;
  StateLattice* states = ctx.state_lattice;
  if (start != 0) {
    // A word that cannot be joined to vertex 0 by earlier states would never be part of a full
    // path. The count is tested first because the lattice may not reach `start` yet.
    if (states->vertex_count() <= start || states->EdgeCount(start) == 0 ||
        !states->IsReachable(0, start)) {
      return true;
    }
  }
  if (ctx.words_start_at_separators &&
      (ctx.separators == nullptr || ctx.separators->Get(start) < 2)) {
    return true;
  }
  Update(stack);
  const Step& last = steps_.back();
  // The addition is made once per path, however many of its tokens are marked.
  const float path_score = last.score + (last.marked_source ? ctx.float_21 : 0.0f);

  std::vector<int16_t> entries;
  entries.reserve(stack.size());
  // The edge index alone is enough, since the vertex follows from the path: each edge ends where
  // the one after it in the stack starts.
  for (const auto& e : stack) entries.push_back(static_cast<int16_t>(e.second));
  uint32_t path = 0;
  // A run the path store cannot address makes no state.
  if (!AppendStatePath(ctx.path_store, end, entries, &path)) return true;

  // Without a recorder, vertex 0 is the one start with a known score; words from elsewhere get the
  // unreachable score in their estimate.
  const float best = ctx.from_start_recorder != nullptr
                         ? ctx.from_start_recorder->GetBestScore(start)
                         : (start == 0 ? 0.0f : kUnreachableScore);
  for (; !words->IsEnd(); words->Next()) {
    WordInfo info;
    if (!words->GetWordInfo(&info)) continue;
    // A path with a corrected token makes no state for words that have flag bit 0 set.
    if (last.second_flag && (info.flags & 1u) != 0) continue;
    DecodingState state;
    state.entry_id = info.entry_id;
    state.provider = decoder_;
    uint8_t flags = 0;
    if (info.single_source) flags |= DecodingState::kSingleSource;
    if (info.type2_relative_score != kUnsetWordScore || info.type2_score != kUnsetWordScore) {
      flags |= DecodingState::kHasUserScore;
    }
    // Exactly one of the two flags is set, and HmmEngine::RunViterbi feeds its ordinary states
    // only when kWordFlag2Clear is among them.
    if ((info.flags & 4u) == 0) {
      flags |= DecodingState::kWordFlag2Clear;
    } else {
      flags |= DecodingState::kWordFlag2;
    }
    if (info.exact) flags |= DecodingState::kExact;
    if (info.starts_at_boundary) flags |= DecodingState::kStartsAtBoundary;
    if (last.second_flag) flags |= DecodingState::kHasSecondFlagEdge;
    state.flags = flags;
    state.second_flags = (info.flags & 2u) != 0 ? DecodingState::kSecondWordFlag1 : 0;
    state.word_id = info.word_id;
    state.second_id = info.second_id;
    state.path = path;
    state.start_vertex = static_cast<int16_t>(start);
    state.end_vertex = static_cast<int16_t>(end);
    state.score = path_score + info.base_score;
    state.dictionary_score = info.dictionary_score;
    // The estimate covers the input from vertex 0, the arc below just this word. With best -1.0,
    // score -0.5, dictionary score -2.0 and penalty -0.3, the estimate is -3.8 and the arc -2.8.
    state.estimate = best + state.score + state.dictionary_score + ctx.word_penalty;
    state.extra_score = 0.0f;
    // A state the lattice refuses gets no arc either, so that the recorders do not score a word
    // that is not there.
    if (!states->AddEdge(state)) continue;
    ScoredVertexEdge arc;
    arc.start_vertex = state.start_vertex;
    arc.end_vertex = state.end_vertex;
    arc.score = state.score + state.dictionary_score + ctx.word_penalty;
    if (ctx.from_start_recorder != nullptr) ctx.from_start_recorder->AddEdge(arc);
    if (ctx.state_to_end_recorder != nullptr) ctx.state_to_end_recorder->AddEdge(arc);
  }
  return true;
}

bool T13nDictionaryStateDecoder::GetValue(const DecodingState& state, std::string* value) const {
  if (!DictionaryStateDecoder::GetValue(state, value)) return false;
  value->erase(std::remove(value->begin(), value->end(), '%'), value->end());
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
