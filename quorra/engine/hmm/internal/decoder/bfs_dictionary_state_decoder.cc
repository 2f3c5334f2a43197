/*
 * Finds the words ending at each vertex by feeding token edges to a model iterator and turning the
 * matches it reports into lattice states. DecodeVertex drives this: it truncates the walk at the
 * vertex, adds the token edges that end there, then seeks to the vertex and drains the matches.
 * Vertices have to be decoded in ascending order, because a word's start is checked against the
 * states and best scores left by earlier vertices. SetGenerationModel must come first, as it
 * creates the iterator. States name the decoder as their provider, so later value and fingerprint
 * lookups come back here and try the iterator before the model.
 */
#include "quorra/engine/hmm/internal/decoder/bfs_dictionary_state_decoder.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "quorra/engine/hmm/lib/lattice/scored_vertex_edge.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// int_31 * 2 in float, saturated: a huge setting must not wrap negative
// (which would mean "keep every completion").
int CompletionLimit(int32_t int_31) {
  // Above 2^24 a float drops low bits, so the doubled limit is approximate there: 16777217 becomes
  // 33554432. Small settings are exact, 5 giving 10.
  const float doubled = static_cast<float>(int_31) * 2.0f;
  // The bound is 2^31 because INT_MAX has no exact float. 1 << 30 doubles to exactly 2147483648,
  // which would not fit the cast below.
  if (doubled >= 2147483648.0f) return INT_MAX;
  if (doubled <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(doubled);
}

// An empty list means no restriction, so each language passes.
bool Listed(const google::protobuf::RepeatedField<int32_t>& languages, int language) {
  return languages.empty() ||
         std::find(languages.begin(), languages.end(), language) != languages.end();
}

// The largest vertex below `vertex` whose separator kind is at least 2.
int LastWordStart(const SeparatorManager* separators, int vertex) {
  if (separators == nullptr) return 0;
  // The scan starts below the vertex, so a separator at the vertex itself does not count. With
  // kind 2 at 1 and 3, vertex 3 yields 1 and vertex 4 yields 3.
  for (int v = vertex - 1; v > 0; --v) {
    if (separators->Get(v) >= 2) return v;
  }
  return 0;
}

// Completions (never confident) ranked as the state decoder ranks states:
// by estimate, a NaN last.
struct CompletionBetter {
  // std::stable_sort needs a strict weak order, which a plain float comparison loses once a NaN
  // turns up.
  bool operator()(const DecodingState& a, const DecodingState& b) const {
    return lib::lattice::ScoredEdgeComparator::ScoreBetter(a.estimate, b.estimate);
  }
};

// Either recorder may be absent. What goes into the from-start recorder here is read back by
// EmitStates at later vertices as the best score up to a word's start.
void ReportEdge(const StateDecoderContext* context, int start, int end, float score) {
  ScoredVertexEdge edge;
  edge.start_vertex = static_cast<int16_t>(start);
  edge.end_vertex = static_cast<int16_t>(end);
  edge.score = score;
  if (context->from_start_recorder != nullptr) context->from_start_recorder->AddEdge(edge);
  if (context->state_to_end_recorder != nullptr) context->state_to_end_recorder->AddEdge(edge);
}

}  // namespace

// Follows the path backwards from `end`: each pair holds an end vertex and the tag that FeedTokens
// gave the edge, its index among the lattice edges ending there. For "a" (0-1) and "b" (1-2), the
// pairs (2, 0) and (1, 0) lead from 2 through 1 to start 0.
bool ReadTokenPathInfo(GenerationModelInterface::BFSIterator* iterator, uint64_t match_id,
                       const TokenLattice& lattice, TokenSelectionTable* selections, int end,
                       TokenPathInfo* info) {
  std::vector<std::pair<uint32_t, int32_t>> path;
  bool chained = iterator->GetPath(match_id, &path) && !path.empty();
  // Filled apart from `info`, so a failed read leaves the caller's data as it was, and a
  // successful one replaces leftovers of the previous match, `pruned` included.
  TokenPathInfo read;
  int vertex = end;
  for (size_t i = 0; chained && i < path.size(); ++i) {
    const auto edges = lattice.Edges(vertex);
    const int tag = path[i].second;
    // Each pair must continue at the vertex where the previous edge started, and the tag must be
    // in range before it is used as an index.
    if (static_cast<int>(path[i].first) != vertex || tag < 0 || tag >= edges.size()) {
      chained = false;
      break;
    }
    const TokenEdge& edge = edges[tag];
    read.entries.push_back(static_cast<int16_t>(tag));
    read.marked |= (edge.source_token.id & kInitialTokenBit) != 0;
    read.corrected |= (edge.flags & TokenEdge::kCorrected) != 0;
    // Edges with kAllBest skip the selection check. One rejected edge marks the whole path, but
    // reading goes on because the start and entries are still needed.
    if ((edge.flags & TokenEdge::kAllBest) == 0 && selections != nullptr &&
        !selections->IsAcceptable(edge)) {
      read.rejected = true;
    }
    read.path_length += edge.input_path_length;
    read.edit_count += edge.correction_count;
    vertex = edge.start_vertex;
  }
  if (!chained) {
    LOG(ERROR) << "Can't get the reversed lattice edge path";
    return false;
  }
  read.start = vertex;
  if (!iterator->GetScore(match_id, &read.score)) {
    LOG(ERROR) << "Can't get weight of new reversed lattice edge path";
    return false;
  }
  *info = std::move(read);
  return true;
}

GenerationModelInterface::BFSIterator* CreateStateBFSIterator(
    GenerationModelInterface* model, const proto::SubStateDecoderSetting& setting) {
  DictionaryInterface::BFSIteratorOptions options;
  options.pass_empty_edges = true;
  options.pass_repeated_edges = false;
  // The minimum weight matters in mode 1 only, matching FeedTokens, which leaves the weights at 0
  // in other modes.
  options.min_weight = setting.bfs_mode() == 1 ? setting.bfs_limit() : 0;
  options.type = setting.bfs_mode();
  switch (setting.bfs_iterator_kind()) {
    case 0:
      return model->CreateBFSKeyIterator(options);
    case 1:
      return model->CreateBFSValueIterator(options);
    default:
      return nullptr;
  }
}

// Exactly one of kWordFlag2 and kWordFlag2Clear is set, both read from bit 4 of the word's flags.
// kExact is what GetStateType later uses to tell whole words from completions.
uint8_t WordStateFlags(const WordInfo& word, const TokenPathInfo& path) {
  uint8_t flags = 0;
  if (word.single_source) flags |= DecodingState::kSingleSource;
  if (word.type2_relative_score != kUnsetWordScore) flags |= DecodingState::kHasUserScore;
  if ((word.flags & 4) == 0) flags |= DecodingState::kWordFlag2Clear;
  if (word.exact) flags |= DecodingState::kExact;
  if (word.starts_at_boundary) flags |= DecodingState::kStartsAtBoundary;
  if (path.corrected) flags |= DecodingState::kHasSecondFlagEdge;
  if ((word.flags & 4) != 0) flags |= DecodingState::kWordFlag2;
  return flags;
}

uint8_t WordStateSecondFlags(const WordInfo& word, const TokenPathInfo& path) {
  uint8_t flags = 0;
  if ((word.flags & 2) != 0) flags |= kStateWordFlag1;
  if (!path.rejected) flags |= kStateCleanPath;
  if (path.marked) flags |= kStateMarkedToken;
  return flags;
}

// The completion limit and the separator rule are taken from the context once, here; changing
// those context fields later does not affect this decoder. A present flag_18 overrides the context
// even when it is false.
BFSDictionaryStateDecoder::BFSDictionaryStateDecoder(const StateDecoderContext* context,
                                                     const proto::SubStateDecoderSetting& setting)
    : StateDecoderBase(context),
      setting_(setting),
      completion_limit_(CompletionLimit(context->int_31)),
      words_start_at_separators_(setting.has_flag_18() ? setting.flag_18()
                                                       : context->words_start_at_separators) {
  if (setting_.prefix_ratio() != 0.0f) {
    if (context->flag_12) {
      prefix_arbiter_.reset(new LazyDecodingPrefixArbiter(
          context->token_lattice, setting_.prefix_ratio(), context->flag_60));
    } else {
      prefix_arbiter_.reset(
          new NormalDecodingPrefixArbiter(context->token_lattice, setting_.prefix_ratio()));
    }
  }
  if (setting_.has_pruner_name()) {
    if (setting_.pruner_name() == LatinPathBasedStatePruner::kName) {
      path_pruner_.reset(new LatinPathBasedStatePruner);
    } else {
      // An unknown name is not fatal: the decoder goes on without a path pruner.
      LOG(ERROR) << "Invalid path based pruning arbiter name: " << setting_.pruner_name();
    }
  }
}

// Runs before the members are destroyed, so the prefix arbiter lent to the walk is still alive
// when the walk is released.
BFSDictionaryStateDecoder::~BFSDictionaryStateDecoder() { ReleaseIterator(); }

void BFSDictionaryStateDecoder::ReleaseIterator() {
  // The walk owns, and frees, the pruners it was handed.
  if (iterator_ != nullptr) iterator_->Release();
  iterator_ = nullptr;
}

void BFSDictionaryStateDecoder::SetGenerationModel(GenerationModelInterface* model) {
  // The walk reads the old model's dictionaries: it goes before the model
  // changes them.
  ReleaseIterator();
  model_ = model;
  if (model_ == nullptr) return;
  // May be null for an unknown iterator kind; the decoder then stays idle, as DecodeVertex returns
  // early.
  iterator_ = CreateStateBFSIterator(model_, setting_);
  if (iterator_ == nullptr) return;
  iterator_->SetPrunerFactory(this);
  // The walk gets a bare pointer while the decoder keeps ownership, so the arbiter has to outlive
  // the walk.
  if (prefix_arbiter_ != nullptr) iterator_->SetPrefixArbiter(prefix_arbiter_.get());
}

BFSPrunerInterface* BFSDictionaryStateDecoder::CreatePruner() {
  if (context()->token_path_beam_width == 0.0f) return nullptr;
  // A new object for each call, because the walk frees what it receives; a shared pruner would be
  // freed twice.
  return new BFSPathPruner(context()->token_path_beam_width);
}

bool BFSDictionaryStateDecoder::GetValue(const DecodingState& state, std::string* value) const {
  if (model_ == nullptr || value == nullptr) return false;
  // The walk that made the state has most values at hand.
  if ((iterator_ == nullptr || !iterator_->GetKnownValue(state.entry_id, value)) &&
      !model_->GetValue(state.entry_id, value)) {
    return false;
  }
  for (const std::string& removed : setting_.removed_substrings()) {
    // An empty string is found at every position and erasing it removes nothing, so the loop below
    // would never end.
    if (removed.empty()) continue;
    // The search resumes at the same index because the erase moved the following text there.
    // Removing "%" from "a%b|%" erases index 1, then index 3, and leaves "ab|".
    for (size_t at = value->find(removed); at != std::string::npos; at = value->find(removed, at)) {
      value->erase(at, removed.size());
    }
  }
  return true;
}

// Reports the fingerprint of the entry itself; the substrings that GetValue strips play no part.
bool BFSDictionaryStateDecoder::GetFingerprint(const DecodingState& state,
                                               uint16_t* fingerprint) const {
  if (model_ == nullptr) return false;
  return (iterator_ != nullptr && iterator_->GetKnownFingerprint(state.entry_id, fingerprint)) ||
         model_->GetFingerprint(state.entry_id, fingerprint);
}

int BFSDictionaryStateDecoder::GetDictionaryIndex(const DecodingState& state) const {
  return model_ == nullptr ? -1 : model_->GetDictionaryIndexOfEntry(state.entry_id);
}

int BFSDictionaryStateDecoder::GetStateType(const DecodingState& state) const {
  return (state.flags & DecodingState::kExact) != 0 ? 2 : DecodingState::kCompletionType;
}

// The work is done in DecodeVertex, so nothing is decoded here and the output is the same for any
// start.
void BFSDictionaryStateDecoder::Decode(int /*from*/, int* first_changed) {
  *first_changed = 0x7fff;
}

void BFSDictionaryStateDecoder::Truncate(int vertex) {
  if (vertex < 0) vertex = 0;
  if (iterator_ != nullptr) iterator_->Truncate(vertex);
}

void BFSDictionaryStateDecoder::DecodeVertex(int vertex) {
  // The range check also protects the narrowing of vertices to 16 bits when states are built.
  if (iterator_ == nullptr || vertex < 0 || vertex > lib::lattice::kMaxVertex) return;
  Truncate(vertex);
  FeedTokens(vertex);
  EmitStates(vertex);
}

// Offers the token edges ending at `a` to the walk, dropping those that the setting, the language
// list or the selection table rules out.
void BFSDictionaryStateDecoder::FeedTokens(int a) {
  const StateDecoderContext* c = context();
  const auto edges = c->token_lattice->Edges(a);
  for (int k = 0; k < edges.size(); ++k) {
    const TokenEdge& edge = edges[k];
    // A token that differs from its source is fed only if the setting allows it or the edge has
    // kAllBest.
    if (!setting_.feed_changed_tokens() && (edge.flags & TokenEdge::kAllBest) == 0 &&
        edge.token.id != edge.source_token.id) {
      continue;
    }
    if (!Listed(setting_.languages(), edge.token.language)) continue;
    if (c->selection_table != nullptr && !c->selection_table->IsAcceptable(edge)) continue;

    BFSInputEdge input;
    input.start = static_cast<uint32_t>(edge.start_vertex);
    input.end = static_cast<uint32_t>(a);
    input.score = edge.score;
    // Points into the lattice's own token text rather than at a copy, hence the separate length.
    input.text = edge.token.text.data();
    input.text_length = static_cast<int32_t>(edge.token.text.size());
    input.weight = 0;
    if (setting_.bfs_mode() == 1) {
      // What one token adds to the walk's weight. A token "ab" made from three input edges weighs
      // 3 with source 1, 2 with source 2 and 1 otherwise.
      switch (setting_.bfs_count_source()) {
        case 1:
          input.weight = edge.input_path_length;
          break;
        case 2:
          input.weight = input.text_length;
          break;
        default:
          input.weight = 1;
          break;
      }
    }
    // The index counts skipped edges too, since ReadTokenPathInfo uses it on the lattice's full
    // edge list.
    input.tag = k;
    const int start = edge.start_vertex;
    // Past vertex 0 a word may begin only where states already lead, which is why earlier vertices
    // must have been decoded.
    input.may_start = start == 0 || c->state_lattice->IsReachable(0, start);
    // This stops only words that begin here. With kind 0 at vertex 1 and the separator rule on,
    // "b" alone cannot start at 1, while "ab" from 0 may still pass through.
    if (start != 0 && c->separators != nullptr && c->separators->Get(start) < 2 &&
        (words_start_at_separators_ ||
         (c->flag_43 && !c->flag_56 && (edge.token.id & kCodepointTokenBit) != 0))) {
      input.may_start = false;
    }
    input.may_continue = (edge.token.id & kPathMarkerBit) == 0;
    input.extendable = input.may_continue;
    const int category = setting_.bfs_iterator_kind() == 1 ? -1 : TokenCategory(edge.token.id);
    iterator_->AddEdge(category, input);
  }
}

void BFSDictionaryStateDecoder::EmitStates(int a) {
  const StateDecoderContext* c = context();
  iterator_->Seek(a);
  // Held-back completions; only the best `completion_limit_` are kept. A
  // plain list, as the limit comes from the setting and may be huge.
  std::vector<DecodingState> pending;
  // A word may not span a separator of kind 2 or more. With one at vertex 1 and `a` at 2, "ab"
  // from 0 is dropped and "b" from 1 stays.
  const int s0 = LastWordStart(c->separators, a);

  bool have_match = false;
  uint64_t match = 0;
  bool path_ok = false;
  TokenPathInfo path;
  uint32_t stored_path = 0;
  float best = 0.0f;
  for (; !iterator_->IsEnd(); iterator_->Next()) {
    WordInfo word;
    if (!iterator_->GetWordInfo(&word)) {
      LOG(ERROR) << "Can't get the entry data.";
      continue;
    }
    // Words of one match share its token path, so the path is read and stored once per run of
    // equal ids. `have_match` is needed because 0 may be a real id.
    if (!have_match || word.second_entry_id != match) {
      have_match = true;
      match = word.second_entry_id;
      path_ok =
          ReadTokenPathInfo(iterator_, match, *c->token_lattice, c->selection_table, a, &path);
      if (!path_ok) {
        LOG(ERROR) << "Update token path info fail.";
      } else {
        // Set after the read, which overwrites the whole of `path`.
        path.pruned =
            path_pruner_ != nullptr && path_pruner_->ShouldPrune(path.path_length, path.edit_count);
        // A run that the state's path field cannot name makes no state.
        path_ok = AppendStatePath(c->path_store, a, path.entries, &stored_path);
        best = c->from_start_recorder != nullptr ? c->from_start_recorder->GetBestScore(path.start)
                                                 : 0.0f;
      }
    }
    if (!path_ok || path.pruned || path.start < s0) continue;
    // Without flag_43, a word flagged starts_at_boundary needs vertex 0 or a separator of kind 2
    // or more at its start; having no separators counts as having none there.
    if (!c->flag_43 && word.starts_at_boundary && path.start != 0 &&
        (c->separators == nullptr || c->separators->Get(path.start) <= 1)) {
      continue;
    }
    float d = word.base_score + path.score;
    const bool restricted = (word.flags & 1) != 0;
    if (!word.exact) {
      // Restricted words are not offered as completions, and the check below also demands a path
      // without corrected or rejected edges.
      if (restricted) continue;
      d += setting_.prefix_penalty();
    }
    if (restricted && (path.corrected || path.rejected)) continue;
    // Added once per word, however many marked tokens the path holds.
    if (path.marked) d += c->float_21;

    DecodingState state;
    state.entry_id = word.entry_id;
    // The state refers back to this decoder for its value, so the decoder must live as long as its
    // states are used.
    state.provider = this;
    state.flags = WordStateFlags(word, path);
    state.second_flags = WordStateSecondFlags(word, path);
    state.word_id = word.word_id;
    state.second_id = word.second_id;
    state.path = stored_path;
    state.start_vertex = static_cast<int16_t>(path.start);
    state.end_vertex = static_cast<int16_t>(a);
    state.score = d;
    state.dictionary_score = word.dictionary_score;
    // `score` leaves out the dictionary score and word penalty, which count only here and in the
    // reported edge. With best 0, path -2, dictionary -2 and penalty -0.5 the estimate is -4.5.
    state.estimate = best + d + word.dictionary_score + c->word_penalty;
    // A negative limit adds completions at once in walk order, zero drops them, and a positive one
    // holds them back for ranking.
    if (word.exact || completion_limit_ < 0) {
      c->state_lattice->AddEdge(state);
    } else {
      if (completion_limit_ > 0) pending.push_back(state);
    }
    ReportEdge(c, path.start, a, d + word.dictionary_score + c->word_penalty);
  }
  std::stable_sort(pending.begin(), pending.end(), CompletionBetter());
  // A negative limit turns into a huge size_t, but `pending` is then empty and nothing is resized.
  if (pending.size() > static_cast<size_t>(completion_limit_)) pending.resize(completion_limit_);
  for (const DecodingState& state : pending) c->state_lattice->AddEdge(state);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
