/*
 * Keeps the token lattice, the input path store, the recorders, the filter and the corrector in
 * step. Edges enter through AddTokenEdge or FlushTokenEdges, which also feed the recorders, and
 * Truncate cuts all of these back to the same vertex. ExpandTokenEdge turns one matched edge into
 * the edges of its target tokens before they are added. SetSetting empties everything, so Decode
 * has to run again from vertex 0 after it.
 */
#include "quorra/engine/hmm/internal/decoder/token_decoder_base.h"

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/token_expander_manager.h"

namespace quorra {
namespace engine {
namespace hmm {

TokenDecoderBase::TokenDecoderBase(InputLattice* input, SeparatorManager* separators,
                                   LatticeBestPathToEndRecorder* second_score_recorder,
                                   LatticeBestPathToEndRecorder* score_recorder,
                                   const proto::TokenDecoderSetting&)
    : input_(input),
      separators_(separators),
      second_score_recorder_(second_score_recorder),
      score_recorder_(score_recorder) {}

TokenDecoderBase::~TokenDecoderBase() {
  // The iterator is owned but given back through Release, not delete, which is why it is a raw
  // pointer.
  if (expander_ != nullptr) expander_->Release();
}

// Offset and length mean something only in the list that input_paths_ keeps for the edge's end
// vertex, so the edge must come from this decoder and not have been truncated since.
InputPath TokenDecoderBase::GetInputPath(const TokenEdge& edge) const {
  return InputPath(&input_paths_, input_, edge.end_vertex, edge.input_path_offset,
                   edge.input_path_length);
}

void TokenDecoderBase::Truncate(int vertex) {
  if (vertex < 0) vertex = 0;
  if (vertex < token_lattice_.vertex_count()) token_lattice_.Truncate(vertex);
  // Paths are listed by end vertex: Truncate(3) on a store of 6 keeps the lists 0, 1 and 2. The
  // size test prevents resize from growing a shorter store.
  if (static_cast<int>(input_paths_.size()) > vertex) input_paths_.resize(vertex);
  if (second_score_recorder_ != nullptr) second_score_recorder_->Reset(vertex);
  if (score_recorder_ != nullptr) score_recorder_->Reset(vertex);
  if (filter_ != nullptr) filter_->Truncate(vertex);
  if (corrector_ != nullptr) corrector_->Truncate(vertex);
}

void TokenDecoderBase::SetSetting(const proto::DecoderSetting& setting) {
  // Edges made under the old capacity, filter and corrector must not mix with new ones.
  Truncate(0);
  token_lattice_.SetCapacity(setting.token_lattice_max_edges_per_vertex());
  if (setting.enable_least_initial_filter()) {
    filter_.reset(new LeastInitialFilter(setting.language()));
  } else {
    filter_.reset();
  }
  expand_marked_tokens_ = setting.max_changed_tokens() != 0;
  // Governs score_recorder_ only; the second score recorder is fed whatever the beam width is.
  record_scores_ = setting.token_path_beam_width() > 0;
  // With no corrector in the setting, an incomplete one or an unknown model name, the decoder goes
  // on without any.
  corrector_.reset();
  if (setting.has_corrector() && setting.corrector().has_correction_model_name() &&
      setting.corrector().has_correction_model()) {
    const proto::CorrectorSetting& c = setting.corrector();
    if (CorrectionModelRegisterer::IsRegistered(c.correction_model_name())) {
      corrector_.reset(new AutoCorrector(input_, separators_, target_, &input_paths_,
                                         &token_lattice_, c.correction_model_name(),
                                         c.correction_model(), c.int_2(), c.flag_3()));
    } else {
      LOG(ERROR) << "Unknown correction model name: " << c.correction_model_name();
    }
  }
}

// Works before or after SetSetting: a corrector made later takes target_ in its constructor, one
// that exists is told here.
void TokenDecoderBase::SetTargetTokenDictionaryManager(TokenDictionaryInterface* target) {
  target_ = target;
  if (corrector_ != nullptr) corrector_->SetTokenDictionaryManager(target);
}

void TokenDecoderBase::SetTokenExpanderManager(TokenExpanderManager* manager) {
  SetTokenExpanderIterator(manager == nullptr ? nullptr : manager->CreateIterator({1, 2}));
}

void TokenDecoderBase::SetTokenExpanderIterator(TokenExpanderInterface::Iterator* iterator) {
  // The old iterator is released first, so the argument must be a different one from that already
  // held.
  if (expander_ != nullptr) expander_->Release();
  expander_ = iterator;
}

void TokenDecoderBase::AddTokenEdge(const TokenEdge& edge) {
  // An edge the lattice refuses must not reach the recorders, or they would report a best score
  // for a path that does not exist.
  if (!token_lattice_.AddEdge(edge)) return;
  RecordTokenEdge(edge);
}

void TokenDecoderBase::RecordTokenEdge(const TokenEdge& edge) {
  if (second_score_recorder_ != nullptr) {
    second_score_recorder_->AddEdge({edge.start_vertex, edge.end_vertex, edge.second_score});
  }
  if (record_scores_ && score_recorder_ != nullptr) {
    score_recorder_->AddEdge({edge.start_vertex, edge.end_vertex, edge.score});
  }
}

// Fills `out` with one edge per accepted target token, or with the edge itself when there is no
// expander. The result is false when nothing came out; OnMatch ignores it and simply loops over
// `out`.
bool TokenDecoderBase::ExpandTokenEdge(const TokenEdge& edge, std::vector<TokenEdge>* out) {
  out->clear();
  if (expander_ == nullptr) {
    out->push_back(edge);
    return true;
  }
  expander_->Reset(edge.token);
  for (; !expander_->IsDone(); expander_->Next()) {
    TokenInfo target;
    float score = 0.0f;
    if (!expander_->Get(&target, &score)) continue;
    if ((target.id & kExpandedBit) != 0) continue;
    // None of these conditions looks at the target, so they let through all targets of an edge or
    // none. An edge fresh from OnMatch passes by the second, its two tokens being equal.
    const bool accepted = (edge.flags & TokenEdge::kAllBest) != 0 ||
                          edge.token.id == edge.source_token.id ||
                          (edge.token.id & kInitialTokenBit) == 0 || expand_marked_tokens_;
    if (!accepted) continue;
    // A token that expands to itself keeps the text it has, which spares a dictionary lookup.
    if (target.id == edge.token.id) {
      target.text = edge.token.text;
    } else if (dictionary_ != nullptr) {
      dictionary_->FillTokenString(&target);
    }
    target.flag = edge.token.flag;
    TokenEdge expanded = edge;
    // An edge score of -3 and an expansion score of -0.5 give -3.5. The second score is carried
    // over unchanged.
    expanded.score = edge.score + score;
    expanded.token = target;
    // Remembers the token before expansion; the candidate list recognizes duplicates by it and
    // returns it to callers.
    expanded.source_token = edge.token;
    expanded.correction_count = 0;
    expanded.flags = edge.flags & TokenEdge::kAllBest;
    out->push_back(std::move(expanded));
  }
  return !out->empty();
}

void TokenDecoderBase::FlushTokenEdges(std::vector<TokenEdge>* edges) {
  if (filter_ == nullptr) {
    // The recorders are apart from the lattice: they may see the edges
    // first, and the lattice then takes them all at once.
    for (const TokenEdge& e : *edges) {
      // AddEdges takes the whole batch and its outcome is not looked at here, so Valid stands in
      // for the per-edge answer that AddTokenEdge gets from AddEdge.
      if (TokenLattice::Valid(e)) RecordTokenEdge(e);
    }
    token_lattice_.AddEdges(edges->begin(), edges->end());
    return;
  }
  std::vector<bool> keep;
  filter_->Filter(*edges, &keep);
  for (size_t i = 0; i < edges->size(); ++i) {
    // An edge for which the filter gave no verdict is dropped: with 5 edges and 3 flags, the last
    // two are left out.
    if (i < keep.size() && keep[i]) AddTokenEdge((*edges)[i]);
  }
}

void TokenDecoderBase::CorrectAt(int v) {
  if (corrector_ != nullptr) corrector_->Correct(v);
}

TokenDecoderBase* CreateTokenDecoder(const std::string& name, InputLattice* input,
                                     SeparatorManager* separators,
                                     LatticeBestPathToEndRecorder* second_score_recorder,
                                     LatticeBestPathToEndRecorder* score_recorder,
                                     const proto::TokenDecoderSetting& setting) {
  // Checked first because the factory is dereferenced right after the lookup.
  if (!TokenDecoderRegisterer::IsRegistered(name)) {
    LOG(ERROR) << "Unknown token decoder name: " << name;
    return nullptr;
  }
  return TokenDecoderRegisterer::GetFactory(name)->Run(input, separators, second_score_recorder,
                                                       score_recorder, setting);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
