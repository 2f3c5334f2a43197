/*
 * Drives typed input through token decoding, state decoding, the Viterbi search and the
 * composition, and answers queries about the resulting candidates, segments and tokens. An edit
 * changes the input, the separators or a selection, then restarts the earliest stage it affects
 * through DecodeFrom, DecodeStatesFrom or ViterbiAndCompositionFrom. first_changed_ and
 * first_pending_viterbi_ record the vertices from which work is still owed, which lets batched
 * input be caught up later. The decoding pieces exist once a decoder setting has built the
 * pipeline; until then queries return defaults. Decoding operations hold read sessions on the user
 * dictionaries until they return.
 */
#include "quorra/engine/hmm/internal/decoder/hmm_engine.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// As a position from a caller it stands for the end of the input, and ResolveVertex replaces it.
// It is also the upper bound of int16_t, the type of a state's vertices, and serves
// DecodeStatesFrom as the mark for "nothing changed".
constexpr int kLargestVertex = 0x7fff;
// Append mode that the engine refuses.
constexpr int kRefusedAppendMode = 4;

const int kSubscriptions[] = {28, 24, 26, 27, 29, 34};
// States of the confident state decoder.
constexpr int kConfidentStateType = 7;

using Candidate = CandidateList::Candidate;

}  // namespace

// Makes the parts that need no decoder setting; the pipeline waits for ApplyDecoderSetting.
// Several members are given the addresses of others, so an engine has to stay where it was built.
HmmEngine::HmmEngine(const std::string& scheme_id, const std::string& user_id,
                     DataManagerInterface* data, SettingManagerInterface* settings)
    : scheme_id_(scheme_id),
      user_id_(user_id),
      data_(data),
      client_(new SettingClient(settings, scheme_id, user_id, kSubscriptions,
                                sizeof(kSubscriptions) / sizeof(kSubscriptions[0]), this)),
      source_tokens_(data, settings, scheme_id, user_id, /*target=*/false),
      target_tokens_(data, settings, scheme_id, user_id, /*target=*/true),
      expanders_(data, settings, scheme_id, user_id),
      lstm_(data, settings, scheme_id, user_id),
      conversion_model_(data, settings, scheme_id, user_id,
                        GenerationModel::kConversionSettingType),
      prediction_model_(data, settings, scheme_id, user_id,
                        GenerationModel::kPredictionSettingType),
      predictions_(&input_decoder_.lattice(), &viterbi_, &prediction_model_, &separators_,
                   &from_start_) {}

HmmEngine::~HmmEngine() {
  // The users of the held models go first, in the reverse order of their
  // building.
  composition_.reset();
  token_candidates_.reset();
  token_strings_.reset();
  candidates_.reset();
  filter_.reset();
  segment_builder_.reset();
  token_builder_.reset();
  selected_segments_.reset();
  state_decoder_.reset();
  selection_table_.reset();
  token_decoder_.reset();
  // These two are direct members and outlive the destructor's body, so they have to let go of the
  // held models before the references are given back below.
  predictions_.SetLanguageModel(nullptr, std::string());
  predictions_.SetEmojiDictionary(nullptr, std::string());
  ngram_delegate_.SetLanguageModel(nullptr);
  for (HeldModel* held :
       {&language_model_, &prediction_language_model_, &twiddler_, &emoji_dictionary_}) {
    RefCountedDataModel::Unref(held->holder);
    held->holder = nullptr;
  }
}

// Reloads the settings and the models. The pattern throughout is to detach the users of a model,
// reload it and attach them again. It starts with an empty input because tokens and states decoded
// with the earlier data would refer to entries that the reload may replace.
void HmmEngine::RefreshData() {
  Reset();
  // A decoder setting delivered here can build the pipeline, which is why initialized_ is tested
  // after this call and not before.
  client_->ReloadOnDataOrSettingChanged();
  if (!initialized_) {
    LOG(ERROR) << "Engine not initialized. Check whether decoder settings are specified "
                  "completely.";
    return;
  }
  // The token decoder lets go of the managers' cursors before they reload:
  // a replaced dictionary dies with its last holder.
  token_decoder_->SetTokenDictionary(nullptr);
  token_decoder_->SetTargetTokenDictionaryManager(nullptr);
  state_decoder_->SetTokenDictionaryManager(nullptr);
  source_tokens_.ReloadOnDataOrSettingChanged();
  target_tokens_.ReloadOnDataOrSettingChanged();
  token_decoder_->SetTokenDictionary(&source_tokens_);
  token_decoder_->SetTargetTokenDictionaryManager(&target_tokens_);
  state_decoder_->SetTokenDictionaryManager(&source_tokens_);

  lstm_.ReloadOnDataOrSettingChanged();
  // A model that is not ready is passed as null, so the predictions do without it.
  predictions_.SetLstmModel(lstm_.IsReady() ? &lstm_ : nullptr);

  ReloadIfStale(kLanguageModelSetting, language_model_, /*log_missing=*/true);
  ReloadIfStale(kPredictionLanguageModelSetting, prediction_language_model_, false);
  ReloadIfStale(kTwiddlerSetting, twiddler_, false);

  token_decoder_->SetTokenExpanderIterator(nullptr);
  expanders_.ReloadOnDataOrSettingChanged();
  token_decoder_->SetTokenExpanderManager(&expanders_);
  // The sub state decoders' walks over the models end before they reload.
  state_decoder_->SetGenerationModel(nullptr);
  conversion_model_.ReloadOnDataOrSettingChanged();
  prediction_model_.ReloadOnDataOrSettingChanged();
  state_decoder_->SetGenerationModel(&conversion_model_);

  // Limits are given by data source name but kept by dictionary index. The indices belong to the
  // conversion model just reloaded, so the old limits are dropped and the names looked up again; a
  // name the model does not know is skipped.
  candidates_->ClearLimitsForSource();
  for (const auto& entry : setting_.candidate_limit_by_data_source()) {
    const int source = conversion_model_.GetDictionaryIndex(entry.data_source());
    if (source >= 0) candidates_->SetLimitForSource(source, entry.limit());
  }
}

// Gives the new user id to the parts that take one and reloads at the end, once they all agree on
// the user. The token decoder may not exist yet, hence the null checks around the expander detach
// and attach.
void HmmEngine::ResetUserId(const std::string& user_id) {
  user_id_ = user_id;
  if (token_decoder_ != nullptr) token_decoder_->SetTokenExpanderIterator(nullptr);
  expanders_.ResetUserId(user_id);
  if (token_decoder_ != nullptr) token_decoder_->SetTokenExpanderManager(&expanders_);
  conversion_model_.ResetUserId(user_id);
  prediction_model_.ResetUserId(user_id);
  client_->ResetUserId(user_id);
  RefreshData();
}

// Sends the current setting value through OnSettingChanged as if it had just changed, provided no
// model is held or the held one is stale. A fresh model is left alone, which spares side effects
// such as the emptied Viterbi search of ApplyLanguageModel.
void HmmEngine::ReloadIfStale(int setting_type, const HeldModel& held, bool log_missing) {
  if (held.holder != nullptr && held.holder->stale() == 0) return;
  const std::string* value = client_->GetSetting(setting_type);
  if (value == nullptr) {
    if (log_missing) LOG(ERROR) << "Unable to get language model data setting";
    return;
  }
  OnSettingChanged(setting_type, *value);
}

// Replaces the held model by the one of the first id in `value`; further ids are ignored. The old
// reference is given back first, so the caller must already have detached its users. The result
// tells whether the value parsed, not whether a model was found: the holder has to be checked
// separately.
bool HmmEngine::Hold(const std::string& value, HeldModel* held) {
  RefCountedDataModel::Unref(held->holder);
  held->holder = nullptr;
  held->data_id.clear();
  std::vector<std::string> ids;
  const bool parsed = ParseDataIdList(value, &ids);
  if (!ids.empty()) {
    held->data_id = ids[0];
    held->holder = data_->GetModel(ids[0]);
  }
  return parsed;
}

void HmmEngine::OnSettingChanged(int setting_type, const std::string& value) {
  switch (setting_type) {
    case kDecoderSetting:
      ApplyDecoderSetting(value);
      break;
    case kLanguageModelSetting:
      // The n-gram model serves the Viterbi search, so with zero paths its setting is ignored.
      if (setting_.viterbi_num_best_paths() != 0) ApplyLanguageModel(value);
      break;
    case kTwiddlerSetting:
      // The candidate list must drop its twiddler before Hold releases the model behind it. The
      // prediction and emoji cases below follow the same order.
      if (candidates_ != nullptr) candidates_->SetTwiddlerModel(nullptr);
      if (!Hold(value, &twiddler_)) LOG(ERROR) << "Parsing twiddler setting failed.";
      if (candidates_ != nullptr) {
        candidates_->SetTwiddlerModel(
            TwiddlerModelFromHolder(twiddler_.holder, twiddler_.data_id));
      }
      break;
    case kPredictionLanguageModelSetting:
      predictions_.SetLanguageModel(nullptr, std::string());
      if (!Hold(value, &prediction_language_model_)) {
        LOG(ERROR) << "Parsing prediction language model setting failed.";
      }
      predictions_.SetLanguageModel(prediction_language_model_.holder,
                                    prediction_language_model_.data_id);
      // Predictions made with the replaced model are dropped.
      predictions_.Clear();
      break;
    case kEmojiDictionarySetting:
      predictions_.SetEmojiDictionary(nullptr, std::string());
      if (!Hold(value, &emoji_dictionary_)) {
        LOG(ERROR) << "Parsing emoji dictionary setting failed: " << value;
      }
      predictions_.SetEmojiDictionary(emoji_dictionary_.holder, emoji_dictionary_.data_id);
      if (candidates_ != nullptr) {
        candidates_->SetEmojiDictionary(
            EmojiDictionaryFromHolder(emoji_dictionary_.holder, emoji_dictionary_.data_id));
      }
      break;
    default:
      break;
  }
}

void HmmEngine::ApplyLanguageModel(const std::string& value) {
  // Detached first, because Hold gives back the reference that the delegate's pointer depends on.
  ngram_delegate_.SetLanguageModel(nullptr);
  if (!Hold(value, &language_model_)) LOG(ERROR) << "Parsing language model setting failed.";
  const LanguageModelReaderBase* lm = nullptr;
  if (language_model_.holder != nullptr) {
    // The cast yields null for a model of another kind; that is logged, and the delegate then runs
    // without a language model.
    lm = language_model_.holder->model_as<LanguageModelReaderBase>();
    if (lm == nullptr) {
      LOG(ERROR) << "The model of data id " << language_model_.data_id
                 << " is not a language model.";
    }
  }
  ngram_delegate_.SetLanguageModel(lm);
  viterbi_.OnDelegateChanged();
  // Kept paths carry scores of the replaced model, so the search is emptied from vertex 0.
  viterbi_.Truncate(0);
}

// Takes a new decoder setting. One that fails to parse leaves the current setting in force. The
// first good one builds the pipeline; later ones reconfigure the pieces that exist, including the
// token decoder already created.
void HmmEngine::ApplyDecoderSetting(const std::string& value) {
  proto::DecoderSetting parsed;
  if (!parsed.ParseFromString(value)) {
    LOG(ERROR) << "Parse decoder setting failed.";
    return;
  }
  setting_ = parsed;
  // setting_ has to be assigned by now, since RebuildPipeline reads the token decoder's name from
  // it. If no decoder can be made, the rest is skipped and a later setting tries again.
  if (!initialized_ && !RebuildPipeline()) return;
  input_decoder_.SetSetting(setting_);
  input_to_end_.SetCapacity(setting_.token_lattice_max_edges_per_vertex());
  token_to_end_.SetCapacity(setting_.token_lattice_max_edges_per_vertex());
  token_decoder_->SetSetting(setting_);
  state_to_end_.SetCapacity(setting_.state_lattice_max_edges_per_vertex());
  ngram_delegate_.SetSetting(setting_);
  lib::viterbi::ViterbiDecoderOptions options;
  options.num_best_paths = setting_.viterbi_num_best_paths();
  options.step_penalty = setting_.word_penalty();
  options.beam_width = setting_.viterbi_beam_width();
  options.keep_best_paths_on_prune = setting_.viterbi_keep_best_paths_on_prune();
  viterbi_.SetSetting(options, &ngram_delegate_, setting_.secondary_viterbi_num_best_paths());
  state_decoder_->SetSetting(setting_);
  selected_segments_->SetCapacity(setting_.state_lattice_max_edges_per_vertex());
  candidates_->SetSetting(setting_);
  predictions_.SetSetting(setting_);
  initialized_ = true;
  token_candidates_->SetTokenCandidateValues(std::vector<int32_t>(
      setting_.token_candidate_values().begin(), setting_.token_candidate_values().end()));
  // Rules are cleared before they are added, so applying the same setting twice does not double
  // them.
  candidates_->ClearSeparatorRules();
  for (const auto& rule : setting_.candidate_separator_rule()) {
    candidates_->AddSeparatorRule(rule.int_1(), rule.separator());
  }
}

// Creates the pieces in dependency order: each constructor takes raw pointers to pieces made above
// it, so lines cannot be swapped freely. Returns false, with nothing replaced, when the token
// decoder's name is unknown.
bool HmmEngine::RebuildPipeline() {
  // An unknown name is data, not a programming error: no pipeline, and the
  // engine stays uninitialized.
  std::unique_ptr<TokenDecoderBase> decoder(CreateTokenDecoder(
      setting_.token_decoder().token_decoder_name(), input_decoder_.mutable_lattice(),
      &separators_, &input_to_end_, &token_to_end_, setting_.token_decoder()));
  if (decoder == nullptr) return false;
  token_decoder_ = std::move(decoder);
  const TokenLattice* tokens = &token_decoder_->token_lattice();
  selection_table_.reset(new TokenSelectionTable(tokens));
  state_decoder_.reset(new StateDecoder(tokens, &conversion_model_, &prediction_model_,
                                        &separators_, &viterbi_, selection_table_.get(),
                                        &from_start_, &state_to_end_, &token_to_end_));
  const StateLattice* states = &state_decoder_->state_lattice();
  selected_segments_.reset(new SelectedSegmentLattice(states));
  token_builder_.reset(new TokenBuilder(&input_decoder_.lattice(), tokens, token_decoder_.get(),
                                        state_decoder_.get(), selection_table_.get(),
                                        &source_tokens_));
  // The state decoder and the token builder need each other. The builder takes the decoder in its
  // constructor, so the decoder gets the builder afterwards.
  state_decoder_->SetTokenBuilder(token_builder_.get());
  segment_builder_.reset(new SegmentBuilder(selected_segments_.get(), token_builder_.get()));
  filter_.reset(new StateCompatibleFilter(selected_segments_.get()));
  candidates_.reset(new CandidateList(states, &state_to_end_, filter_.get(), &viterbi_,
                                      token_builder_.get(), segment_builder_.get()));
  token_strings_.reset(new TokenStringProvider(token_decoder_.get(), &source_tokens_));
  token_candidates_.reset(new TokenCandidateList(tokens, token_decoder_.get(),
                                                 token_strings_.get(), &input_to_end_,
                                                 &first_token_scores_));
  composition_.reset(new CompositionManager(&input_decoder_.lattice(), states, &viterbi_,
                                            selected_segments_.get(), segment_builder_.get(),
                                            &first_token_scores_));
  // The same kind of circle: the selection table was built on the token decoder's lattice, and the
  // string provider on the token decoder, so both links are closed here at the end.
  token_decoder_->SetSelectionTable(selection_table_.get());
  selection_table_->SetTokenStringProvider(token_strings_.get());
  // Models that arrived before the pipeline existed.
  if (twiddler_.holder != nullptr) {
    candidates_->SetTwiddlerModel(TwiddlerModelFromHolder(twiddler_.holder, twiddler_.data_id));
  }
  if (emoji_dictionary_.holder != nullptr) {
    candidates_->SetEmojiDictionary(
        EmojiDictionaryFromHolder(emoji_dictionary_.holder, emoji_dictionary_.data_id));
  }
  return true;
}

// Replaces the end-of-input mark by the largest vertex. Other values pass through unchanged,
// negative or too large ones included, so range checks are left to the callers.
int HmmEngine::ResolveVertex(int vertex) const {
  return vertex == kLargestVertex ? input_decoder_.largest_vertex() : vertex;
}

// Runs token decoding from `vertex` and then, unless flag_12 is set, the state decoding and all
// that follows. In batch mode it does nothing, and the work waits for EndBatchInput.
void HmmEngine::DecodeFrom(int vertex) {
  if (batch_ || !initialized_) return;
  input_to_end_.Reset(vertex);
  // The token decoder reports the vertex from which its tokens changed, which need not be
  // `vertex`; the states are decoded from there.
  const int changed = token_decoder_->Decode(vertex);
  if (!setting_.flag_12()) DecodeStatesFrom(changed);
  // One past the largest vertex means that nothing is owed. After three letters the value is 4; a
  // fourth letter typed in batch mode raises the largest vertex to 4, and the engine counts as
  // behind without further bookkeeping.
  first_changed_ = input_decoder_.largest_vertex() + 1;
}

// Read sessions on the user dictionaries of both generation models for one
// operation: an accessor's edit waits until the operation is done, so all
// its reads (and the texts kept from them) see one version of each
// dictionary. Taken in address order, so that engines on several threads
// never wait for each other's dictionaries in opposite orders.
class HmmEngine::UserDictionaryReads {
 public:
  explicit UserDictionaryReads(HmmEngine* engine) {
    std::vector<UserDictionary*> dictionaries;
    engine->conversion_model_.AppendUserDictionaries(&dictionaries);
    engine->prediction_model_.AppendUserDictionaries(&dictionaries);
    std::sort(dictionaries.begin(), dictionaries.end());
    // A dictionary used by both generation models appears twice in the list; after sorting, the
    // copies are neighbours and one session is opened for it.
    dictionaries.erase(std::unique(dictionaries.begin(), dictionaries.end()), dictionaries.end());
    sessions_.reserve(dictionaries.size());
    for (UserDictionary* d : dictionaries) {
      sessions_.push_back(std::make_unique<UserDictionary::ReadSession>(d));
    }
  }

 private:
  std::vector<std::unique_ptr<UserDictionary::ReadSession>> sessions_;
};

// Tells of an edit just once: the new count is remembered, so the next call returns false. A
// caller that gets true must therefore see to it that all states are decoded again. Comparing the
// sum of the two counts relies on neither of them falling.
bool HmmEngine::DictionariesEdited() {
  const uint64_t edits = conversion_model_.GetEditCount() + prediction_model_.GetEditCount();
  if (edits == dictionary_edits_) return false;
  dictionary_edits_ = edits;
  return true;
}

// Decodes the states that are still owed, or all of them after a dictionary edit. Returns false if
// there was nothing to do, in which case the composition was not refreshed either.
bool HmmEngine::BringStatesUpToDate() {
  const bool edited = DictionariesEdited();
  if (!edited && first_changed_ > input_decoder_.largest_vertex()) return false;
  // `edited` has to be passed on as vertex 0 here, because the call above has used up the notice
  // and the check inside DecodeStatesFrom will no longer see that edit.
  DecodeStatesFrom(edited ? 0 : first_changed_);
  return true;
}

// Makes the states from `vertex` on again, then the search and the composition. Pointers to the
// old states are dropped first and the recorders emptied next, since decoding adds its arcs to
// them anew.
void HmmEngine::DecodeStatesFrom(int vertex) {
  if (!initialized_) return;
  // The entry ids of states decoded before an edit of a user dictionary may
  // name other words now: all states are made again.
  if (DictionariesEdited()) vertex = 0;
  ForgetStatesFrom(vertex);
  from_start_.Truncate(vertex);
  state_to_end_.Reset(vertex);
  state_decoder_->Decode(vertex);
  ViterbiAndCompositionFrom(vertex);
  int changed = kLargestVertex;
  // A second round may change states from some vertex on. If `changed` keeps its initial value
  // there was no change; otherwise the search and composition run again from that vertex.
  state_decoder_->DecodeIncremental(vertex, &changed);
  if (changed != kLargestVertex) {
    ForgetStatesFrom(changed);
    ViterbiAndCompositionFrom(changed);
  }
}

void HmmEngine::ForgetStatesFrom(int vertex) {
  // The selection, the candidates and the filter's texts point at states;
  // those ending at `vertex` or later are about to be made again.
  const int keep = std::max(vertex, 0);
  // A selection ending at 3 survives a change from vertex 4 on, but is cut back by a change from
  // 3, as the state it points at ends there. The candidates and the filter are cleared whole,
  // whatever the vertex.
  if (selected_segments_->GetSelectedRange().end >= keep) selected_segments_->Truncate(keep);
  candidates_->Clear();
  filter_->Clear();
}

// The stage for changes that leave the states as they are, such as a selection. The composition
// comes after the search because it shows the search's best path, and it is refreshed even when no
// search is wanted.
void HmmEngine::ViterbiAndCompositionFrom(int vertex) {
  const int last = state_decoder_->state_lattice().largest_vertex();
  if (setting_.viterbi_num_best_paths() > 0) RunViterbi(vertex, last);
  RefreshComposition();
  first_changed_ = input_decoder_.largest_vertex() + 1;
}

// Feeds states to the Viterbi search for the end vertices up to `to`. Up to the end of the
// selection just the selected states are fed, which forces paths through them; beyond it, the
// usable states of the lattice are.
void HmmEngine::RunViterbi(int vertex, int to) {
  const StateLattice& states = state_decoder_->state_lattice();
  // Starts at the earlier of the requested and the first unsearched vertex, so no gap is left:
  // with vertex 5 and 3 still pending, it starts at 3. The lower bound is 1, as words end after
  // vertex 0.
  const int from = std::max(1, std::min(vertex, first_pending_viterbi_));
  viterbi_.Truncate(from);
  const int selected_end = selected_segments_->GetSelectedRange().end;
  std::vector<const DecodingState*> selected;
  for (int v = from; v <= std::min(selected_end, to); ++v) {
    selected.clear();
    // A vertex inside the selection where no selected state ends gets no arc, so paths cannot
    // break off there.
    if (!selected_segments_->GetStatesAt(v, &selected)) continue;
    for (const DecodingState* s : selected) viterbi_.Forward(s->start_vertex, v, *s);
  }
  for (int v = std::max(from, selected_end + 1); v <= to; ++v) {
    int added = 0;
    for (const DecodingState& s : states.Edges(v)) {
      // The limit counts states that were fed; those skipped below do not use it up.
      if (added >= setting_.state_best_count()) break;
      // States of words with flag bit 2 set stay in the lattice but take no part in the search.
      if ((s.flags & DecodingState::kWordFlag2Clear) == 0) continue;
      // Without flag_26 a word has to start at or after the end of the selection. With a selection
      // ending at 3, a state over 2-5 is left out and one over 3-6 is fed.
      const bool usable =
          setting_.flag_26() ? filter_->IsCompatible(s) : s.start_vertex >= selected_end;
      if (!usable) continue;
      viterbi_.Forward(s.start_vertex, v, s);
      ++added;
    }
  }
  viterbi_.Finalize(to);
  // Later runs know from this that vertices after `to` are still unsearched.
  first_pending_viterbi_ = to + 1;
}

// Shows the best path of the search. With flag_47, the first compatible state of the confident
// decoder that ends at the last vertex takes precedence over it.
void HmmEngine::RefreshComposition() {
  const StateLattice& states = state_decoder_->state_lattice();
  const int last = states.largest_vertex();
  const DecodingState* confident = nullptr;
  if (setting_.flag_47()) {
    for (const DecodingState& s : states.Edges(last)) {
      if (s.provider != nullptr && s.provider->GetStateType(s) == kConfidentStateType &&
          filter_->IsCompatible(s)) {
        confident = &s;
        break;
      }
    }
  }
  if (confident != nullptr) {
    composition_->ShowState(*confident);
  } else {
    composition_->Refresh();
  }
}

namespace {

// The lattice has decoded input across (from, to): a path joins them.
template <typename L>
bool Spans(const L& lattice, int from, int to) {
  return to < lattice.vertex_count() && lattice.IsReachable(from, to);
}

}  // namespace

// Finishes an earlier bulk input: ends it in the input decoder and, where possible, prunes its
// range. The range is taken to end at the current largest vertex, so this has to run before new
// input extends the lattice.
void HmmEngine::RunPendingPrune() {
  const int p = pending_prune_;
  // Cleared before any early return, so a prune is tried once and not repeated by the next
  // operation.
  pending_prune_ = -1;
  const int largest = input_decoder_.largest_vertex();
  // Negative means that no prune is pending; a start at or past the largest vertex leaves an empty
  // range.
  if (p < 0 || p >= largest) return;
  input_decoder_.EndBulkInput();
  // The bulk alternatives that lead nowhere are dropped only once tokens
  // and words both cross the range: before that they may still be needed.
  if (token_decoder_ == nullptr || state_decoder_ == nullptr) return;
  if (!Spans(token_decoder_->token_lattice(), p, largest) ||
      !Spans(state_decoder_->state_lattice(), p, largest)) {
    return;
  }
  input_decoder_.Prune({p, largest});
}

// Cuts all stages back to the vertices below `vertex_count`. The argument is a count: to keep
// vertices 0 to 3, pass 4. The null checks are needed because Delete can run before the pipeline
// is built.
void HmmEngine::TruncateAll(int vertex_count) {
  const int n = std::min(std::max(vertex_count, 0), kLargestVertex);
  pending_prune_ = -1;
  predictions_.Clear();
  input_decoder_.Truncate(n);
  separators_.Truncate(n);
  input_to_end_.Reset(n);
  if (composition_ != nullptr) composition_->Clear();
  if (token_decoder_ != nullptr) token_decoder_->Truncate(n);
  if (state_decoder_ != nullptr) state_decoder_->Truncate(n);
  from_start_.Truncate(n);
  state_to_end_.Reset(n);
  viterbi_.Truncate(n);
  if (candidates_ != nullptr) candidates_->Clear();
  if (filter_ != nullptr) filter_->Clear();
  if (selected_segments_ != nullptr) selected_segments_->Truncate(n);
  if (selection_table_ != nullptr) selection_table_->Truncate(n);
  // Nothing past the new end can be owed. If vertices 0 to 3 remain and all was decoded,
  // first_changed_ becomes 4, which again reads as up to date; an earlier pending vertex is kept.
  first_changed_ = std::min(first_changed_, n);
  first_pending_viterbi_ = std::min(first_pending_viterbi_, first_changed_);
}

// Adds alternative readings of one key at the end of the input and decodes from the new vertex.
// Returns that vertex, or -1 if the input is full, there are no readings, or the mode or the input
// decoder refuses.
int HmmEngine::Append(const std::vector<ScoredInput>& inputs, int mode) {
  const UserDictionaryReads reads(this);
  if (input_decoder_.largest_vertex() >= setting_.input_capacity() || inputs.empty() ||
      mode == kRefusedAppendMode) {
    return -1;
  }
  RunPendingPrune();
  const int vertex = input_decoder_.Append(inputs, mode);
  if (vertex < 0) return -1;
  // A full truncation leaves first_changed_ at 0; the first input after it moves the mark to the
  // vertex it made.
  if (first_changed_ == 0) first_changed_ = vertex;
  DecodeFrom(vertex);
  return vertex;
}

// Adds an edge between given vertices and returns the largest vertex, not the edge's own end; -1
// means the input decoder refused it.
int HmmEngine::AddInputEdge(int start, int end, const ScoredInput& input, int type) {
  const UserDictionaryReads reads(this);
  const int result = input_decoder_.AddInputEdge(start, end, input, type, /*confident=*/true,
                                                 /*confident_string=*/nullptr);
  if (result < 0) return -1;
  RunPendingPrune();
  // The edge may lie in the middle of the input, so in batch mode the earliest changed vertex has
  // to be remembered for EndBatchInput.
  if (first_changed_ == 0 || result < first_changed_) first_changed_ = result;
  DecodeFrom(result);
  return input_decoder_.largest_vertex();
}

// Enters whole token sequences over a range and returns the range from its start to the new end of
// the input, or {-1, -1} on failure. The pruning of alternatives is put off until a later
// operation.
VertexRange HmmEngine::BulkInput(const std::vector<ScoredTokenSequence>& sequences,
                                 const VertexRange& range) {
  const UserDictionaryReads reads(this);
  if (input_decoder_.largest_vertex() >= setting_.input_capacity() || sequences.empty()) {
    return {-1, -1};
  }
  VertexRange resolved = {ResolveVertex(range.start), ResolveVertex(range.end)};
  // Another bulk input from the same start is taken as a continuation and leaves the pending prune
  // open; one from a different start settles the earlier range first.
  if (pending_prune_ != resolved.start) RunPendingPrune();
  int first_changed = 0;
  if (!input_decoder_.BulkInput(sequences, &resolved, &first_changed)) return {-1, -1};
  DecodeFrom(first_changed);
  // Set after BulkInput, which receives `resolved` by pointer and may have adjusted its start.
  pending_prune_ = resolved.start;
  return {resolved.start, input_decoder_.largest_vertex()};
}

bool HmmEngine::IsSeparator(int position) {
  const int p = ResolveVertex(position);
  // Just the value 1 counts as a separator here, while GetSeparator returns whatever value is
  // stored.
  return p >= 0 && p <= input_decoder_.largest_vertex() && separators_.Get(p) == 1;
}

bool HmmEngine::SetSeparator(int position, int value) {
  const UserDictionaryReads reads(this);
  const int p = ResolveVertex(position);
  if (p < 0 || p > input_decoder_.largest_vertex()) return false;
  // Storing the same value again succeeds without the cost of decoding.
  if (separators_.Get(p) == value) return true;
  RunPendingPrune();
  separators_.Set(p, value);
  // Decoding restarts one vertex after the separator; results that end at p or before are kept.
  DecodeFrom(p + 1);
  return true;
}

int HmmEngine::GetSeparator(int position) {
  // A negative position (from the application) reads as nothing stored.
  return separators_.Get(ResolveVertex(position));
}

// Deletes from the end of the input: the range must reach the largest vertex, or the call fails
// without a change. An empty range at the very end succeeds and removes nothing.
bool HmmEngine::Delete(const VertexRange& range) {
  const UserDictionaryReads reads(this);
  const int start = ResolveVertex(range.start);
  const int end = ResolveVertex(range.end);
  const int largest = input_decoder_.largest_vertex();
  if (start < 0 || start > end || end > largest || end != largest) return false;
  // The start vertex itself stays. Deleting 3-5 passes 4, which keeps vertices 0 to 3 and the
  // edges ending at 3.
  TruncateAll(start + 1);
  if (initialized_ && !setting_.flag_43()) {
    const StateLattice& states = state_decoder_->state_lattice();
    // The lattice is now cut to end at `start`. If no state ends there, its states are decoded
    // again, so that the shortened input can be covered by words.
    if (start < states.vertex_count() && states.EdgeCount(start) == 0) DecodeStatesFrom(start);
  }
  RunPendingPrune();
  if (initialized_ && !setting_.flag_12()) RefreshComposition();
  return true;
}

// Selects what covers `range`, which has to end at the last vertex of the state lattice. The
// end-of-input mark is resolved against that lattice and not the input, hence the states are
// brought up to date first.
bool HmmEngine::SelectRange(const VertexRange& range) {
  const UserDictionaryReads reads(this);
  if (!initialized_) return false;
  BringStatesUpToDate();
  const int last = state_decoder_->state_lattice().largest_vertex();
  const VertexRange r = {range.start == kLargestVertex ? last : range.start,
                         range.end == kLargestVertex ? last : range.end};
  if (r.start < 0 || r.start >= r.end || r.end != last) return false;
  int first = 0;
  if (!selected_segments_->SelectRange(r, &first)) return false;
  // A selection leaves the states as they are, so the search and composition are enough, from the
  // first vertex it affects.
  ViterbiAndCompositionFrom(first);
  return true;
}

bool HmmEngine::SelectCandidate(int index) {
  const UserDictionaryReads reads(this);
  if (!initialized_) return false;
  const Candidate* candidate = candidates_->GetCandidate(index);
  if (candidate == nullptr) return false;
  int end = 0;
  // A path candidate stands for several words and selects all its elements; any other needs a
  // state, which is selected by itself.
  const bool selected = candidate->is_path()
                            ? selected_segments_->SelectPath(candidate->path->elements, &end)
                            : candidate->state != nullptr &&
                                  selected_segments_->SelectState(*candidate->state, &end);
  if (!selected) return false;
  // Ends the life of `candidate`, so what is needed from it has been read into `end` before.
  candidates_->Clear();
  ViterbiAndCompositionFrom(end);
  return true;
}

// Removes nothing from a dictionary itself. It empties the list and makes again the states that
// end after the candidate's start, reading whatever the dictionaries hold now.
bool HmmEngine::DeleteCandidate(int index) {
  const UserDictionaryReads reads(this);
  if (!initialized_) return false;
  const Candidate* candidate = candidates_->GetCandidate(index);
  if (candidate == nullptr) return false;
  // Read before the list is cleared, which would leave `candidate` dangling.
  const int start = candidate->start_vertex();
  candidates_->Clear();
  DecodeStatesFrom(start + 1);
  return true;
}

bool HmmEngine::HighlightCandidate(int index) {
  const UserDictionaryReads reads(this);
  if (!initialized_) return false;
  const Candidate* candidate = candidates_->GetCandidate(index);
  if (candidate == nullptr) return false;
  if (candidates_->GetHighlighted() == index) return true;
  candidates_->SetHighlighted(index);
  // With FIRST_CANDIDATE the composition does not follow the highlight.
  if (setting_.enum_48() != proto::DecoderSetting::FIRST_CANDIDATE) {
    // If the search can go on from the candidate, the composition shows it followed by the best
    // path for the rest; otherwise the candidate is shown alone.
    if (TryTentativeSelection(*candidate)) {
      RefreshComposition();
    } else {
      composition_->ShowCandidate(*candidate);
    }
  }
  return true;
}

bool HmmEngine::SelectTokenCandidate(int index) {
  const UserDictionaryReads reads(this);
  if (!initialized_) return false;
  VertexRange range;
  std::vector<TokenInfo> tokens;
  if (!token_candidates_->GetCandidateRange(index, &range, &tokens)) return false;
  bool selected = false;
  for (const TokenInfo& token : tokens) {
    // The call stands left of the || on purpose: with the operands swapped, the first success
    // would keep the remaining tokens from being selected. The text selection below is written the
    // same way.
    selected = selection_table_->SelectToken(range, token) || selected;
  }
  if (setting_.enable_least_initial_filter()) {
    selected =
        selection_table_->SelectText(range, token_candidates_->GetCandidateString(index)) ||
        selected;
  }
  if (!selected) return false;
  if (setting_.enable_least_initial_filter()) {
    DecodeFrom(range.end);
  } else {
    DecodeStatesFrom(range.end);
  }
  return true;
}

// Selects tokens in the given order and stops at the first handle that is unknown or refused.
// Returns how many were selected before that point.
int HmmEngine::SelectTokens(const std::vector<TokenHandle>& tokens) {
  const UserDictionaryReads reads(this);
  if (!initialized_) return 0;
  int selected = 0;
  int first_start = 0;
  int first_end = 0;
  // Decoding waits until after the loop, because it rebuilds the segments and candidates whose
  // tokens the remaining handles point at.
  for (TokenHandle handle : tokens) {
    const Token* token = FindToken(handle);
    if (token == nullptr) break;
    // The table matches token edges by their source tokens; selecting one
    // already selected changes nothing.
    if (!selection_table_->SelectToken({token->start_vertex, token->end_vertex},
                                       token->source_token)) {
      break;
    }
    // The range of the first selected token decides where decoding restarts. For tokens over 0-1
    // and 1-2 that is vertex 0 with the filter on, and vertex 1 without it.
    if (selected++ == 0) {
      first_start = token->start_vertex;
      first_end = token->end_vertex;
    }
  }
  if (selected > 0) {
    // The filter changes which token edges exist: the tokens are decoded
    // again from the first selection.
    if (setting_.enable_least_initial_filter()) {
      DecodeFrom(first_start);
    } else {
      DecodeStatesFrom(first_end);
    }
  }
  return selected;
}

bool HmmEngine::UnselectTokens(const VertexRange& range) {
  const UserDictionaryReads reads(this);
  if (!initialized_) return false;
  const int last = token_decoder_->token_lattice().largest_vertex();
  const VertexRange r = {range.start == kLargestVertex ? last : range.start,
                         range.end == kLargestVertex ? last : range.end};
  // An empty range has nothing to unselect and counts as success without any decoding.
  if (r.start == r.end) return true;
  int vertex = 0;
  if (!selection_table_->Unselect(r, &vertex)) return false;
  if (setting_.enable_least_initial_filter()) {
    DecodeFrom(vertex);
  } else {
    DecodeStatesFrom(vertex);
  }
  return true;
}

// Takes back selected words over `range`. The states remain valid, so only the search and
// composition run again, from the vertex that Unselect reports.
bool HmmEngine::UnconvertSegments(const VertexRange& range) {
  const UserDictionaryReads reads(this);
  if (!initialized_) return false;
  const int last = state_decoder_->state_lattice().largest_vertex();
  const VertexRange r = {range.start == kLargestVertex ? last : range.start,
                         range.end == kLargestVertex ? last : range.end};
  if (r.start == r.end) return true;
  int vertex = 0;
  if (!selected_segments_->Unselect(r, &vertex)) return false;
  ViterbiAndCompositionFrom(vertex);
  return true;
}

VertexRange HmmEngine::GetConvertedSegmentsRange() {
  if (selected_segments_ == nullptr) return {0, 0};
  return {0, selected_segments_->GetSelectedRange().end};
}

void HmmEngine::Reset() {
  if (!initialized_) return;
  TruncateAll(0);
  batch_ = false;
}

void HmmEngine::EndBatchInput() {
  const UserDictionaryReads reads(this);
  // Has to be cleared before DecodeFrom, which returns at once while a batch is open.
  batch_ = false;
  DecodeFrom(first_changed_);
}

VertexRange HmmEngine::GetDecodingRange() { return {0, input_decoder_.largest_vertex()}; }

std::string HmmEngine::Cleaned(std::string text) const {
  if (setting_.flag_60() && setting_.flag_69()) CleanUpText("{", "}", &text);
  return text;
}

// Searches as if the candidate were selected, then takes the selection back. The paths found stay
// in the Viterbi decoder, so a following RefreshComposition shows them. Returns whether a path
// reaches the last vertex; false is also returned for path candidates and when no search is
// configured.
bool HmmEngine::TryTentativeSelection(const CandidateList::Candidate& candidate) {
  if (setting_.viterbi_num_best_paths() <= 0 || candidate.is_path() ||
      candidate.state == nullptr) {
    return false;
  }
  const int start = candidate.start_vertex();
  // The candidate must start where the real selection ends, or it could not be added to it.
  if (start != selected_segments_->GetSelectedRange().end) return false;
  int end = 0;
  if (!selected_segments_->SelectState(*candidate.state, &end)) return false;
  const int last = state_decoder_->state_lattice().largest_vertex();
  // For a candidate over 0-3 in an input of six vertices, vertex 3 is fed the candidate alone, and
  // 4 to 6 the words that start at 3 or later.
  int from = candidate.end_vertex();
  // With flag_60, candidates of these two types leave the search at their own end vertex as it
  // was, unless that vertex was still pending.
  if (setting_.flag_60() && (candidate.type == 4 || candidate.type == 6)) ++from;
  first_pending_viterbi_ = std::min(first_pending_viterbi_, from);
  RunViterbi(from, last);
  // Cuts away the tentative state, which ends after `start`, and keeps the selection that ended at
  // `start`.
  selected_segments_->Truncate(start + 1);
  return viterbi_.HasStates(last);
}

// Fills the list for `range`, which must start where the selection ends and end at a vertex where
// some state ends. After "cat" is selected from "catcar", the range has to start at 3. Also
// updates the composition to show a candidate.
bool HmmEngine::FillCandidateList(const VertexRange& range) {
  const UserDictionaryReads reads(this);
  if (!initialized_) return false;
  candidates_->Clear();
  // If decoding had nothing to do, the composition may still show a candidate highlighted earlier,
  // so it is set back to the plain result here.
  if (!BringStatesUpToDate()) RefreshComposition();
  const StateLattice& states = state_decoder_->state_lattice();
  const int last = states.largest_vertex();
  VertexRange r = {ResolveVertex(range.start), ResolveVertex(range.end)};
  // Without flag_50, a range past the decoded states fails; with it, the end is moved back to the
  // last vertex.
  if (!setting_.flag_50() && r.end > last) return false;
  r.end = std::min(r.end, last);
  if (r.start < 0 || r.start >= r.end || states.EdgeCount(r.end) == 0 ||
      r.start != selected_segments_->GetSelectedRange().end) {
    return false;
  }
  // Searches up to the end of the range. Vertices after it stay marked as pending for a later run.
  if (setting_.viterbi_num_best_paths() > 0) RunViterbi(first_pending_viterbi_, r.end);
  const bool filled = candidates_->Fill(r);
  // The texts and segments, which the list builds when first asked, are
  // read now, while no edit of a user dictionary can come between.
  for (int i = 0; i < candidates_->GetCandidateCount(); ++i) {
    candidates_->GetCandidateString(i);
    candidates_->GetCandidateSegments(i);
  }
  const int shown = setting_.enum_48() == proto::DecoderSetting::FIRST_CANDIDATE
                        ? 0
                        : candidates_->GetHighlighted();
  const CandidateList::Candidate* candidate = candidates_->GetCandidate(shown);
  if (candidate != nullptr) {
    // A candidate shorter than the range is completed by the search where that works, so that the
    // composition covers the remaining input too.
    if (candidate->end_vertex() < r.end && TryTentativeSelection(*candidate)) {
      RefreshComposition();
    } else {
      composition_->ShowCandidate(*candidate);
    }
  }
  return filled;
}

bool HmmEngine::FillTokenCandidateList(const VertexRange& range) {
  const UserDictionaryReads reads(this);
  if (!initialized_) return false;
  const int last = token_decoder_->token_lattice().largest_vertex();
  // The end is limited to the last token vertex. A start at or past that point leaves an empty
  // range, which fails below.
  VertexRange r = {ResolveVertex(range.start), std::min(ResolveVertex(range.end), last)};
  if (r.start < 0 || r.start >= r.end) return false;
  return token_candidates_->Fill(r);
}

int HmmEngine::GetTokenCandidateCount() {
  return token_candidates_ == nullptr ? 0 : token_candidates_->size();
}

std::string HmmEngine::GetTokenCandidateString(int index) {
  return token_candidates_ == nullptr ? std::string()
                                      : token_candidates_->GetCandidateString(index);
}

VertexRange HmmEngine::GetTokenCandidateRange(int index) {
  VertexRange range = {-1, -1};
  std::vector<TokenInfo> tokens;
  if (token_candidates_ == nullptr ||
      !token_candidates_->GetCandidateRange(index, &range, &tokens)) {
    // Returned afresh, since the failed call may already have written to `range`.
    return {-1, -1};
  }
  return range;
}

// Candidates.

int HmmEngine::GetCandidateCount() {
  return candidates_ == nullptr ? 0 : candidates_->GetCandidateCount();
}
int HmmEngine::GetHighlightedCandidate() {
  return candidates_ == nullptr ? -1 : candidates_->GetHighlighted();
}
std::string HmmEngine::GetCandidateString(int index) {
  // An index that names no candidate is caught here, before its text is asked for.
  if (candidates_ == nullptr || candidates_->GetCandidate(index) == nullptr) return std::string();
  return Cleaned(candidates_->GetCandidateString(index));
}
VertexRange HmmEngine::GetCandidateRange(int index) {
  return candidates_ == nullptr ? VertexRange{-1, -1} : candidates_->GetCandidateRange(index);
}
int HmmEngine::GetCandidateType(int index) {
  return candidates_ == nullptr ? 0 : candidates_->GetCandidateType(index);
}
bool HmmEngine::IsCandidateDuplicated(int index) {
  return candidates_ != nullptr && candidates_->IsCandidateDuplicated(index);
}
bool HmmEngine::IsCandidateStateFlagged(int index) {
  return candidates_ != nullptr && candidates_->IsCandidateStateFlagged(index);
}
int HmmEngine::GetCandidatePrimaryDataSource(int index) {
  return candidates_ == nullptr ? -1 : candidates_->GetCandidatePrimaryDataSource(index);
}
bool HmmEngine::IsCandidateFromSingleDataSource(int index) {
  return candidates_ != nullptr && candidates_->IsCandidateFromSingleDataSource(index);
}
int HmmEngine::GetCandidateListValue() {
  return candidates_ == nullptr ? 0 : candidates_->GetListValue();
}
float HmmEngine::GetCandidateScore(int index) {
  return candidates_ == nullptr ? 0.0f : candidates_->GetCandidateScore(index);
}
float HmmEngine::GetCandidateStateScore(int index) {
  return candidates_ == nullptr ? 0.0f : candidates_->GetCandidateStateScore(index);
}
float HmmEngine::GetCandidateDictionaryScore(int index) {
  return candidates_ == nullptr ? 0.0f : candidates_->GetCandidateDictionaryScore(index);
}
int HmmEngine::GetCandidateTokenCount(int index) {
  const std::vector<Token>* tokens =
      candidates_ == nullptr ? nullptr : candidates_->GetCandidateTokens(index);
  return tokens == nullptr ? 0 : static_cast<int>(tokens->size());
}
// The handle is the address of the token within the candidate's own list, so it holds until that
// list is rebuilt or cleared.
HmmEngine::TokenHandle HmmEngine::GetCandidateToken(int index, int token_index) {
  const std::vector<Token>* tokens =
      candidates_ == nullptr ? nullptr : candidates_->GetCandidateTokens(index);
  if (tokens == nullptr || token_index < 0 || token_index >= static_cast<int>(tokens->size())) {
    return nullptr;
  }
  return &(*tokens)[token_index];
}
int HmmEngine::GetCandidateSegmentCount(int index) {
  const std::vector<Segment>* segments =
      candidates_ == nullptr ? nullptr : candidates_->GetCandidateSegments(index);
  return segments == nullptr ? 0 : static_cast<int>(segments->size());
}
HmmEngine::SegmentHandle HmmEngine::GetCandidateSegment(int index, int segment_index) {
  const std::vector<Segment>* segments =
      candidates_ == nullptr ? nullptr : candidates_->GetCandidateSegments(index);
  if (segments == nullptr || segment_index < 0 ||
      segment_index >= static_cast<int>(segments->size())) {
    return nullptr;
  }
  return &(*segments)[segment_index];
}

// Handles: only addresses among the current results are read.

std::vector<const std::vector<Segment>*> HmmEngine::SegmentVectors() {
  std::vector<const std::vector<Segment>*> out;
  if (composition_ != nullptr) out.push_back(&composition_->segments());
  if (candidates_ != nullptr) {
    for (int i = 0; i < candidates_->GetCandidateCount(); ++i) {
      const Candidate& c = *candidates_->GetCandidate(i);
      if (c.segments != nullptr) out.push_back(c.segments.get());
    }
  }
  return out;
}

// Compares addresses and does not read through the handle, so a stale one that matches no current
// segment gives null. The search is linear in the number of segments.
const Segment* HmmEngine::FindSegment(SegmentHandle handle) {
  if (handle == nullptr) return nullptr;
  for (const std::vector<Segment>* segments : SegmentVectors()) {
    for (const Segment& segment : *segments) {
      if (&segment == handle) return &segment;
    }
  }
  return nullptr;
}

// Tokens live in two places, inside segments and in the candidates' own token lists, and handles
// are given out from both; so both are searched.
const Token* HmmEngine::FindToken(TokenHandle handle) {
  if (handle == nullptr) return nullptr;
  for (const std::vector<Segment>* segments : SegmentVectors()) {
    for (const Segment& segment : *segments) {
      for (const Token& token : segment.tokens) {
        if (&token == handle) return &token;
      }
    }
  }
  if (candidates_ != nullptr) {
    for (int i = 0; i < candidates_->GetCandidateCount(); ++i) {
      const Candidate& c = *candidates_->GetCandidate(i);
      if (c.tokens == nullptr) continue;
      for (const Token& token : *c.tokens) {
        if (&token == handle) return &token;
      }
    }
  }
  return nullptr;
}

// A unit handle is the address of a slot in a token's input_edges, not of the edge it points at.
// Tokens can share an edge, but their slots differ. The slot may hold null, so callers check the
// pointer as well as the result.
const InputEdge* const* HmmEngine::FindInputUnit(InputUnitHandle handle) {
  if (handle == nullptr) return nullptr;
  for (const std::vector<Segment>* segments : SegmentVectors()) {
    for (const Segment& segment : *segments) {
      for (const Token& token : segment.tokens) {
        for (const InputEdge* const& unit : token.input_edges) {
          if (&unit == handle) return &unit;
        }
      }
    }
  }
  if (candidates_ != nullptr) {
    for (int i = 0; i < candidates_->GetCandidateCount(); ++i) {
      const Candidate& c = *candidates_->GetCandidate(i);
      if (c.tokens == nullptr) continue;
      for (const Token& token : *c.tokens) {
        for (const InputEdge* const& unit : token.input_edges) {
          if (&unit == handle) return &unit;
        }
      }
    }
  }
  return nullptr;
}

// Segments.

int HmmEngine::GetSegmentCount() {
  // While decoding is behind the input, the segments would not match it, so none are reported.
  // GetSegment relies on this count for its range check.
  if (composition_ == nullptr || input_decoder_.largest_vertex() >= first_changed_) return 0;
  return composition_->GetSegmentCount();
}
HmmEngine::SegmentHandle HmmEngine::GetSegment(int index) {
  if (index < 0 || index >= GetSegmentCount()) return nullptr;
  return composition_->GetSegment(index);
}
bool HmmEngine::IsSegmentConverted(SegmentHandle handle) {
  const Segment* s = FindSegment(handle);
  return s != nullptr && s->converted;
}
bool HmmEngine::IsSegmentConvertible(SegmentHandle handle) {
  const Segment* s = FindSegment(handle);
  return s != nullptr && s->convertible;
}
bool HmmEngine::IsSegmentTargeted(SegmentHandle handle) {
  const Segment* s = FindSegment(handle);
  return s != nullptr && s->targeted;
}
// False just for a segment whose state is of type 4 or 6, where 4 is a completion: its word
// reaches beyond what was typed. Raw input and segments without a state or provider count as
// matched.
bool HmmEngine::IsSegmentTokenFullyMatched(SegmentHandle handle) {
  const Segment* s = FindSegment(handle);
  if (s == nullptr) return false;
  if (!s->convertible) return true;
  if (s->state == nullptr || s->state->provider == nullptr) return true;
  const int type = s->state->provider->GetStateType(*s->state);
  return type != 4 && type != 6;
}
VertexRange HmmEngine::GetSegmentRange(SegmentHandle handle) {
  const Segment* s = FindSegment(handle);
  return s == nullptr ? VertexRange{0, 0} : VertexRange{s->start_vertex, s->end_vertex};
}
std::string HmmEngine::GetSegmentConvertedString(SegmentHandle handle) {
  const Segment* s = FindSegment(handle);
  return s == nullptr ? std::string() : Cleaned(s->converted_string);
}
int HmmEngine::GetSegmentTokenCount(SegmentHandle handle) {
  const Segment* s = FindSegment(handle);
  return s == nullptr ? 0 : static_cast<int>(s->tokens.size());
}
HmmEngine::TokenHandle HmmEngine::GetSegmentToken(SegmentHandle handle, int index) {
  const Segment* s = FindSegment(handle);
  if (s == nullptr || index < 0 || index >= static_cast<int>(s->tokens.size())) return nullptr;
  return &s->tokens[index];
}

// Tokens.

namespace {
constexpr int kNormalizedInputType = 3;
}  // namespace

bool HmmEngine::IsTokenSelected(TokenHandle handle) {
  const Token* t = FindToken(handle);
  return t != nullptr && t->selectable;
}
VertexRange HmmEngine::GetTokenRange(TokenHandle handle) {
  const Token* t = FindToken(handle);
  return t == nullptr ? VertexRange{0, 0} : VertexRange{t->start_vertex, t->end_vertex};
}
// The first input unit speaks for the whole token; 0 is returned if there is none.
int HmmEngine::GetTokenInputType(TokenHandle handle) {
  const Token* t = FindToken(handle);
  if (t == nullptr || t->input_edges.empty() || t->input_edges[0] == nullptr) return 0;
  return t->input_edges[0]->input_type;
}
// Joins the strings of the token's input units in order, so units "c" and "a" give "ca". Tokens of
// the normalized input type show their dictionary text instead.
std::string HmmEngine::GetTokenString(TokenHandle handle) {
  const Token* t = FindToken(handle);
  if (t == nullptr) return std::string();
  if (GetTokenInputType(handle) == kNormalizedInputType) return GetTokenNormalizedString(handle);
  std::string out;
  for (const InputEdge* unit : t->input_edges) {
    if (unit != nullptr) out += unit->input_string;
  }
  return out;
}
std::string HmmEngine::GetTokenConfidentString(TokenHandle handle) {
  const Token* t = FindToken(handle);
  if (t == nullptr) return std::string();
  if (GetTokenInputType(handle) == kNormalizedInputType) return GetTokenNormalizedString(handle);
  std::string out;
  for (const InputEdge* unit : t->input_edges) {
    if (unit != nullptr) out += unit->confident_string;
  }
  return out;
}
bool HmmEngine::IsTokenConfident(TokenHandle handle) {
  const Token* t = FindToken(handle);
  return t != nullptr && t->all_input_best;
}
std::string HmmEngine::GetTokenNormalizedString(TokenHandle handle) {
  const Token* t = FindToken(handle);
  if (t == nullptr) return std::string();
  std::string text;
  if (!source_tokens_.GetTokenString(t->token, &text)) return std::string();
  // Such dictionaries keep tokens back to front; the text is turned by characters, as reversing
  // bytes would break multi-byte ones.
  if (source_tokens_.IsUsingReversedToken()) text = ReverseUtf8(text);
  return Cleaned(std::move(text));
}
// Reads the category from bits 28 to 30 of the token id: 0x30000005 gives 3. A token that did not
// come from a token edge gives -1. An unknown handle gives 0, which is also a possible category.
int HmmEngine::GetTokenCategory(TokenHandle handle) {
  const Token* t = FindToken(handle);
  if (t == nullptr) return 0;
  if (!t->from_token_edge) return -1;
  return static_cast<int>((static_cast<uint32_t>(t->token.id) >> 28) & 7);
}
int HmmEngine::GetTokenLanguage(TokenHandle handle) {
  const Token* t = FindToken(handle);
  return t == nullptr ? 0 : t->token.language;
}
int HmmEngine::GetTokenInputUnitCount(TokenHandle handle) {
  const Token* t = FindToken(handle);
  return t == nullptr ? 0 : static_cast<int>(t->input_edges.size());
}
HmmEngine::InputUnitHandle HmmEngine::GetTokenInputUnit(TokenHandle handle, int index) {
  const Token* t = FindToken(handle);
  if (t == nullptr || index < 0 || index >= static_cast<int>(t->input_edges.size())) {
    return nullptr;
  }
  return &t->input_edges[index];
}

// Input units.

VertexRange HmmEngine::GetInputUnitRange(InputUnitHandle handle) {
  const InputEdge* const* unit = FindInputUnit(handle);
  if (unit == nullptr || *unit == nullptr) return {0, 0};
  return {(*unit)->start_vertex, (*unit)->end_vertex};
}
std::string HmmEngine::GetInputUnitString(InputUnitHandle handle) {
  const InputEdge* const* unit = FindInputUnit(handle);
  return unit == nullptr || *unit == nullptr ? std::string() : (*unit)->input_string;
}
std::string HmmEngine::GetInputUnitConfidentString(InputUnitHandle handle) {
  const InputEdge* const* unit = FindInputUnit(handle);
  return unit == nullptr || *unit == nullptr ? std::string() : (*unit)->confident_string;
}
bool HmmEngine::IsInputUnitConfident(InputUnitHandle handle) {
  const InputEdge* const* unit = FindInputUnit(handle);
  return unit != nullptr && *unit != nullptr && (*unit)->confident;
}
// Unlike the other yes-or-no queries on handles, this one answers true for an unknown handle: what
// cannot be found has no text.
bool HmmEngine::IsInputUnitEmpty(InputUnitHandle handle) {
  const InputEdge* const* unit = FindInputUnit(handle);
  return unit == nullptr || *unit == nullptr || (*unit)->input_string.empty();
}

bool HmmEngine::FillPredictionCandidateList() {
  const UserDictionaryReads reads(this);
  // The predictions work on shared decoding results, so owed states are decoded first. Without a
  // pipeline there are none, and the update runs on its own.
  if (initialized_) BringStatesUpToDate();
  return predictions_.Update();
}

std::string HmmEngine::GetPredictionCandidateString(int index) {
  const std::string* text = predictions_.text(index);
  return text == nullptr ? std::string() : Cleaned(*text);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
