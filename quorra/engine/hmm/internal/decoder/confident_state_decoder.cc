/*
 * Makes one state per vertex out of the token edges typed with certainty. DecodeAt filters the
 * edges, extends a chain of literal choices kept per vertex, feeds the same edges to the
 * dictionary walk, and hands the best word, or failing that the literal chain, to Place. Both the
 * chain and the walk build on earlier vertices, so after a new model decoding starts at vertex 0
 * or 1 and goes upward. The value and fingerprint lookups go back through the per-vertex records,
 * which is why re-decoding takes care to preserve them.
 */
#include "quorra/engine/hmm/internal/decoder/confident_state_decoder.h"

#include <algorithm>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/decoder/bfs_dictionary_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "quorra/engine/hmm/lib/lattice/scored_vertex_edge.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// The search starts below `vertex`, so a separator at the vertex itself does not empty the word
// that ends there. With a value of 2 at vertex 3, vertex 5 gets 3 while vertex 3 gets 0, or an
// earlier separator.
int LastWordStart(const SeparatorManager* separators, int vertex) {
  if (separators == nullptr) return 0;
  for (int v = vertex - 1; v > 0; --v) {
    if (separators->Get(v) >= 2) return v;
  }
  return 0;
}

// An empty list admits every language.
bool Listed(const google::protobuf::RepeatedField<int32_t>& languages, int language) {
  return languages.empty() ||
         std::find(languages.begin(), languages.end(), language) != languages.end();
}

// The token edges of a stored run ending at `end`, in input order; false
// when the run does not chain through the lattice.
bool RunEdges(const StateDecoderContext* c, int end, uint32_t path,
              std::vector<const TokenEdge*>* out) {
  // A run is stored from its end backward, and each index picks from the edge list of the vertex
  // reached so far. For edges 0-1 and 1-2, each the first of its list, the run at vertex 2 is {0,
  // 0}: it reads edge 0 of vertex 2, moves to vertex 1 and reads edge 0 there. The reversal at the
  // end restores input order.
  out->clear();
  if (c->path_store == nullptr || end < 0 || end >= static_cast<int>(c->path_store->size())) {
    return false;
  }
  const std::vector<int16_t>& run = (*c->path_store)[end];
  const size_t offset = StatePathOffset(path);
  const int length = StatePathLength(path);
  if (offset + static_cast<size_t>(length) > run.size()) return false;
  int vertex = end;
  for (int i = 0; i < length; ++i) {
    const auto edges = c->token_lattice->Edges(vertex);
    const int index = run[offset + i];
    // The lattice may hold other edges than when the run was stored, so each index is checked
    // against the current list.
    if (index < 0 || index >= edges.size()) return false;
    out->push_back(&edges[index]);
    vertex = edges[index].start_vertex;
  }
  std::reverse(out->begin(), out->end());
  return true;
}

}  // namespace

ConfidentStateDecoder::ConfidentStateDecoder(const StateDecoderContext* context,
                                             const proto::SubStateDecoderSetting& setting)
    : StateDecoderBase(context), setting_(setting) {}

ConfidentStateDecoder::~ConfidentStateDecoder() { ReleaseIterators(); }

// The decoder owns both iterators and gives them back through Release; clearing the pointers keeps
// a second call from releasing them twice.
void ConfidentStateDecoder::ReleaseIterators() {
  if (iterator_ != nullptr) iterator_->Release();
  iterator_ = nullptr;
  if (token_iterator_ != nullptr) token_iterator_->Release();
  token_iterator_ = nullptr;
}

void ConfidentStateDecoder::SetGenerationModel(GenerationModelInterface* model) {
  // The walks read the old model's dictionaries: they go first.
  ReleaseIterators();
  model_ = model;
  // Set for a null model too. Until a decode at vertex 0 or 1 clears it, DecodeAt refuses later
  // vertices.
  model_reset_ = true;
  unknown_kind_ = false;
  if (model_ == nullptr) return;
  token_iterator_ = model_->CreateTokenIterator(0);
  const int kind = setting_.bfs_iterator_kind();
  if (kind != 0 && kind != 1) {
    LOG(ERROR) << "Unknown iterator type : " << kind;
    unknown_kind_ = true;
    return;
  }
  iterator_ = CreateStateBFSIterator(model_, setting_);
}

// Nothing is made here: this decoder works vertex by vertex through DecodeVertex.
void ConfidentStateDecoder::Decode(int /*from*/, int* first_changed) { *first_changed = 0x7fff; }

// Skipped vertices get default records, whose chosen edge of -1 means no literal chain reaches
// them. The reference holds until the records are resized.
ConfidentStateDecoder::VertexInfo& ConfidentStateDecoder::At(int vertex) {
  if (static_cast<int>(vertices_.size()) <= vertex) vertices_.resize(vertex + 1);
  return vertices_[vertex];
}

const ConfidentStateDecoder::VertexInfo* ConfidentStateDecoder::Find(int vertex) const {
  if (vertex < 0 || vertex >= static_cast<int>(vertices_.size())) return nullptr;
  return &vertices_[vertex];
}

// Vertex 0 is kept, so confident_vertices_ always has a back element. Dropping from 2 turns {0, 1,
// 2, 5} into {0, 1}. Records and dictionary walk are cut at the same vertex so that they stay in
// step.
void ConfidentStateDecoder::DropFrom(int vertex) {
  if (vertex < 1) vertex = 1;
  if (setting_.resume_at_confident_end()) {
    while (confident_vertices_.size() > 1 && confident_vertices_.back() >= vertex) {
      confident_vertices_.pop_back();
    }
  }
  if (static_cast<int>(vertices_.size()) > vertex) vertices_.resize(vertex);
  if (iterator_ != nullptr) iterator_->Truncate(vertex);
}

void ConfidentStateDecoder::Truncate(int vertex) {
  if (vertex < 1) vertex = 1;
  DropFrom(vertex);
  if (!setting_.resume_at_confident_end()) return;
  // Each decode drops what follows its vertex: the records are read from a
  // copy.
  const std::vector<VertexInfo> kept = vertices_;
  // With {0} as the confident vertices, Truncate(3) decodes 1 and 2 again. Decoding 1 drops the
  // record of 2, which is then taken from the copy.
  for (int v = confident_vertices_.back() + 1; v < vertex; ++v) {
    DecodeAt(v, true, v < static_cast<int>(kept.size()) ? &kept[v] : nullptr);
  }
}

bool ConfidentStateDecoder::IsOneTokenWord(const TokenEdge& edge) const {
  if (token_iterator_ == nullptr) return false;
  const std::string& text = edge.token.text;
  // A successful Extend is undone by Pop, which brings the shared iterator back to its root for
  // the next caller; after a failed one there is nothing to pop.
  if (!token_iterator_->Extend(TokenCategory(edge.token.id), text.data(),
                               static_cast<int>(text.size()))) {
    return false;
  }
  const bool found = !token_iterator_->IsEnd();
  token_iterator_->Pop();
  return found;
}

bool ConfidentStateDecoder::OneTokenValue(const TokenEdge& edge, std::string* value) const {
  if (token_iterator_ == nullptr) return false;
  const std::string& text = edge.token.text;
  if (!token_iterator_->Extend(TokenCategory(edge.token.id), text.data(),
                               static_cast<int>(text.size()))) {
    return false;
  }
  // The value is read before Pop, while the iterator still stands on the token.
  const bool found = !token_iterator_->IsEnd() && token_iterator_->GetValue(value);
  token_iterator_->Pop();
  return found;
}

// Spells the state from its stored path, either with the token texts ("ab") or with the one-token
// words they stand for ("AB"). The text is gathered in a local string, so a token without a value
// leaves *value as it was.
bool ConfidentStateDecoder::LiteralValue(const DecodingState& state, std::string* value) const {
  std::vector<const TokenEdge*> edges;
  if (!RunEdges(context(), state.end_vertex, state.path, &edges)) return false;
  std::string text;
  for (const TokenEdge* edge : edges) {
    if (setting_.literal_by_tokens()) {
      text += edge->token.text;
      continue;
    }
    std::string word;
    if (!OneTokenValue(*edge, &word)) return false;
    text += word;
  }
  *value = std::move(text);
  return true;
}

// The low 14 bits tell a literal, which needs no vertex record. A word is found only while the
// record at its end vertex carries the same entry id, so a copy of a state that has since been
// replaced yields false.
bool ConfidentStateDecoder::GetValue(const DecodingState& state, std::string* value) const {
  if ((state.entry_id & 0x3fff) == kLiteralIndex) return LiteralValue(state, value);
  const VertexInfo* info = Find(state.end_vertex);
  if (model_ == nullptr || info == nullptr || !info->has_word || info->state_id != state.entry_id) {
    return false;
  }
  return model_->GetValue(info->word_entry, value);
}

// Literal states have no fingerprint: their record has has_word unset, and the check below returns
// false.
bool ConfidentStateDecoder::GetFingerprint(const DecodingState& state,
                                           uint16_t* fingerprint) const {
  const VertexInfo* info = Find(state.end_vertex);
  if (model_ == nullptr || info == nullptr || !info->has_word || info->state_id != state.entry_id) {
    return false;
  }
  return model_->GetFingerprint(info->word_entry, fingerprint);
}

int ConfidentStateDecoder::GetDictionaryIndex(const DecodingState& state) const {
  const int index = static_cast<int>(state.entry_id & 0x3fff);
  return index == kLiteralIndex ? -1 : index;
}

// Starting from serial + 1 keeps the id away from 0, which stands for no state in the records. The
// first id for dictionary 0 is 1 << 14 = 16384; a literal made next gets 2 << 14 | 16383 = 49151.
// The serial rises on each call, so the same word decoded twice gets two ids.
uint64_t ConfidentStateDecoder::NextEntryId(int index) {
  const uint64_t id = (serial_ + 1) << 14 | static_cast<uint64_t>(index & 0x3fff);
  ++serial_;
  return id;
}

void ConfidentStateDecoder::DecodeAt(int v, bool incremental, const VertexInfo* kept) {
  if (v < 0 || v > lib::lattice::kMaxVertex) return;
  // An incremental decode that replaces nothing leaves the state at v, and
  // what its lookups need, as they were.
  const VertexInfo* old = kept != nullptr ? kept : Find(v);
  // Copied before DropFrom, because `old` may point into the records that it cuts off.
  const VertexInfo previous = old != nullptr ? *old : VertexInfo();
  DropFrom(v);
  // A later vertex would build on earlier ones that the new model has not seen. The flag stays set
  // on this path, so the decoder keeps refusing until it is given vertex 0 or 1.
  if (model_reset_ && v > 1) {
    LOG(WARNING) << "Must decode from start vertex if generation model is "
                 << "reset, " << v;
    return;
  }
  model_reset_ = false;
  // No input ends at vertex 0; decoding it just clears the old records and the reset flag.
  if (v == 0 || model_ == nullptr || unknown_kind_) return;

  const StateDecoderContext* c = context();
  const int s0 = LastWordStart(c->separators, v);
  const bool resume = setting_.resume_at_confident_end();
  const int last_confident = confident_vertices_.back();
  const bool use_dictionary = setting_.use_dictionary() && iterator_ != nullptr;
  const auto edges = c->token_lattice->Edges(v);
  VertexInfo here;
  for (int k = 0; k < edges.size(); ++k) {
    const TokenEdge& edge = edges[k];
    const int start = edge.start_vertex;
    // One uncertain input is enough to exclude an edge, and path markers carry no typed text.
    if ((edge.flags & TokenEdge::kAllBest) == 0 || (edge.token.id & kPathMarkerBit) != 0) continue;
    if (!Listed(setting_.languages(), edge.token.language)) continue;
    if (c->selection_table != nullptr && !c->selection_table->IsAcceptable(edge)) continue;
    // An edge that starts before the last separator would run across a word boundary.
    if (start < s0) continue;
    // While re-decoding, edges may not reach back over the last confident vertex.
    if (resume && incremental && start < last_confident) continue;

    if (setting_.literal_fallback() && (setting_.literal_by_tokens() || IsOneTokenWord(edge))) {
      const VertexInfo* from = Find(start);
      // A literal edge has to continue a chain: it starts at 0 or at a vertex that has a choice of
      // its own.
      if (start == 0 || (from != nullptr && from->chosen_edge >= 0)) {
        const float score =
            edge.score + (start == 0 || from == nullptr ? 0.0f : from->chosen_score);
        const int marks = (start == 0 || from == nullptr ? 0 : from->marks) +
                          ((edge.source_token.id & kInitialTokenBit) != 0 ? 1 : 0);
        // Fewer initial marks win before score is looked at: 0 marks at -9 beats 1 mark at -2.
        // With equal marks the higher score wins, and a full tie keeps the earlier edge.
        if (here.chosen_edge < 0 || marks < here.marks ||
            (marks == here.marks && score > here.chosen_score)) {
          here.chosen_edge = k;
          here.chosen_score = score;
          here.marks = marks;
        }
      }
    }
    if (use_dictionary) {
      BFSInputEdge input;
      input.start = static_cast<uint32_t>(start);
      input.end = static_cast<uint32_t>(v);
      input.score = edge.score;
      input.text = edge.token.text.data();
      input.text_length = static_cast<int32_t>(edge.token.text.size());
      input.weight = 0;
      // The edge's index in the list of v, the same numbering the literal path below stores.
      input.tag = k;
      // Words may begin only at the last separator; edges that start later can just continue one.
      input.may_start = start == s0;
      input.may_continue = true;
      input.extendable = true;
      const int category = setting_.bfs_iterator_kind() == 1 ? -1 : TokenCategory(edge.token.id);
      iterator_->AddEdge(category, input);
    }
  }
  // Stored before any state is made, since the literal walk below begins with the record of v. The
  // choice is kept even when a word wins, so that later vertices can chain through it.
  At(v) = here;

  DecodingState state;
  state.provider = this;
  state.start_vertex = static_cast<int16_t>(s0);
  state.end_vertex = static_cast<int16_t>(v);
  bool made = false;
  uint64_t word_entry = 0;

  if (use_dictionary) {
    iterator_->Seek(v);
    bool have_match = false;
    uint64_t match = 0;
    bool path_ok = false;
    TokenPathInfo path;
    bool found = false;
    float best_total = 0.0f;
    WordInfo best_word;
    TokenPathInfo best_path;
    for (; !iterator_->IsEnd(); iterator_->Next()) {
      WordInfo word;
      if (!iterator_->GetWordInfo(&word)) {
        LOG(ERROR) << "Can't get the entry data.";
        continue;
      }
      // Words with the same second entry id share a token path, so it is read once for a run of
      // them. A failed read rules out the whole run, not just its first word.
      if (!have_match || word.second_entry_id != match) {
        have_match = true;
        match = word.second_entry_id;
        path_ok =
            ReadTokenPathInfo(iterator_, match, *c->token_lattice, c->selection_table, v, &path);
        if (!path_ok) LOG(ERROR) << "Update token path info fail.";
      }
      if (!path_ok || path.start != s0) continue;
      // A base of -0.25, a path of -3 and a dictionary score of -3 give -6.25. The strict
      // comparison keeps the first of equal totals.
      const float total = word.base_score + path.score + word.dictionary_score;
      if (!found || total > best_total) {
        found = true;
        best_total = total;
        best_word = word;
        best_path = path;
      }
    }
    uint32_t stored = 0;
    // If the path can't be stored no word is made, and the literal below still gets its turn.
    if (found && AppendStatePath(c->path_store, v, best_path.entries, &stored)) {
      word_entry = best_word.entry_id;
      state.entry_id = NextEntryId(model_->GetDictionaryIndexOfEntry(best_word.entry_id));
      // The state's score leaves the dictionary part out: -6.25 - (-3) = -3.25. The estimate keeps
      // the full total.
      state.score = best_total - best_word.dictionary_score;
      state.dictionary_score = best_word.dictionary_score;
      state.estimate = best_total;
      state.flags = WordStateFlags(best_word, best_path);
      state.second_flags = WordStateSecondFlags(best_word, best_path) | kStateCleanPath;
      state.word_id = best_word.word_id;
      state.second_id = best_word.second_id;
      state.path = stored;
      made = true;
    }
  }

  if (!made && setting_.literal_fallback() && here.chosen_edge >= 0) {
    std::vector<int16_t> entries;
    std::vector<int> passed{v};
    bool code_points = true;
    bool chained = true;
    // Follows the chosen edges back to the word start. For edges 0-1 and 1-2 with s0 = 0, `passed`
    // grows to {2, 1, 0}.
    for (int u = v; u > s0;) {
      const VertexInfo* info = Find(u);
      const auto list = c->token_lattice->Edges(u);
      if (info == nullptr || info->chosen_edge < 0 || info->chosen_edge >= list.size()) {
        chained = false;
        break;
      }
      const TokenEdge& edge = list[info->chosen_edge];
      entries.push_back(static_cast<int16_t>(info->chosen_edge));
      code_points &= (edge.token.id & kCodepointTokenBit) != 0;
      u = edge.start_vertex;
      // An earlier vertex's choice may reach over s0, as when it was made before the separator
      // there; such a chain can't form a state that starts at s0.
      if (u < s0) {
        chained = false;
        break;
      }
      passed.push_back(u);
    }
    uint32_t stored = 0;
    if (chained && AppendStatePath(c->path_store, v, entries, &stored)) {
      if (resume) {
        // Read in reverse, `passed` rises, and vertices not above the last confident one are
        // skipped, so the deque stays strictly rising: {0} with {2, 1, 0} becomes {0, 1, 2}. Word
        // states add nothing here, so truncation decodes their vertices again.
        for (auto it = passed.rbegin(); it != passed.rend(); ++it) {
          if (*it > confident_vertices_.back()) confident_vertices_.push_back(*it);
        }
      }
      state.entry_id = NextEntryId(kLiteralIndex);
      state.flags = DecodingState::kExact;
      if (code_points || setting_.literal_exact()) state.flags |= DecodingState::kWordFlag2Clear;
      state.second_flags = 3;
      state.score = here.chosen_score;
      state.dictionary_score = kLiteralDictionaryScore;
      state.estimate = here.chosen_score + kLiteralDictionaryScore;
      state.path = stored;
      made = true;
    }
  }
  VertexInfo& info = At(v);
  if (made && Place(state, incremental)) {
    info.state_id = state.entry_id;
    info.word_entry = word_entry;
    info.has_word = (state.entry_id & 0x3fff) != static_cast<uint64_t>(kLiteralIndex);
  } else if (incremental) {
    // Nothing was placed, so the state already at v, if there is one, stays. Its id and word entry
    // are carried over to keep it readable, while the literal choice is the new one.
    info.state_id = previous.state_id;
    info.word_entry = previous.word_entry;
    info.has_word = previous.has_word;
  }
}

bool ConfidentStateDecoder::Place(const DecodingState& state, bool incremental) {
  const StateDecoderContext* c = context();
  const int v = state.end_vertex;
  if (!incremental) {
    c->state_lattice->AddEdge(state);
    ScoredVertexEdge edge;
    edge.start_vertex = state.start_vertex;
    edge.end_vertex = state.end_vertex;
    // The recorders get the same fixed score for words and literals. Replacing a state in place
    // keeps its vertices too, so that branch has no recorder edge to update.
    edge.score = kLiteralDictionaryScore;
    if (c->from_start_recorder != nullptr) c->from_start_recorder->AddEdge(edge);
    if (c->state_to_end_recorder != nullptr) c->state_to_end_recorder->AddEdge(edge);
    return true;
  }
  const auto states = c->state_lattice->Edges(v);
  for (int i = 0; i < states.size(); ++i) {
    if (states[i].provider != this) continue;
    // The vertices fix the state's place in the lattice; only the rest moves.
    if (states[i].start_vertex != state.start_vertex) return false;
    DecodingState* kept = c->state_lattice->MutableEdge(v, i);
    DecodingState replaced = state;
    // The old score is kept through the overwrite, which leaves the score change to SetEdgeScore
    // alone.
    replaced.score = kept->score;
    *kept = replaced;
    c->state_lattice->SetEdgeScore(v, i, state.score);
    return true;
  }
  // No state of this decoder ends at v. A re-decode replaces but does not add, so the caller keeps
  // the previous record.
  return false;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
