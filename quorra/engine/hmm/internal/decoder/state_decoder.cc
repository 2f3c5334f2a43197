/*
 * Fills a state lattice by running a configurable list of sub decoders over a token lattice. They
 * share one context, which points at the lattice and path store owned here, so their states all
 * land in the same place. SetSetting creates the sub decoders and has to come before decoding;
 * without it the list is empty and no states are made. Decode rebuilds the states from a vertex
 * on, while DecodeIncremental leaves the choice of vertices to the sub decoders; both then move
 * the best states of the affected vertices to the front. A state keeps its token path as a packed
 * reference into the path store, which GetTokenEdges turns back into edges.
 */
#include "quorra/engine/hmm/internal/decoder/state_decoder.h"

#include <algorithm>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/decoder/auto_completion_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/bfs_dictionary_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/confident_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/dictionary_state_decoder.h"

namespace quorra {
namespace engine {
namespace hmm {

namespace {

constexpr int kConfidentStateType = 7;

// Confident states first; then the higher estimate.
struct BetterState {
  // A state without a provider counts as not confident. The type outweighs the estimate: a
  // confident state at -9 comes before another at -0.5. Two states of the same kind with equal
  // estimates have no fixed order.
  bool operator()(const DecodingState& a, const DecodingState& b) const {
    const bool a_confident = a.provider != nullptr &&
                             a.provider->GetStateType(a) == kConfidentStateType;
    const bool b_confident = b.provider != nullptr &&
                             b.provider->GetStateType(b) == kConfidentStateType;
    if (a_confident != b_confident) return a_confident;
    return a.estimate > b.estimate;
  }
};

}  // namespace

StateDecoder::StateDecoder(const TokenLattice* token_lattice,
                           GenerationModelInterface* conversion_model,
                           GenerationModelInterface* prediction_model,
                           const SeparatorManager* separators, ViterbiDecoder* viterbi_decoder,
                           TokenSelectionTable* selection_table,
                           LatticeBestPathFromStartRecorder* from_start_recorder,
                           LatticeBestPathToEndRecorder* state_to_end_recorder,
                           LatticeBestPathToEndRecorder* second_to_end_recorder) {
  context_.token_lattice = token_lattice;
  context_.conversion_model = conversion_model;
  context_.prediction_model = prediction_model;
  context_.separators = separators;
  context_.viterbi_decoder = viterbi_decoder;
  context_.selection_table = selection_table;
  context_.from_start_recorder = from_start_recorder;
  context_.state_to_end_recorder = state_to_end_recorder;
  context_.second_to_end_recorder = second_to_end_recorder;
  // These two point into this object, so the context is valid only while the decoder stays at its
  // address; the deleted copy operations keep it there.
  context_.state_lattice = &state_lattice_;
  context_.path_store = &path_store_;
}

StateDecoder::~StateDecoder() = default;

void StateDecoder::SetSetting(const proto::DecoderSetting& setting) {
  // The sub decoders go first: they may hold iterators made for the old
  // setting.
  sub_decoders_.clear();
  state_lattice_.SetCapacity(setting.state_lattice_max_edges_per_vertex());
  // Paths in states are offsets into this store, so it is emptied together with the lattice.
  path_store_.clear();
  // The context is filled before the loop below, so a sub decoder already sees the new values in
  // its constructor.
  context_.max_changed_tokens = setting.max_changed_tokens();
  context_.state_best_count = setting.state_best_count();
  context_.int_31 = setting.int_31();
  context_.float_21 = setting.float_21();
  context_.word_penalty = setting.word_penalty();
  context_.token_path_beam_width = setting.token_path_beam_width();
  context_.words_start_at_separators = setting.words_start_at_separators();
  context_.flag_43 = setting.flag_43();
  context_.flag_56 = setting.flag_56();
  context_.flag_60 = setting.flag_60();
  context_.flag_12 = setting.flag_12();
  for (const proto::SubStateDecoderSetting& sub : setting.sub_state_decoder()) {
    std::unique_ptr<StateDecoderBase> decoder = CreateSubDecoder(sub);
    // An unknown type drops out without failing the setting, so positions in `sub_decoders_` need
    // not match positions in the setting.
    if (decoder == nullptr) continue;
    // A manager set before this call lives on in the context and reaches the rebuilt sub decoders
    // from there; one set later goes through SetTokenDictionaryManager. Either order of calls
    // works.
    if (context_.token_dictionary_manager != nullptr) {
      decoder->SetTokenDictionaryManager(context_.token_dictionary_manager);
    }
    sub_decoders_.push_back(std::move(decoder));
  }
}

std::unique_ptr<StateDecoderBase> StateDecoder::CreateSubDecoder(
    const proto::SubStateDecoderSetting& setting) {
  std::unique_ptr<StateDecoderBase> decoder;
  switch (setting.decoder_type()) {
    case proto::SubStateDecoderSetting::AUTO_COMPLETION_STATE_DECODER:
      decoder.reset(new AutoCompletionStateDecoder(&context_, setting));
      break;
    case proto::SubStateDecoderSetting::BFS_DICTIONARY_STATE_DECODER:
      decoder.reset(new BFSDictionaryStateDecoder(&context_, setting));
      break;
    case proto::SubStateDecoderSetting::CONFIDENT_STATE_DECODER:
      decoder.reset(new ConfidentStateDecoder(&context_, setting));
      break;
    case proto::SubStateDecoderSetting::DICTIONARY_STATE_DECODER:
      decoder.reset(new DictionaryStateDecoder(&context_));
      break;
    case proto::SubStateDecoderSetting::T13N_DICTIONARY_STATE_DECODER:
      decoder.reset(new T13nDictionaryStateDecoder(&context_));
      break;
    default:
      LOG(ERROR) << "Unkown decoder type : " << static_cast<int>(setting.decoder_type());
      return nullptr;
  }
  // Completions read the prediction model from the context; the others walk
  // the conversion model.
  if (setting.decoder_type() != proto::SubStateDecoderSetting::AUTO_COMPLETION_STATE_DECODER) {
    decoder->SetGenerationModel(context_.conversion_model);
  }
  return decoder;
}

void StateDecoder::SetGenerationModel(GenerationModelInterface* model) {
  // Kept in the context as well, so that sub decoders created by a later SetSetting receive this
  // model too. The prediction model stays the one given at construction.
  context_.conversion_model = model;
  for (auto& decoder : sub_decoders_) decoder->SetGenerationModel(model);
}

void StateDecoder::SetTokenDictionaryManager(TokenDictionaryManager* manager) {
  context_.token_dictionary_manager = manager;
  for (auto& decoder : sub_decoders_) decoder->SetTokenDictionaryManager(manager);
}

void StateDecoder::Decode(int from) {
  if (from < 0) from = 0;
  // Old states go first, or the new ones would be added beside them. Unlike Reset, this leaves
  // alone what the sub decoders keep for themselves.
  Truncate(from);
  const int count = context_.token_lattice->vertex_count();
  // Vertices form the outer loop, so the states ending at a vertex have been made by all sub
  // decoders before the next vertex is begun. A word can then depend on whether some word ends
  // where it starts.
  for (int vertex = from; vertex < count; ++vertex) {
    for (auto& decoder : sub_decoders_) decoder->DecodeVertex(vertex);
  }
  SelectBestFrom(from);
}

void StateDecoder::DecodeIncremental(int from, int* first_changed) {
  int first = lib::lattice::kNoVertex;
  for (auto& decoder : sub_decoders_) {
    int changed = lib::lattice::kNoVertex;
    decoder->Decode(from, &changed);
    // kNoVertex is above the real vertices, so it works as "none" in the minimum: reports of
    // 0x7fff and 3 give 3, and it survives only when no sub decoder reports a change.
    first = std::min(first, changed);
  }
  if (first_changed != nullptr) *first_changed = first;
  if (first != lib::lattice::kNoVertex) SelectBestFrom(std::max(first, 0));
}

void StateDecoder::SelectBestFrom(int from) {
  // The state lattice may end before the token lattice, as it stops at its last vertex with
  // states, so the loop stays within the shorter of the two.
  const int last = std::min(state_lattice_.vertex_count(), context_.token_lattice->vertex_count());
  for (int vertex = from; vertex < last; ++vertex) {
    if (state_lattice_.EdgeCount(vertex) > 0) {
      SelectBest(&state_lattice_, vertex, context_.state_best_count);
    }
  }
}

void StateDecoder::Truncate(int vertex) {
  if (vertex < 0) vertex = 0;
  if (vertex < state_lattice_.vertex_count()) {
    state_lattice_.Truncate(vertex);
    // The lattice ends at its last vertex with states, as one decoded afresh
    // does: the composition and the Viterbi search end there.
    int count = state_lattice_.vertex_count();
    while (count > 0 && state_lattice_.EdgeCount(count - 1) == 0) --count;
    state_lattice_.Truncate(count);
  }
  // Runs go with the states that refer to them. The test makes this shrink only; a bare resize
  // would add empty runs when `vertex` lies past the end.
  if (vertex < static_cast<int>(path_store_.size())) path_store_.resize(vertex);
}

void StateDecoder::Reset(int vertex) {
  // The shared lattice and path store are cut here, then the sub decoders cut their private data
  // at the same vertex, so both sides agree on where decoding resumes.
  Truncate(vertex);
  for (auto& decoder : sub_decoders_) decoder->Truncate(vertex);
}

bool StateDecoder::GetTokenEdges(const DecodingState& state,
                                 std::vector<const TokenEdge*>* edges) const {
  edges->clear();
  const int end = state.end_vertex;
  // The path packs an offset and a length into the run of the end vertex. Indices are stored last
  // edge first, and each one counts within the token list of the vertex reached so far. For edges
  // 0-1, 1-2 and 2-3 the walk reads the lists of vertices 3, 2 and 1, and the result is reversed
  // at the end. A length of 0 gives true with no edges.
  const uint32_t offset = StatePathOffset(state.path);
  const int length = StatePathLength(state.path);
  if (end < 0 || end >= static_cast<int>(path_store_.size())) return false;
  const std::vector<int16_t>& run = path_store_[end];
  // Checks the whole run at once, so the loop can read `run` without further tests.
  if (offset + static_cast<size_t>(length) > run.size()) return false;
  int vertex = end;
  for (int k = 0; k < length; ++k) {
    const auto list = context_.token_lattice->Edges(vertex);
    const int index = run[offset + k];
    // The token list may have become shorter since the path was stored. Edges collected up to here
    // are dropped, so a false result comes with an empty list.
    if (index < 0 || index >= list.size()) {
      edges->clear();
      return false;
    }
    edges->push_back(&list[index]);
    vertex = list[index].start_vertex;
  }
  std::reverse(edges->begin(), edges->end());
  return true;
}

void StateDecoder::SelectBest(StateLattice* lattice, int vertex, int count) {
  if (count <= 0 || count >= lattice->EdgeCount(vertex)) return;
  // In place, and never over the bounded list's own heap order: sorting its
  // storage as it stands would have later additions evict the wrong state.
  lattice->ReorderEdges(vertex, [count](auto begin, auto end) {
    // The check at the top guarantees that `begin + count` lies before `end`. The states after the
    // first `count` are left in no particular order.
    std::partial_sort(begin, begin + count, end, BetterState());
  });
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
