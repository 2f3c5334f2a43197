/*
 * Decode drives everything here: it opens a word walk on the prediction model, finds the range of
 * the unfinished word, collects prefixes of it, and looks each one up. The resulting words are
 * ranked and cut to the configured count, then written as states to the state lattice and as edges
 * to the recorders that are set. Token runs go into the path store shared through the context, so
 * a prefix builds its run only when a surviving completion asks for it. The walk lives for one
 * Decode call, and the completions point into the prefix list of that same call.
 */
#include "quorra/engine/hmm/internal/decoder/auto_completion_state_decoder.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_manager.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "quorra/engine/hmm/lib/lattice/scored_vertex_edge.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kBrace[] = "}";

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so a two-byte "é" counts as
// 1.
int CodePointCount(const std::string& text) {
  int count = 0;
  for (unsigned char c : text) {
    if ((c & 0xc0) != 0x80) ++count;
  }
  return count;
}

bool EndsWithBrace(const std::string& value) { return !value.empty() && value.back() == kBrace[0]; }

// Appends the stored run of `state` (last edge first); false when it is out
// of the store.
bool AppendRun(const StateDecoderContext* c, const DecodingState& state,
               std::vector<int16_t>* entries) {
  // The store is indexed by end vertex; the packed path then gives an offset and a length within
  // that vertex's list.
  const int end = state.end_vertex;
  if (c->path_store == nullptr || end < 0 || end >= static_cast<int>(c->path_store->size())) {
    return false;
  }
  const std::vector<int16_t>& run = (*c->path_store)[end];
  const size_t offset = StatePathOffset(state.path);
  const size_t length = static_cast<size_t>(StatePathLength(state.path));
  // An offset of 3 with a length of 2 needs a list of at least 5 entries. Nothing is appended on
  // failure.
  if (offset + length > run.size()) return false;
  entries->insert(entries->end(), run.begin() + offset, run.begin() + offset + length);
  return true;
}

}  // namespace

// Several completions can share one prefix, so the result is kept and the run is stored only once.
bool AutoCompletionStateDecoder::ViterbiPrefix::GetPath(const StateDecoderContext* c,
                                                        const std::set<uint32_t>& braces, int last,
                                                        uint32_t* path) {
  if (!built_) {
    // Set before the work starts, so a failure is remembered as well and is not tried again for
    // the next completion.
    built_ = true;
    std::vector<int16_t> entries;
    const DecodingState& final_state = states_.back();
    bool ok = true;
    if (final_state.end_vertex < last) {
      // The word ends one vertex early, before the closing brace: the run
      // starts with the brace edge, which must chain onto the word.
      std::vector<int16_t> own;
      // This copy only serves to find the word's last edge; the loop over states_ below appends
      // the run itself.
      ok = AppendRun(c, final_state, &own) && !own.empty();
      int found = -1;
      if (ok) {
        const auto word_edges = c->token_lattice->Edges(final_state.end_vertex);
        const int first = own.front();
        ok = first >= 0 && first < word_edges.size();
        if (ok) {
          // braces_ mixes tokens found on the source and the target side. Matching the category
          // picks a brace of the same kind as the word's last token.
          const int category = TokenCategory(word_edges[first].token.id);
          const auto edges = c->token_lattice->Edges(last);
          for (int k = 0; k < edges.size(); ++k) {
            if (braces.count(edges[k].token.id) != 0 &&
                TokenCategory(edges[k].token.id) == category) {
              found = k;
              break;
            }
          }
          ok = found >= 0 && edges[found].start_vertex == final_state.end_vertex;
        }
      }
      if (ok) entries.push_back(static_cast<int16_t>(found));
    }
    // Runs hold their last edge first, so the states are walked backwards too. For "h" then "e"
    // and a brace, the order is brace, e, h.
    for (auto it = states_.rbegin(); ok && it != states_.rend(); ++it)
      ok = AppendRun(c, *it, &entries);
    // Stored under `last`, the end vertex of the completion state, because AppendRun looks a path
    // up by its state's end vertex.
    ok_ = ok && AppendStatePath(c->path_store, last, entries, &path_);
  }
  *path = path_;
  return ok_;
}

// The settings have general names: bfs_limit is read here as the minimum prefix length in code
// points, and int_4 as the cap on prefixes.
AutoCompletionStateDecoder::AutoCompletionStateDecoder(const StateDecoderContext* context,
                                                       const proto::SubStateDecoderSetting& setting)
    : StateDecoderBase(context),
      min_prefix_length_(setting.bfs_limit()),
      max_prefixes_(setting.int_4()),
      length_weight_(setting.float_17()),
      prefix_penalty_(setting.prefix_penalty()) {}

AutoCompletionStateDecoder::~AutoCompletionStateDecoder() { ReleaseIterator(); }

// May be called repeatedly: the pointer is cleared after release, so the destructor, Decode and a
// model change can all use it.
void AutoCompletionStateDecoder::ReleaseIterator() {
  if (iterator_ != nullptr) iterator_->Release();
  iterator_ = nullptr;
}

void AutoCompletionStateDecoder::SetGenerationModel(GenerationModelInterface* /*model*/) {
  ReleaseIterator();
}

void AutoCompletionStateDecoder::SetTokenDictionaryManager(TokenDictionaryManager* manager) {
  LoadBraceTokens(manager);
}

void AutoCompletionStateDecoder::LoadBraceTokens(TokenDictionaryInterface* dictionary) {
  // Cleared first, so a null dictionary or one without an iterator leaves no brace tokens.
  braces_.clear();
  if (dictionary == nullptr) return;
  TokenDictionaryIterator* cursor = dictionary->CreateIterator();
  if (cursor == nullptr) return;
  for (int side = 0; side < 2; ++side) {
    const bool extended = side == 0 ? cursor->ExtendSource(kAnyCategory, kUnknownLanguage, kBrace)
                                    : cursor->ExtendTarget(kAnyCategory, kUnknownLanguage, kBrace);
    // Pop below undoes a successful extension, so a side that could not be extended skips it.
    if (!extended) continue;
    cursor->Seek();
    for (; !cursor->IsEnd(); cursor->Next()) {
      TokenInfo token;
      if (cursor->GetToken(&token)) braces_.insert(token.id);
    }
    cursor->Pop();
  }
  cursor->Release();
}

// States carry only an entry id; the text is looked up in the context's current prediction model,
// and without one there is no value.
bool AutoCompletionStateDecoder::GetValue(const DecodingState& state, std::string* value) const {
  GenerationModelInterface* model = context()->prediction_model;
  return model != nullptr && model->GetValue(state.entry_id, value);
}

bool AutoCompletionStateDecoder::GetFingerprint(const DecodingState& state,
                                                uint16_t* fingerprint) const {
  GenerationModelInterface* model = context()->prediction_model;
  return model != nullptr && model->GetFingerprint(state.entry_id, fingerprint);
}

bool AutoCompletionStateDecoder::PrefixRange(int last, int* s, int* e) const {
  const StateDecoderContext* c = context();
  int start = 0;
  // The word starts after the nearest code point token, judged by the first edge at each vertex,
  // or at 0 if there is none. A code point at vertex 1 with last = 3 gives the range (1, 3); one
  // at `last` itself leaves the range empty.
  for (int d = last; d >= 1; --d) {
    const auto edges = c->token_lattice->Edges(d);
    if (!edges.empty() && IsCodepointToken(edges[0].token.id)) {
      start = d;
      break;
    }
  }
  // Without a state at the last vertex nothing closes the word early: the
  // range runs to the last vertex.
  int end = last;
  const auto states = c->state_lattice->Edges(last);
  if (!states.empty()) {
    std::string value;
    const DecodingState& first = states[0];
    // A first state whose text cannot be read shortens the range just as a closing brace does.
    if (first.provider == nullptr || !first.provider->GetValue(first, &value) ||
        EndsWithBrace(value)) {
      end = last - 1;
    }
  }
  *s = start;
  *e = end;
  return start < end;
}

void AutoCompletionStateDecoder::CollectPrefixes(int s, int e, int last,
                                                 std::vector<std::unique_ptr<Prefix>>* prefixes) {
  const StateDecoderContext* c = context();
  const auto states = c->state_lattice->Edges(last);
  for (int i = 0; i < states.size(); ++i) {
    const DecodingState& state = states[i];
    // Only the first state of type 7 is considered; if its text cannot be read, the search stops
    // without trying another.
    if (state.provider == nullptr || state.provider->GetStateType(state) != 7) continue;
    std::string value;
    if (!state.provider->GetValue(state, &value)) break;
    if (EndsWithBrace(value)) value.pop_back();
    // Goes in first, so its words are recorded before those of the Viterbi prefixes. The minimum
    // length is not applied to it.
    prefixes->emplace_back(new ConfidentPrefix(std::move(value), state));
    break;
  }
  if (static_cast<int>(prefixes->size()) >= max_prefixes_ || c->viterbi_decoder == nullptr) return;

  std::vector<ScoredStatePath> paths;
  c->viterbi_decoder->ResetAndGetBestPaths(e, &paths);
  std::unordered_map<std::string, ViterbiPrefix*> taken;
  for (const ScoredStatePath& path : paths) {
    if (static_cast<int>(prefixes->size()) >= max_prefixes_) break;
    std::vector<DecodingState> run;
    std::string text;
    float score = 0.0f;
    bool readable = true;
    for (const DecodingState* state : path.states) {
      // States that end at or before the range start belong to text before this word.
      if (state == nullptr || state->end_vertex <= s) continue;
      std::string value;
      if (state->provider == nullptr || !state->provider->GetValue(*state, &value)) {
        readable = false;
        break;
      }
      text += value;
      // Sums the scores of the kept states only; the score of the whole path is passed on
      // separately.
      score += state->score;
      run.push_back(*state);
    }
    // An empty text would complete every word of the model.
    if (!readable || run.empty() || text.empty() || CodePointCount(text) < min_prefix_length_) {
      continue;
    }
    // Two paths may split the same text differently. They become one prefix with the first path's
    // states and the higher score. The confident prefix is not in this map, so its text may occur
    // a second time.
    auto it = taken.find(text);
    if (it != taken.end()) {
      it->second->set_score(std::max(it->second->score(), score));
      continue;
    }
    ViterbiPrefix* prefix = new ViterbiPrefix(text, score, path.score, std::move(run));
    prefixes->emplace_back(prefix);
    // The map's raw pointer stays good while `prefixes` grows, because the vector moves only the
    // owning pointers. The text was copied into the prefix before being moved here.
    taken.emplace(std::move(text), prefix);
  }
}

void AutoCompletionStateDecoder::Complete(Prefix* prefix, std::vector<Completion>* completions,
                                          std::unordered_map<std::string, size_t>* by_value) {
  iterator_->Reset();
  const std::string& text = prefix->text();
  // Fails when the walk cannot follow the prefix, which then contributes nothing.
  if (!iterator_->Extend(text.data(), static_cast<int>(text.size()))) return;
  for (; !iterator_->IsEnd(); iterator_->Next()) {
    WordInfo word;
    std::string value;
    if (!iterator_->GetWordInfo(&word) || !iterator_->GetValue(&value)) continue;
    // An empty value has no length to weigh the prefix against.
    if (value.empty() || value.size() == text.size() || (word.flags & 1) != 0) continue;
    const float ratio = static_cast<float>(text.size()) / static_cast<float>(value.size());
    // The larger the untyped share, the lower the score. "he" against "hello" with weight 4.6
    // gives (0.4 - 1) * 4.6 = -2.76, before the prefix's score and the fixed penalty are added.
    const float score = prefix_penalty_ + (ratio - 1.0f) * length_weight_ + prefix->score();
    const float total = word.dictionary_score + score;
    auto it = by_value->find(value);
    if (it != by_value->end()) {
      Completion& met = (*completions)[it->second];
      // Only the total rises; the prefix and score stay those of the first meeting, so total may
      // differ from score plus dictionary score.
      met.total = std::max(met.total, total);
      continue;
    }
    // Indices are stored rather than pointers because completions may reallocate. The value is
    // copied here before the next line moves it away.
    by_value->emplace(value, completions->size());
    completions->push_back(Completion{prefix, word, std::move(value), score, total});
  }
}

void AutoCompletionStateDecoder::Decode(int from, int* first_changed) {
  *first_changed = 0x7fff;
  const StateDecoderContext* c = context();
  GenerationModelInterface* model = c->prediction_model;
  const int count = c->int_31;
  // A count of 0 turns completion off and a negative one means no limit. These returns leave
  // first_changed at 0x7fff.
  if (count == 0 || max_prefixes_ <= 0 || model == nullptr) return;
  ReleaseIterator();
  iterator_ = model->CreateWordIterator(true);
  if (iterator_ == nullptr) return;
  // The walk is not kept between decodes: the model may change meanwhile.
  struct Release {
    AutoCompletionStateDecoder* self;
    // Runs on each return below, so no path out of Decode leaves a walk open.
    ~Release() { self->ReleaseIterator(); }
  } release{this};

  const int vertices = c->token_lattice->vertex_count();
  // `last` indexes both lattices, so they must have the same number of vertices.
  if (vertices != c->state_lattice->vertex_count()) return;
  const int last = vertices - 1;
  if (last < from || last < 1) return;
  int s = 0;
  int e = 0;
  if (!PrefixRange(last, &s, &e)) return;

  // Owns the prefixes that the completions point to, so it must outlive the loop that writes the
  // states.
  std::vector<std::unique_ptr<Prefix>> prefixes;
  CollectPrefixes(s, e, last, &prefixes);
  std::vector<Completion> completions;
  std::unordered_map<std::string, size_t> by_value;
  for (const auto& prefix : prefixes) Complete(prefix.get(), &completions, &by_value);

  // A NaN total (from a NaN setting) ranks last instead of breaking the sort.
  std::stable_sort(completions.begin(), completions.end(),
                   [](const Completion& a, const Completion& b) {
                     // The sort is stable, so completions that compare equal keep the order in
                     // which they were found.
                     return lib::lattice::ScoredEdgeComparator::ScoreBetter(a.total, b.total);
                   });
  // Cut before any path is built, so dropped words add nothing to the path store. A completion
  // that fails below is not replaced by the next best.
  if (count >= 0 && static_cast<size_t>(count) < completions.size()) completions.resize(count);

  for (const Completion& completion : completions) {
    uint32_t path = 0;
    const int start = completion.prefix->start();
    if (start < 0 || start >= last) continue;
    if (!completion.prefix->GetPath(c, braces_, last, &path)) continue;
    const WordInfo& word = completion.word;
    DecodingState state;
    state.entry_id = word.entry_id;
    state.provider = this;
    state.word_id = word.word_id;
    state.second_id = word.second_id;
    if (word.single_source) state.flags |= DecodingState::kSingleSource;
    if (word.type2_relative_score != kUnsetWordScore) state.flags |= DecodingState::kHasUserScore;
    if (word.starts_at_boundary) state.flags |= DecodingState::kStartsAtBoundary;
    if ((word.flags & 4) != 0) state.flags |= DecodingState::kWordFlag2;
    // Bit 1 of the word's flags goes here and bit 2 to kWordFlag2 above; a word with flags 6 sets
    // both. Bit 0 was filtered out in Complete.
    state.second_flags = (word.flags & 2) != 0 ? 1 : 0;
    state.start_vertex = static_cast<int16_t>(start);
    state.end_vertex = static_cast<int16_t>(last);
    state.path = path;
    state.score = completion.score;
    state.dictionary_score = word.dictionary_score;
    const float best =
        c->from_start_recorder != nullptr ? c->from_start_recorder->GetBestScore(start) : 0.0f;
    // The best score up to the word's start plus the total, which already includes the dictionary
    // score; state.score leaves that part out.
    state.estimate = best + completion.total;
    state.extra_score = 0.0f;
    c->state_lattice->AddEdge(state);
    ScoredVertexEdge edge;
    edge.start_vertex = state.start_vertex;
    edge.end_vertex = state.end_vertex;
    // The recorders' edges also carry the word penalty, which the state's estimate does not
    // include.
    edge.score = completion.total + c->word_penalty;
    if (c->from_start_recorder != nullptr) c->from_start_recorder->AddEdge(edge);
    if (c->state_to_end_recorder != nullptr) c->state_to_end_recorder->AddEdge(edge);
  }
  *first_changed = last;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
