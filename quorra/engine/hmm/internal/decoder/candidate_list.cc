/*
 * Collects the candidates for a vertex range of the state lattice, merges those with equal text,
 * then orders, trims and rearranges them. Fill runs the whole sequence: paths first, then single
 * states, both through Add, then sorting, limits, reordering and emoji. Candidates point at path
 * holders kept in holders_ and at states inside the lattice, so a filled list must not be used
 * after the lattice changes. The fingerprint buckets hold indices into the list and serve only
 * while candidates are being added. Texts, tokens and segments are built on first request and
 * cached in the candidate.
 */
#include "quorra/engine/hmm/internal/decoder/candidate_list.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/lib/lattice/lattice.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/hmm/public/dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using States = std::vector<const DecodingState*>;

// The score of a path candidate whose holder has no elements.
constexpr float kNoScore = -10000.0f;
// The lowest finite float, so any larger score passes a comparison with it.
constexpr float kLowestThreshold = -3.4028235e38f;
// Second candidates with a weaker dictionary score are never highlighted.
constexpr double kHighlightDictionaryScore = -9.337361557593976;
// Completions typed this short are not pushed behind a confident word.
constexpr int kShortTypedLength = 5;

// Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx): the bytes 0xC3 0xA9
// count as one. Malformed text is not detected.
int CodepointCount(const std::string& text) {
  int count = 0;
  for (const unsigned char c : text) count += (c & 0xc0) != 0x80;
  return count;
}

// Higher first; NaN below everything.
bool ScoreHigher(float a, float b) { return lib::lattice::ScoredEdgeComparator::ScoreBetter(a, b); }

// Extras of 1 and 3 give 2; the early return for an empty list avoids a division by zero.
float MeanExtra(const States& states) {
  if (states.empty()) return 0.0f;
  float sum = 0.0f;
  for (const DecodingState* state : states) sum += state->extra_score;
  return sum / static_cast<float>(states.size());
}

bool HasFlaggedState(const States& states) {
  for (const DecodingState* state : states) {
    if ((state->flags & DecodingState::kHasSecondFlagEdge) != 0) return true;
  }
  return false;
}

// Flags a candidate takes from a state of its own.
uint8_t FlagsOfSingleState(const DecodingState& state) {
  uint8_t flags = 0;
  if ((state.flags & DecodingState::kHasSecondFlagEdge) != 0) flags |= CandidateList::kStateFlagged;
  if ((state.flags & DecodingState::kStartsAtBoundary) != 0) flags |= CandidateList::kUnitMark;
  if ((state.flags & DecodingState::kWordFlag2) != 0) flags |= CandidateList::kEmoji;
  if ((state.second_flags & 1) != 0) flags |= CandidateList::kWantsEmoji;
  return flags;
}

// The items passed over keep their order: moving index 2 of [a, b, c, d] gives [c, a, b, d].
template <typename Container>
void MoveToFront(Container* items, int index) {
  std::rotate(items->begin(), items->begin() + index, items->begin() + index + 1);
}

}  // namespace

TwiddlerModelInterface* TwiddlerModelFromHolder(const RefCountedDataModel* holder,
                                                const std::string& data_id) {
  // Missing data is passed over silently; a model that is present but of another type gets logged.
  if (holder == nullptr || holder->model() == nullptr) return nullptr;
  TwiddlerModelInterface* model = holder->model_as<TwiddlerModelInterface>();
  if (model == nullptr) {
    LOG(ERROR) << "The model of data " << data_id << " is not a twiddler model; none is used.";
  }
  return model;
}

// Makes the same distinction as TwiddlerModelFromHolder: null without a log line when there is no
// model, null with one when the model has another type.
DictionaryInterface* EmojiDictionaryFromHolder(const RefCountedDataModel* holder,
                                               const std::string& data_id) {
  if (holder == nullptr || holder->model() == nullptr) return nullptr;
  DictionaryInterface* dictionary = holder->model_as<DictionaryInterface>();
  if (dictionary == nullptr) {
    LOG(ERROR) << "The model of data " << data_id
               << " is not a dictionary; no emoji are looked up.";
  }
  return dictionary;
}

// path_score becomes the best score over all elements, but elements[0] stays the first one added
// even when a later one scores higher. FirstStates, start_vertex and end_vertex read elements[0],
// so merging never changes a candidate's text or range.
void CandidateList::PathHolder::Add(States states, float score) {
  if (elements.empty() || ScoreHigher(score, path_score)) path_score = score;
  elements.push_back(std::move(states));
}

// Wraps a single state in a one-item list, so that callers can walk paths and states alike.
States CandidateList::Candidate::FirstStates() const {
  if (path != nullptr) return path->elements.empty() ? States() : path->elements[0];
  return state == nullptr ? States() : States{state};
}

// A candidate without states reports 0, which is also a real vertex number.
int CandidateList::Candidate::end_vertex() const {
  if (path != nullptr) {
    if (path->elements.empty() || path->elements[0].empty()) return 0;
    return path->elements[0].back()->end_vertex;
  }
  return state == nullptr ? 0 : state->end_vertex;
}

int CandidateList::Candidate::start_vertex() const {
  if (path != nullptr) {
    if (path->elements.empty() || path->elements[0].empty()) return 0;
    return path->elements[0].front()->start_vertex;
  }
  return state == nullptr ? 0 : state->start_vertex;
}

// The collaborators are kept as plain pointers, and the code below copes with null ones: no
// lattice makes Fill fail, no viterbi means no path candidates, no filter rules out earlier
// starts, no token builder leaves the tokens empty, and no segment builder leaves the segments
// empty.
CandidateList::CandidateList(const StateLattice* state_lattice,
                             LatticeBestPathToEndRecorder* to_end,
                             StateCompatibleFilterInterface* filter, StateViterbiDecoder* viterbi,
                             TokenBuilder* token_builder, const SegmentBuilder* segments)
    : state_lattice_(state_lattice),
      to_end_(to_end),
      filter_(filter),
      viterbi_(viterbi),
      token_builder_(token_builder),
      segment_builder_(segments) {}

void CandidateList::SetSetting(const proto::DecoderSetting& setting) {
  // The options are overwritten in place, not reset first, so a value behind a has_ check below
  // survives from an earlier call when the new setting lacks the field.
  Options& o = options_;
  o.mark_duplicates = setting.flag_25();
  o.allow_earlier_start = setting.flag_26();
  o.any_end = setting.flag_32();
  o.end_one_early = setting.flag_60();
  o.ranked_merge = setting.flag_34();
  o.tie_option_1 = setting.flag_29();
  o.tie_option_2 = setting.flag_64();
  o.non_completion_bonus = setting.flag_46();
  o.confident_bonus = setting.flag_68();
  o.confident_only = setting.flag_70();
  o.compatibility_check = setting.flag_33();
  // Zero counts as unset and becomes the lowest threshold, which any larger score passes.
  o.compatibility_threshold = setting.float_45() == 0.0f ? kLowestThreshold : setting.float_45();
  o.path_limit = setting.int_30();
  o.compatible_path_limit = setting.int_61();
  o.max_count = setting.max_candidate_count();
  o.state_limit = setting.int_27();
  o.completion_limit = setting.int_31();
  o.first_threshold = setting.float_52();
  o.promote_by_score = setting.flag_66();
  o.highlight_mode = setting.enum_49();
  if (setting.has_flag_63()) o.emoji_copies = setting.flag_63();
  o.single_source_paths = setting.flag_57();
  if (setting.has_suggestion()) {
    o.sorted_head = setting.suggestion().int_1();
    o.dictionary_limit = setting.suggestion().int_2();
    o.marked_dictionary_limit = setting.suggestion().int_3();
  }
}

// Candidates point into holders_, so the two are emptied together. Options, source limits and
// separator rules stay for the next fill.
void CandidateList::Clear() {
  candidates_.clear();
  ClearFingerprints();
  holders_.clear();
  range_ = VertexRange();
  highlighted_ = 0;
}

// Setting source 3 on an empty table makes four entries, with sources 0 to 2 unlimited. Negative
// sources are ignored.
void CandidateList::SetLimitForSource(int source, int32_t limit) {
  if (source < 0) return;
  if (static_cast<int>(source_limits_.size()) <= source)
    source_limits_.resize(source + 1, kNoLimit);
  source_limits_[source] = limit;
}

void CandidateList::AddSeparatorRule(int language, const std::string& separator) {
  separator_rules_[language] = separator;
}

bool CandidateList::Fill(const VertexRange& range) {
  // Cleared before the range is checked, so a failed Fill leaves an empty list and not the
  // previous one.
  Clear();
  const int s = range.start;
  const int e = range.end;
  fill_value_ = 0;
  // A valid range has 0 <= start < end < vertex_count; with 3 vertices the end can be at most 2.
  if (state_lattice_ == nullptr || s < 0 || s >= e || e >= state_lattice_->vertex_count()) {
    return false;
  }
  // Set before Collect, because ranking and coverage both read range_.
  range_ = range;
  fill_value_ = Collect(s, e) ? 1 : 0;
  return fill_value_ != 0;
}

// The order of the steps matters. Paths go in before single states so that Add can recognise a
// state that a path already covers. The limits drop candidates from the back, so they need the
// sorted list. Emoji are placed last, so the copies made there are not counted against any limit.
bool CandidateList::Collect(int s, int e) {
  AddPathCandidates(s, e);
  // Only path candidates exist at this point, so those are what the reranker sees. The typed
  // string is taken from the first candidate's tokens alone.
  if (twiddler_ != nullptr && !candidates_.empty()) {
    for (Candidate& candidate : candidates_) Text(&candidate);
    std::string typed;
    for (const Token& token : *Tokens(&candidates_[0])) {
      for (const InputEdge* edge : token.input_edges) {
        if (edge != nullptr) typed += edge->confident_string;
      }
    }
    twiddler_->Rerank(typed, this);
  }
  AddStateCandidates(s, e);
  Order();
  ApplyPathLimits();
  ApplyLimits();
  Reorder();
  PassEmoji();
  return !candidates_.empty();
}

bool CandidateList::StartsInRange(const DecodingState& state, int s) const {
  if (state.start_vertex == s) return true;
  // An earlier start needs both the option and the filter's consent; without a filter only an
  // exact start counts.
  return options_.allow_earlier_start && state.start_vertex < s && filter_ != nullptr &&
         filter_->IsCompatible(state);
}

int CandidateList::StateType(const DecodingState& state) const {
  // States without a provider get type 2, the same type that the dictionary limits in ApplyLimits
  // test for.
  return state.provider == nullptr ? 2 : state.provider->GetStateType(state);
}

std::string CandidateList::StateValue(const DecodingState& state) const {
  std::string value;
  // Clearing drops whatever a failed GetValue may have left in the string.
  if (state.provider == nullptr || !state.provider->GetValue(state, &value)) value.clear();
  return value;
}

// Derives type, score and flags from all elements of the holder. The completion type and
// kStateFlagged need every element to agree, while one single-state element that starts at a
// boundary is enough for kUnitMark.
CandidateList::Candidate CandidateList::MakePathCandidate(PathHolder* holder, bool from_secondary) {
  Candidate candidate;
  candidate.path = holder;
  candidate.score = kNoScore;
  candidate.shortest_element = kNoLimit;
  bool all_completions = true;
  bool all_flagged = true;
  for (const States& element : holder->elements) {
    candidate.shortest_element =
        std::min(candidate.shortest_element, static_cast<int32_t>(element.size()));
    // The last state of an element decides whether the element is a completion.
    if (element.empty() || StateType(*element.back()) != DecodingState::kCompletionType) {
      all_completions = false;
    }
    if (!HasFlaggedState(element)) all_flagged = false;
    if (element.size() == 1 && (element[0]->flags & DecodingState::kStartsAtBoundary) != 0) {
      candidate.flags |= kUnitMark;
    }
  }
  if (!holder->elements.empty()) {
    // A path score of -4 with extras 1 and 3 on the first element gives -4 + 2 = -2.
    candidate.score = holder->path_score + MeanExtra(holder->elements[0]);
    const States& first = holder->elements[0];
    // Only the emoji bits are taken from the first element; the other two flags were settled over
    // all elements above.
    if (first.size() == 1)
      candidate.flags |= FlagsOfSingleState(*first[0]) & (kEmoji | kWantsEmoji);
  }
  if (all_flagged && !holder->elements.empty()) candidate.flags |= kStateFlagged;
  // Coming from the secondary list outweighs the completion test.
  candidate.type =
      from_secondary
          ? kSecondaryPathType
          : (all_completions && !holder->elements.empty() ? kCompletionPathType : kPathType);
  return candidate;
}

// Keeps the address of the state, so the state must outlive the candidate; AddStateCandidates
// passes states that lie in the lattice itself.
CandidateList::Candidate CandidateList::MakeStateCandidate(const DecodingState& state,
                                                           int type) const {
  Candidate candidate;
  candidate.type = type;
  candidate.state = &state;
  candidate.score = state.estimate + state.extra_score;
  candidate.shortest_element = 1;
  candidate.flags = FlagsOfSingleState(state);
  return candidate;
}

void CandidateList::CheckCompatibility(Candidate* candidate, int s) {
  if (!options_.compatibility_check) return;
  // Short candidates must also beat the threshold. With s = 0, one ending at vertex 3 is held to
  // it, while one ending at 4 goes straight to the token check.
  if (candidate->end_vertex() - s <= 3 &&
      !ScoreHigher(candidate->score, options_.compatibility_threshold)) {
    return;
  }
  if (token_builder_ != nullptr && token_builder_->AllTokensSelectable(candidate->FirstStates())) {
    candidate->flags |= kCompatible;
  }
}

// Turns the best paths into candidates, cutting off the part before the range. A path is used when
// it ends at e, when any end is allowed, or when it ends at e - 1 in a completion and that option
// is on.
void CandidateList::AddPathCandidates(int s, int e) {
  if (viterbi_ == nullptr) return;
  std::vector<ScoredStatePath> paths;
  viterbi_->GetBestPaths(e, &paths);
  // Paths that end one vertex earlier join the list, except secondary ones. The test e > 1 keeps
  // the earlier end above vertex 0.
  if (options_.end_one_early && e > 1) {
    std::vector<ScoredStatePath> early;
    viterbi_->GetBestPaths(e - 1, &early);
    for (ScoredStatePath& path : early) {
      if (path.from_secondary != 1) paths.push_back(std::move(path));
    }
  }
  for (const ScoredStatePath& path : paths) {
    // A null state would be dereferenced below, so such a path is skipped whole.
    if (path.states.empty() ||
        std::find(path.states.begin(), path.states.end(), nullptr) != path.states.end()) {
      continue;
    }
    const DecodingState& last = *path.states.back();
    const bool ends_early = options_.end_one_early && last.end_vertex == e - 1 &&
                            StateType(last) == DecodingState::kCompletionType;
    if (!options_.any_end && last.end_vertex != e && !ends_early) continue;
    // Skips the leading states that end at or before s: with s = 2, a path 0-2, 2-4 keeps only
    // 2-4.
    auto first = path.states.begin();
    while (first != path.states.end() && (*first)->end_vertex <= s) ++first;
    // Nothing of the path lies after the range's start.
    if (first == path.states.end()) continue;
    if (!StartsInRange(**first, s)) continue;
    // Each holder is allocated on its own, so the candidate's pointer stays valid when holders_
    // grows.
    holders_.push_back(std::make_unique<PathHolder>());
    holders_.back()->Add(States(first, path.states.end()), path.score);
    Candidate candidate = MakePathCandidate(holders_.back().get(), path.from_secondary == 1);
    CheckCompatibility(&candidate, s);
    // When Add returns false no candidate refers to the new holder, because Merge copies the
    // elements, so it can go at once. The holder of a replaced candidate stays until Clear.
    if (!Add(std::move(candidate), s)) holders_.pop_back();
  }
}

// Offers the single states that span the range. The scan starts at s + 1 when any end is allowed,
// at e - 1 when ending one early is allowed, and otherwise looks at e alone.
void CandidateList::AddStateCandidates(int s, int e) {
  int first = e;
  if (options_.any_end) {
    first = s + 1;
  } else if (options_.end_one_early) {
    first = e - 1;
  }
  // With s = 2 and e = 3, e - 1 would be s itself; raising it to 3 leaves out states that end
  // where the range starts.
  first = std::max(first, s + 1);
  for (int v = first; v <= e; ++v) {
    // Skips a vertex whose smallest start lies past s, or that cannot be reached from s, before
    // walking its edges.
    if (state_lattice_->SmallestStart(v) > s || !state_lattice_->IsReachable(s, v)) continue;
    // Completions may end at e, or at e - 1 under the option, but nowhere else even when any end
    // is allowed. Other states end at e unless any end is allowed.
    const bool completion_end = v == e || (options_.end_one_early && v == e - 1);
    for (const DecodingState& state : state_lattice_->Edges(v)) {
      const int type = StateType(state);
      const bool completion = type == DecodingState::kCompletionType;
      if (completion && !completion_end) continue;
      if (!completion && v != e && !options_.any_end) continue;
      if (!StartsInRange(state, s)) continue;
      Candidate candidate = MakeStateCandidate(state, type);
      CheckCompatibility(&candidate, s);
      // The result can be ignored: a state candidate has no holder to take back.
      Add(std::move(candidate), s);
    }
  }
}

const std::string& CandidateList::Text(Candidate* candidate) {
  if (candidate->text_built) return candidate->text;
  // Set before building, so an empty text is cached too. The returned reference points into the
  // candidate and must not be used once the candidate is moved or replaced.
  candidate->text_built = true;
  candidate->text.clear();
  if (!candidate->is_path()) {
    if (candidate->state != nullptr) candidate->text = StateValue(*candidate->state);
    return candidate->text;
  }
  int previous_language = kUnknownLanguage;
  std::vector<Token> tokens;
  for (const DecodingState* state : candidate->FirstStates()) {
    if (!separator_rules_.empty() && token_builder_ != nullptr) {
      tokens.clear();
      token_builder_->BuildTokens(*state, &tokens);
      if (!tokens.empty()) {
        // A separator goes between two states when the last token before and the first token after
        // share a language that has a rule. With the rule "-" for that language, "ab" and "cd"
        // become "ab-cd". A state without tokens leaves previous_language as it was.
        if (tokens.front().token.language == previous_language) {
          const auto rule = separator_rules_.find(previous_language);
          if (rule != separator_rules_.end()) candidate->text += rule->second;
        }
        previous_language = tokens.back().token.language;
      }
    }
    candidate->text += StateValue(*state);
  }
  return candidate->text;
}

// Takes the provider's own fingerprint for a state that starts at s, which saves building the text
// here, and otherwise computes one from the text. Add compares fingerprints before texts, so equal
// texts are merged only if both ways give the same number.
uint16_t CandidateList::FingerprintOf(Candidate* candidate, int s) {
  if (!candidate->is_path() && candidate->state != nullptr && candidate->state->start_vertex == s &&
      candidate->state->provider != nullptr) {
    uint16_t fingerprint = 0;
    if (candidate->state->provider->GetFingerprint(*candidate->state, &fingerprint)) {
      return fingerprint;
    }
  }
  const std::string& text = Text(candidate);
  return dictionary_utils::Fingerprint(text.data(), text.size());
}

// Decides which of two candidates with equal text survives in Add. A confident unflagged one gets
// 4352, a confident flagged one 4096, another unflagged one 256, and completions 0.
int CandidateList::Priority(const Candidate& candidate) {
  if (IsCompletionType(candidate.type)) return 0;
  int priority = IsConfidentType(candidate.type) ? 4096 : 0;
  if ((candidate.flags & kStateFlagged) == 0) priority += 256;
  return priority;
}

// Adds the other candidate's elements to a path candidate; into must be a path, while other may be
// a single state. Type and flags are updated by the rules MakePathCandidate uses, so both places
// must change together.
void CandidateList::Merge(Candidate* into, const Candidate& other) {
  const std::vector<States> added =
      other.is_path() ? other.path->elements : std::vector<States>{States{other.state}};
  for (const States& element : added) {
    into->path->Add(element, other.score);
    into->shortest_element = std::min(into->shortest_element, static_cast<int32_t>(element.size()));
    // One element that is not a completion turns a completion path into an ordinary path.
    if (element.empty() || StateType(*element.back()) != DecodingState::kCompletionType) {
      if (into->type == kCompletionPathType) into->type = kPathType;
    }
    if (!HasFlaggedState(element)) into->flags &= ~kStateFlagged;
    if (element.size() == 1 && (element[0]->flags & DecodingState::kStartsAtBoundary) != 0) {
      into->flags |= kUnitMark;
    }
  }
  if (ScoreHigher(other.score, into->score)) into->score = other.score;
}

// Returns true when the candidate is stored, either at the end or in the place of an existing one,
// and false when it is dropped or merged. The path code relies on this to decide whether to keep
// its holder.
bool CandidateList::Add(Candidate candidate, int s) {
  const uint16_t fingerprint = FingerprintOf(&candidate, s);
  // Read before the candidate is moved away; only compared until then.
  const std::string& text = Text(&candidate);
  const int end = candidate.end_vertex();
  const int priority = Priority(candidate);
  std::vector<int> collected;
  const int32_t head =
      bucket_head_.empty() ? -1 : bucket_head_[fingerprint & (kFingerprintBuckets - 1)];
  for (int32_t index = head; index >= 0; index = next_in_bucket_[index]) {
    // Different fingerprints can share a bucket, and different texts can share a fingerprint, so
    // the text is compared as well further down.
    if (fingerprint_of_[index] != fingerprint) continue;
    Candidate& existing = candidates_[index];
    // A state already held as a one-state path adds nothing, so it is dropped before any text is
    // compared.
    if (existing.is_path() && !candidate.is_path()) {
      for (const States& element : existing.path->elements) {
        // Already covered by a path of that one state.
        if (element.size() == 1 && element[0] == candidate.state) return false;
      }
    }
    if (Text(&existing) != text) continue;
    const int existing_priority = Priority(existing);
    if (existing.end_vertex() == end) {
      // Same text and same end: the higher priority wins. The winner takes over the slot, whose
      // index and fingerprint remain right because the texts are equal.
      if (existing_priority < priority) {
        if (IsConfidentType(existing.type) && (candidate.flags & kUnitMark) == 0) {
          candidate.flags |= existing.flags & kUnitMark;
        }
        candidate.duplicated = existing.duplicated;
        existing = std::move(candidate);
        return true;
      }
      // On equal priority a path absorbs the newcomer, while a single state is replaced only by a
      // strictly higher score, so ties keep the earlier one.
      if (existing_priority == priority) {
        if (existing.is_path()) {
          Merge(&existing, candidate);
          return false;
        }
        if (!ScoreHigher(candidate.score, existing.score)) return false;
        candidate.duplicated = existing.duplicated;
        existing = std::move(candidate);
        return true;
      }
      // The losing candidate still passes its unit mark on to a confident winner.
      if (IsConfidentType(existing.type) && (existing.flags & kUnitMark) == 0) {
        existing.flags |= candidate.flags & kUnitMark;
      }
      return false;
    }
    // Same text but another end: without duplicate marking only one of the two stays, by priority
    // and then by RankedBefore.
    if (!options_.mark_duplicates) {
      if (existing_priority > priority ||
          (existing_priority == priority &&
           !RankedBefore(candidate, existing, options_.tie_option_1, options_.tie_option_2))) {
        return false;
      }
      candidate.duplicated = existing.duplicated;
      existing = std::move(candidate);
      return true;
    }
    collected.push_back(index);
  }
  // With marking on, candidates of equal text and different ends all stay, and each is flagged as
  // duplicated.
  if (!collected.empty()) {
    for (const int index : collected) candidates_[index].duplicated = true;
    candidate.duplicated = true;
  }
  // The size before push_back is the index the candidate is about to get.
  AddFingerprint(fingerprint, static_cast<int>(candidates_.size()));
  candidates_.push_back(std::move(candidate));
  return true;
}

// The entry id of the first state serves as the last tie-break in the comparisons; a candidate
// without states gives 0.
uint64_t CandidateList::FirstKey(const Candidate& candidate) {
  if (candidate.is_path()) {
    if (candidate.path->elements.empty() || candidate.path->elements[0].empty()) return 0;
    return candidate.path->elements[0][0]->entry_id;
  }
  return candidate.state == nullptr ? 0 : candidate.state->entry_id;
}

// Makes up for completions that may end one vertex early: with the range ending at 5, a completion
// that ends at 4 counts as ending at 5.
int CandidateList::RankEnd(const Candidate& candidate) const {
  int end = candidate.end_vertex();
  if (options_.end_one_early && IsCompletionType(candidate.type)) ++end;
  return end;
}

// Rank 0 is for candidates that stop short of the range, or that are not confident when only those
// count. Others start at 1 and collect bonuses: a compatible path with a one-state element gets 2
// + 1 + 2 = 5 with both tie options on, before the type bonuses.
int CandidateList::Rank(const Candidate& candidate, bool tie_1, bool tie_2) const {
  if (options_.confident_only && !IsConfidentType(candidate.type)) return 0;
  if (RankEnd(candidate) < range_.end) return 0;
  int rank = candidate.is_path() && candidate.shortest_element == 1 && tie_1 ? 2 : 1;
  if (candidate.is_path() && tie_2) rank += 1;
  if ((candidate.flags & kCompatible) != 0) rank += 2;
  if (!IsCompletionType(candidate.type) && options_.non_completion_bonus) rank += 2;
  if (IsConfidentType(candidate.type) && options_.confident_bonus) rank += 3;
  return rank;
}

// Adds the best score from the candidate's end onwards, so that candidates with different ends can
// be compared.
float CandidateList::AdjustedScore(const Candidate& candidate) const {
  const float to_end = to_end_ == nullptr ? 0.0f : to_end_->GetBestScore(RankEnd(candidate));
  return candidate.score + to_end;
}

bool CandidateList::RankedBefore(const Candidate& a, const Candidate& b, bool tie_1,
                                 bool tie_2) const {
  const int rank_a = Rank(a, tie_1, tie_2);
  const int rank_b = Rank(b, tie_1, tie_2);
  if (rank_a != rank_b) return rank_a > rank_b;
  const float score_a = AdjustedScore(a);
  const float score_b = AdjustedScore(b);
  // Asking in both directions lets equal scores fall through to the first key.
  if (ScoreHigher(score_a, score_b)) return true;
  if (ScoreHigher(score_b, score_a)) return false;
  return FirstKey(a) < FirstKey(b);
}

// Compares by the number of vertices covered inside the range, then by the plain score. For the
// range 2 to 6, a candidate ending at 5 covers 3; with tie_1 a path with a one-state element
// counts 4, level with one that ends at 6.
bool CandidateList::CoverageBefore(const Candidate& a, const Candidate& b, bool tie_1) const {
  const auto key = [&](const Candidate& c) {
    int k = std::min(range_.end, c.end_vertex()) - range_.start;
    if (tie_1 && c.is_path() && c.shortest_element == 1) ++k;
    return k;
  };
  const int key_a = key(a);
  const int key_b = key(b);
  if (key_a != key_b) return key_a > key_b;
  if (ScoreHigher(a.score, b.score)) return true;
  if (ScoreHigher(b.score, a.score)) return false;
  return FirstKey(a) < FirstKey(b);
}

// Order spells the same criteria out in its precomputed keys, so a change to either comparison
// must be made there too.
bool CandidateList::MainBefore(const Candidate& a, const Candidate& b, bool tie_1,
                               bool tie_2) const {
  return options_.ranked_merge ? RankedBefore(a, b, tie_1, tie_2) : CoverageBefore(a, b, tie_1);
}

void CandidateList::Order() {
  const bool tie_1 = options_.tie_option_1;
  const bool tie_2 = options_.tie_option_2;
  // All by MainBefore, then the tail past the sorted head by score alone
  // (the adjusted score when merging by rank), first key on ties. The keys
  // are computed once per candidate; indices are sorted and each candidate
  // moves once.
  struct Keys {
    int main = 0;  // the rank, or the coverage
    float score = 0.0f;
    uint64_t first = 0;
  };
  const size_t n = candidates_.size();
  std::vector<Keys> keys(n);
  for (size_t i = 0; i < n; ++i) {
    const Candidate& c = candidates_[i];
    Keys& k = keys[i];
    k.first = FirstKey(c);
    if (options_.ranked_merge) {
      k.main = Rank(c, tie_1, tie_2);
      k.score = AdjustedScore(c);
    } else {
      k.main = std::min(range_.end, c.end_vertex()) - range_.start;
      if (tie_1 && c.is_path() && c.shortest_element == 1) ++k.main;
      k.score = c.score;
    }
  }
  const auto score_before = [&](int a, int b) {
    if (ScoreHigher(keys[a].score, keys[b].score)) return true;
    if (ScoreHigher(keys[b].score, keys[a].score)) return false;
    return keys[a].first < keys[b].first;
  };
  std::vector<int> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (keys[a].main != keys[b].main) return keys[a].main > keys[b].main;
    return score_before(a, b);
  });
  // Clamped because a negative value would become huge as size_t. With a head of 0 the whole list
  // ends up sorted by score alone.
  const size_t head = static_cast<size_t>(std::max(options_.sorted_head, 0));
  // With a head of 2 and five candidates, the first two keep their places from the first sort and
  // the other three are sorted again without regard to rank or coverage.
  if (n > head) std::stable_sort(order.begin() + head, order.end(), score_before);
  // spare_ is scratch space shared with the limit functions; it is cleared after use, so that its
  // storage can be used again.
  std::vector<Candidate>& sorted = spare_;
  sorted.clear();
  sorted.reserve(n);
  for (const int i : order) sorted.push_back(std::move(candidates_[i]));
  candidates_.swap(sorted);
  sorted.clear();
  // Indices changed; the buckets serve the merge of one fill only.
  ClearFingerprints();
}

// An empty bucket_head_ also tells Add and AddFingerprint that the tables are not set up.
void CandidateList::ClearFingerprints() {
  bucket_head_.clear();
  bucket_tail_.clear();
  next_in_bucket_.clear();
  fingerprint_of_.clear();
}

// Keeps one chain per bucket, linked by candidate index and extended at the tail, so that Add
// meets older candidates first. Indices 0, 4 and 7 in one bucket give head 0, links 0 to 4 and 4
// to 7, and tail 7.
void CandidateList::AddFingerprint(uint16_t fingerprint, int index) {
  if (bucket_head_.empty()) {
    bucket_head_.assign(kFingerprintBuckets, -1);
    bucket_tail_.assign(kFingerprintBuckets, -1);
  }
  if (next_in_bucket_.size() <= static_cast<size_t>(index)) {
    next_in_bucket_.resize(index + 1, -1);
    fingerprint_of_.resize(index + 1, 0);
  }
  fingerprint_of_[index] = fingerprint;
  next_in_bucket_[index] = -1;
  // Masking reaches every bucket only if kFingerprintBuckets is a power of two.
  const int bucket = fingerprint & (kFingerprintBuckets - 1);
  if (bucket_tail_[bucket] < 0) {
    bucket_head_[bucket] = index;
  } else {
    next_in_bucket_[bucket_tail_[bucket]] = index;
  }
  bucket_tail_[bucket] = index;
}

// Needs the boundary flag on every state of every element. A path without elements passes, a
// candidate without a state does not.
bool CandidateList::AllUnits(const Candidate& candidate) {
  const auto all_marked = [](const States& states) {
    for (const DecodingState* state : states) {
      if ((state->flags & DecodingState::kStartsAtBoundary) == 0) return false;
    }
    return true;
  };
  if (!candidate.is_path()) return candidate.state != nullptr && all_marked({candidate.state});
  for (const States& element : candidate.path->elements) {
    if (!all_marked(element)) return false;
  }
  return true;
}

void CandidateList::ApplyPathLimits() {
  std::vector<Candidate>& kept = spare_;
  kept.clear();
  kept.reserve(candidates_.size());
  int paths = 0;
  int unit_paths = 0;
  for (Candidate& candidate : candidates_) {
    if (candidate.is_path()) {
      ++paths;
      // Every path counts towards the limit, but those with a one-state element are kept past it.
      // With a limit of 1, a second path whose shortest element has two states goes.
      if (paths > options_.path_limit && candidate.shortest_element > 1) continue;
      // A negative limit turns this off. The counter sits last in the condition, so it rises only
      // for paths made of marked states throughout.
      if (options_.compatible_path_limit >= 0 && AllUnits(candidate) &&
          ++unit_paths > options_.compatible_path_limit) {
        continue;
      }
    }
    kept.push_back(std::move(candidate));
  }
  candidates_.swap(kept);
  kept.clear();
}

// Keeps the first limit candidates that the predicate counts, and all those it does not count.
// With limit 1 and counted items x and y, [x, a, y, b] becomes [x, a, b]. A negative limit, or one
// not below the list size, changes nothing.
template <typename Counts>
void CandidateList::RemoveBeyond(int32_t limit, Counts counts) {
  if (limit < 0 || limit >= static_cast<int32_t>(candidates_.size())) return;
  std::vector<Candidate>& kept = spare_;
  kept.clear();
  kept.reserve(candidates_.size());
  int32_t seen = 0;
  for (Candidate& candidate : candidates_) {
    if (counts(&candidate) && ++seen > limit) continue;
    kept.push_back(std::move(candidate));
  }
  candidates_.swap(kept);
  kept.clear();
}

// Keeps the best-placed candidates of each limited source. Lists shorter than 16 are left whole,
// and candidates without a single source (-1) are never counted.
void CandidateList::ApplySourceLimits() {
  const bool any = std::any_of(source_limits_.begin(), source_limits_.end(),
                               [](int32_t limit) { return limit != kNoLimit; });
  if (!any || candidates_.size() < 16) return;
  std::vector<int32_t> kept_of_source(source_limits_.size(), 0);
  std::vector<Candidate>& kept = spare_;
  kept.clear();
  kept.reserve(candidates_.size());
  for (int i = 0; i < static_cast<int>(candidates_.size()); ++i) {
    // Reads candidates_[i], so it has to run before that candidate is moved out below.
    const int source = GetCandidatePrimaryDataSource(i);
    if (source >= 0 && source < static_cast<int>(source_limits_.size()) &&
        source_limits_[source] != kNoLimit) {
      if (kept_of_source[source] >= source_limits_[source]) continue;
      ++kept_of_source[source];
    }
    kept.push_back(std::move(candidates_[i]));
  }
  candidates_.swap(kept);
  kept.clear();
}

// Each limit works on what the previous one left, so their order affects the result. The
// predicates test is_path before they read state, which is set only for single-state candidates.
void CandidateList::ApplyLimits() {
  ApplySourceLimits();
  RemoveBeyond(options_.state_limit,
               [this](Candidate* c) { return !c->is_path() && CodepointCount(Text(c)) > 1; });
  RemoveBeyond(options_.completion_limit, [](Candidate* c) { return IsCompletionType(c->type); });
  RemoveBeyond(options_.dictionary_limit, [](Candidate* c) {
    return c->type == 2 && !c->is_path() && (c->state->second_flags & (1 << 1)) == 0;
  });
  RemoveBeyond(options_.marked_dictionary_limit, [this](Candidate* c) {
    return c->type == 2 && !c->is_path() && (c->state->second_flags & (1 << 2)) != 0 &&
           CodepointCount(Text(c)) > 1;
  });
}

// A null pointer means not built yet, an empty vector means built without tokens. The vector is
// shared, so copies of a candidate made after building share it.
std::vector<Token>* CandidateList::Tokens(Candidate* candidate) {
  if (candidate->tokens == nullptr) {
    candidate->tokens = std::make_shared<std::vector<Token>>();
    if (token_builder_ != nullptr) {
      for (const DecodingState* state : candidate->FirstStates()) {
        token_builder_->BuildTokens(*state, candidate->tokens.get());
      }
    }
  }
  return candidate->tokens.get();
}

// Counts the code points of the confident strings behind the candidate's tokens; null edges count
// nothing.
int CandidateList::TypedLength(int index) {
  // The segments of a candidate carry the same tokens as the candidate.
  int length = 0;
  for (const Token& token : *Tokens(&candidates_[index])) {
    for (const InputEdge* edge : token.input_edges) {
      if (edge != nullptr) length += CodepointCount(edge->confident_string);
    }
  }
  return length;
}

// Tells how far a candidate's summed state and dictionary scores fall behind the first
// candidate's; 0 means level or better. If the first one lacks the unit mark, its dictionary score
// is replaced by an estimate from the typed length m.
float CandidateList::RelativeScore(int index) {
  const auto sums = [](const Candidate& c, float* s, float* d) {
    *s = 0.0f;
    *d = 0.0f;
    for (const DecodingState* state : c.FirstStates()) {
      *s += state->score;
      *d += state->dictionary_score;
    }
  };
  float s_c, d_c, s_0, d_0;
  sums(candidates_[index], &s_c, &d_c);
  sums(candidates_[0], &s_0, &d_0);
  if ((candidates_[0].flags & kUnitMark) == 0) {
    const int m = TypedLength(0);
    // Nothing typed gives no estimate to compare with.
    if (m == 0) return kLowestThreshold;
    // For m = 2 this gives 2.76 - 2.4 - 19 = -18.64; the longer the typed text, the lower the
    // estimate.
    d_0 = 5.52f / static_cast<float>(m) - 1.2f * static_cast<float>(m) - 19.0f;
  }
  return std::min(0.0f, (s_c + d_c) - (s_0 + d_0));
}

void CandidateList::Reorder() {
  std::vector<Candidate>& c = candidates_;
  // Compares the first two without the tie options and lets a flagged second one move ahead of an
  // unflagged first.
  if (c.size() >= 2 && (c[0].flags & kStateFlagged) == 0 && (c[1].flags & kStateFlagged) != 0 &&
      MainBefore(c[1], c[0], false, false)) {
    std::swap(c[0], c[1]);
  }
  // Cut before the steps below, so the highlight and the promotions pick only from candidates that
  // stay. A maximum of 0 or less means no cut.
  if (options_.max_count > 0 && static_cast<int32_t>(c.size()) > options_.max_count) {
    c.resize(options_.max_count);
  }
  // Changes only the highlighted index; the order of the list stays.
  if (options_.highlight_mode == 1 && c.size() >= 2 && (c[0].flags & kUnitMark) == 0 &&
      !c[1].is_path() && c[1].state != nullptr &&
      static_cast<double>(c[1].state->dictionary_score) > kHighlightDictionaryScore &&
      RankedBefore(c[1], c[0], options_.tie_option_1, options_.tie_option_2)) {
    highlighted_ = 1;
  }
  // The first candidate after the front that is not confident, or -1 when there is none.
  const auto first_other = [&]() {
    for (int i = 1; i < static_cast<int>(c.size()); ++i) {
      if (!IsConfidentType(c[i].type)) return i;
    }
    return -1;
  };
  // The threshold works only when negative, since RelativeScore never exceeds 0.
  if (options_.first_threshold < 0.0f && !c.empty() && IsConfidentType(c[0].type) &&
      (c[0].flags & kUnitMark) == 0) {
    const int i = first_other();
    if (i > 0) {
      bool stays = false;
      if (IsCompletionType(c[i].type)) {
        const int typed = TypedLength(i);
        // A short completion stays put when it adds few characters: with 3 typed, a text of 5
        // stays (2 < 3), while a text of 6 may still move.
        stays = typed < kShortTypedLength && std::abs(CodepointCount(Text(&c[i])) - typed) < typed;
      }
      if (!stays && !AllUnits(c[i]) && RelativeScore(i) > options_.first_threshold) {
        MoveToFront(&c, i);
      }
    }
  }
  if (options_.promote_by_score && !c.empty() && IsConfidentType(c[0].type) &&
      (c[0].flags & kUnitMark) != 0) {
    const int i = first_other();
    if (i > 0 && !AllUnits(c[i]) && ScoreHigher(c[i].score, c[0].score)) MoveToFront(&c, i);
  }
  // If the first two read the same, the confident one with the unit mark goes in front.
  if (c.size() >= 2 && IsConfidentType(c[1].type) && (c[1].flags & kUnitMark) != 0 &&
      Text(&c[1]) == Text(&c[0])) {
    std::swap(c[0], c[1]);
  }
}

// Returns every value stored under the text; a failed Extend gives none. The caller must have
// checked emoji_dictionary_, and a created iterator is released in either case.
std::vector<std::string> CandidateList::LookUpEmoji(const std::string& text) const {
  std::vector<std::string> values;
  DictionaryInterface::Iterator* it = emoji_dictionary_->CreateKeyIterator(0);
  if (it == nullptr) return values;
  if (it->Extend(text.data(), static_cast<int>(text.size()))) {
    for (; !it->IsEnd(); it->Next()) {
      std::string value;
      if (it->GetValue(&value)) values.push_back(std::move(value));
    }
  }
  it->Release();
  return values;
}

// Places emoji candidates directly behind the candidates that ask for them. Each claimer takes the
// first looked-up value that is in the list and still free, so an emoji has at most one claimer
// and a claimer at most one emoji.
void CandidateList::PassEmoji() {
  if (emoji_dictionary_ == nullptr) return;
  const int n = static_cast<int>(candidates_.size());
  std::vector<int> claimer_of(n, -1);
  std::vector<int> claim_of(n, -1);
  bool any_claim = false;
  for (int i = 0; i < n; ++i) {
    Candidate& claimer = candidates_[i];
    if ((claimer.flags & kWantsEmoji) == 0 || (claimer.flags & kEmoji) != 0) continue;
    for (const std::string& value : LookUpEmoji(Text(&claimer))) {
      for (int j = 0; j < n && claim_of[i] < 0; ++j) {
        if ((candidates_[j].flags & kEmoji) == 0 || claimer_of[j] >= 0) continue;
        if (Text(&candidates_[j]) != value) continue;
        claimer_of[j] = i;
        claim_of[i] = j;
        any_claim = true;
      }
      if (claim_of[i] >= 0) break;
    }
  }
  const bool any_emoji = std::any_of(candidates_.begin(), candidates_.end(),
                                     [](const Candidate& c) { return (c.flags & kEmoji) != 0; });
  // Nothing changes when there is no claim and emoji either do not occur or may stay where they
  // are.
  if (!any_claim && (!any_emoji || options_.emoji_copies)) return;
  std::vector<Candidate> placed;
  placed.reserve(n + n);
  for (int i = 0; i < n; ++i) {
    const bool emoji = (candidates_[i].flags & kEmoji) != 0;
    // If x claims e in [x, y, e], the result is [x, e, y, e] with emoji_copies and [x, e, y]
    // without. An unclaimed emoji disappears in the second case. Candidates are copied and not
    // moved, because one may be placed twice.
    if (!emoji || options_.emoji_copies) placed.push_back(candidates_[i]);
    if (claim_of[i] >= 0) placed.push_back(candidates_[claim_of[i]]);
  }
  candidates_ = std::move(placed);
}

// The const getters go through this bounds check and turn null into their own fallback value. The
// pointer is good only until the list changes.
const CandidateList::Candidate* CandidateList::GetCandidate(int index) const {
  if (index < 0 || index >= GetCandidateCount()) return nullptr;
  return &candidates_[index];
}

std::string CandidateList::GetCandidateString(int index) {
  if (index < 0 || index >= GetCandidateCount()) return std::string();
  return Text(&candidates_[index]);
}

int CandidateList::GetCandidateType(int index) const {
  const Candidate* c = GetCandidate(index);
  return c == nullptr ? 0 : c->type;
}

VertexRange CandidateList::GetCandidateRange(int index) const {
  const Candidate* c = GetCandidate(index);
  if (c == nullptr) return VertexRange{-1, -1};
  // The start is that of the filled range even for a candidate that begins earlier, and the end is
  // cut to the range.
  return VertexRange{range_.start, std::min(range_.end, c->end_vertex())};
}

bool CandidateList::IsCandidateDuplicated(int index) const {
  const Candidate* c = GetCandidate(index);
  return c != nullptr && c->duplicated;
}

bool CandidateList::IsCandidateStateFlagged(int index) const {
  const Candidate* c = GetCandidate(index);
  return c != nullptr && (c->flags & kStateFlagged) != 0;
}

float CandidateList::GetCandidateScore(int index) const {
  const Candidate* c = GetCandidate(index);
  return c == nullptr ? 0.0f : c->score;
}

float CandidateList::GetCandidateStateScore(int index) const {
  const Candidate* c = GetCandidate(index);
  if (c == nullptr) return 0.0f;
  float sum = 0.0f;
  for (const DecodingState* state : c->FirstStates()) sum += state->score;
  return sum + c->second_score;
}

float CandidateList::GetCandidateDictionaryScore(int index) const {
  const Candidate* c = GetCandidate(index);
  if (c == nullptr) return 0.0f;
  float sum = 0.0f;
  for (const DecodingState* state : c->FirstStates()) sum += state->dictionary_score;
  return sum;
}

// For a path, the first one-state element decides. A path without such an element has no primary
// source and gives -1, as does a state without a provider.
int CandidateList::GetCandidatePrimaryDataSource(int index) const {
  const Candidate* c = GetCandidate(index);
  if (c == nullptr) return -1;
  const DecodingState* state = c->state;
  if (c->is_path()) {
    if (c->shortest_element != 1) return -1;
    state = nullptr;
    for (const States& element : c->path->elements) {
      if (element.size() == 1) {
        state = element[0];
        break;
      }
    }
  }
  if (state == nullptr || state->provider == nullptr) return -1;
  return state->provider->GetDictionaryIndex(*state);
}

bool CandidateList::IsCandidateFromSingleDataSource(int index) const {
  const Candidate* c = GetCandidate(index);
  if (c == nullptr) return false;
  if (!c->is_path()) {
    return c->state != nullptr && (c->state->flags & DecodingState::kSingleSource) != 0;
  }
  bool have_source = false;
  int source = -1;
  for (const States& element : c->path->elements) {
    if (element.size() != 1) {
      // With the option on, elements of several states are passed over; otherwise one is enough to
      // say no. The remaining one-state elements must all be single-source and name the same
      // dictionary.
      if (!options_.single_source_paths) return false;
      continue;
    }
    const DecodingState& state = *element[0];
    if ((state.flags & DecodingState::kSingleSource) == 0) return false;
    const int own = state.provider == nullptr ? -1 : state.provider->GetDictionaryIndex(state);
    if (have_source && own != source) return false;
    have_source = true;
    source = own;
  }
  return true;
}

const std::vector<Token>* CandidateList::GetCandidateTokens(int index) {
  if (index < 0 || index >= GetCandidateCount()) return nullptr;
  return Tokens(&candidates_[index]);
}

// Makes one segment per state of the first element and caches the list in the candidate, so the
// pointer lasts only as long as the candidate does.
const std::vector<Segment>* CandidateList::GetCandidateSegments(int index) {
  if (index < 0 || index >= GetCandidateCount()) return nullptr;
  Candidate& c = candidates_[index];
  if (c.segments == nullptr) {
    c.segments = std::make_shared<std::vector<Segment>>();
    if (segment_builder_ != nullptr) {
      for (const DecodingState* state : c.FirstStates()) {
        c.segments->push_back(segment_builder_->FromState(*state));
      }
    }
  }
  return c.segments.get();
}

// Stores the score without sorting again. A score set while Collect runs the reranker is picked up
// by Order; one set after Fill leaves the places as they are.
void CandidateList::SetCandidateScore(int index, float score) {
  if (index >= 0 && index < GetCandidateCount()) candidates_[index].score = score;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
