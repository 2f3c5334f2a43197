/*
 * Builds the suggestions that follow the typed input: next words from an n-gram model and an LSTM,
 * endings for an unfinished word, and one emoji. Update runs these sources in a fixed order over a
 * list it has just cleared, keeps the best kMaxPredictions, and only then places the emoji. The
 * next-word sources need the preceding words, which CollectHistories takes from the raw keys or
 * from the decoder's best paths, depending on two settings. A set of texts beside the list makes
 * sure that a text is added once.
 */
#include "quorra/engine/hmm/internal/decoder/prediction_candidate_list.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "base/logging.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Input edges of typed keys.
constexpr int kKeyInputType = 2;
// A separator flag from which on a word ends at the vertex.
constexpr int kWordSeparator = 2;
constexpr int kMaxLstmHistoryWords = 10;
// A completion adds fewer code points than this.
constexpr int kMaxCompletionGrowth = 6;
// Stored with the emoji but not used to rank it; InsertEmoji places it by position after the sort.
constexpr float kEmojiScore = 1.0f;
// Dictionary entries with this flag bit are not predicted.
constexpr uint32_t kNotPredictedFlag = 1;

// log(e^x + e^y), x alone once the two are too far apart for the sum to
// differ in a float.
double LogAdd(double x, double y) {
  const double hi = std::max(x, y);
  const double lo = std::min(x, y);
  // A weight of 0 or 1 makes one side minus infinity. Returning here also covers two infinite
  // sides, whose difference below would be NaN.
  if (std::isinf(lo) && lo < 0) return hi;
  // 1.442695 is 1 / ln 2, so the gap is measured in powers of two; the cut comes at a difference
  // of about 87.3.
  if ((hi - lo) * 1.442695 > 126) return hi;
  return hi + std::log1p(std::exp(lo - hi));
}

int CodepointCount(const std::string& text) {
  int count = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts
  // once.
  for (unsigned char c : text) count += (c & 0xc0) != 0x80;
  return count;
}

// The one edge into `vertex` when it is a key input, else null.
const InputEdge* SingleKeyEdge(const InputLattice& input, int vertex) {
  const auto edges = input.Edges(vertex);
  if (edges.size() != 1 || edges[0].input_type != kKeyInputType) return nullptr;
  return &edges[0];
}

}  // namespace

// The decoder, the generation model and the from-start recorder may be null: what needs them is
// skipped or scores 0. The separators are used without a check and must be there once Update has
// work to do.
PredictionCandidateList::PredictionCandidateList(const InputLattice* input,
                                                 StateViterbiDecoder* viterbi,
                                                 GenerationModelInterface* generation_model,
                                                 const SeparatorManager* separators,
                                                 const LatticeBestPathFromStartRecorder* from_start)
    : input_(input),
      viterbi_(viterbi),
      generation_model_(generation_model),
      separators_(separators),
      from_start_(from_start) {}

void PredictionCandidateList::SetSetting(const proto::DecoderSetting& setting) {
  separator_override_ = setting.flag_43();
  history_mode_ = setting.flag_60();
  // Outside [0, 1] the mixture has no meaning and gives NaN scores.
  float w = setting.prediction_lm_weight();
  if (std::isnan(w)) w = 0.0f;
  weight_ = std::min(1.0f, std::max(0.0f, w));
  // A weight of 0 gives minus infinity here, and a weight of 1 does so on the next line; LogAdd
  // copes with both.
  log_weight_ = std::log(weight_);
  log_other_weight_ = std::log(1.0f - weight_);
  // Predictions made under the old settings must not outlast them.
  Clear();
}

void PredictionCandidateList::SetLanguageModel(const RefCountedDataModel* holder,
                                               const std::string& data_id) {
  // Reset first, so that a null holder or a model of another type leaves no model instead of the
  // previous one. The list itself stays as it is until the next Update.
  language_model_ = nullptr;
  if (holder == nullptr) return;
  language_model_ = holder->model_as<LanguageModelReaderBase>();
  if (language_model_ == nullptr) {
    LOG(ERROR) << "The model of data id " << data_id << " is not a language model.";
  }
}

void PredictionCandidateList::SetEmojiDictionary(const RefCountedDataModel* holder,
                                                 const std::string& data_id) {
  emoji_ = nullptr;
  if (holder == nullptr) return;
  emoji_ = holder->model_as<DictionaryInterface>();
  if (emoji_ == nullptr) {
    LOG(ERROR) << "The model of data id " << data_id << " is not a dictionary.";
  }
}

void PredictionCandidateList::Clear() {
  predictions_.clear();
  texts_.clear();
}

const std::string* PredictionCandidateList::text(int index) const {
  if (index < 0 || index >= size()) return nullptr;
  // Points into the list, so it holds only until the list next changes.
  return &predictions_[index].text;
}

void PredictionCandidateList::Add(std::string text, float score) {
  // Scores may come from outside (the LSTM model); a NaN would break the
  // ordering.
  if (std::isnan(score) || text.empty()) return;
  // The first score given to a text stays, even if a later source rates it higher. The order of
  // the sources in Update therefore matters.
  if (!texts_.insert(text).second) return;
  predictions_.push_back({score, std::move(text)});
}

// Returns false, with the list left empty, when there is no input or some vertex is not reached by
// exactly one key edge. Empty input passes the check and can still get predictions.
bool PredictionCandidateList::Update() {
  Clear();
  if (input_ == nullptr) return false;
  const int largest = input_->largest_vertex();
  for (int v = 1; v <= largest; ++v) {
    if (SingleKeyEdge(*input_, v) == nullptr) return false;
  }
  std::vector<History> emoji_histories;
  AddLanguageModelPredictions(&emoji_histories);
  AddLstmPredictions(&emoji_histories);
  AddCompletions();
  const size_t kept = std::min<size_t>(kMaxPredictions, predictions_.size());
  std::partial_sort(predictions_.begin(), predictions_.begin() + kept, predictions_.end(),
                    [](const Prediction& a, const Prediction& b) { return a.score > b.score; });
  // Texts that fall off the list must leave the set too, or InsertEmoji would refuse an emoji
  // equal to one of them.
  for (size_t i = kept; i < predictions_.size(); ++i) texts_.erase(predictions_[i].text);
  predictions_.resize(kept);
  InsertEmoji(emoji_histories);
  // The emoji can make the list one too long; the lowest-ranked prediction then gives way.
  if (predictions_.size() > static_cast<size_t>(kMaxPredictions)) {
    predictions_.resize(kMaxPredictions);
  }
  return true;
}

void PredictionCandidateList::AddLanguageModelPredictions(std::vector<History>* emoji_histories) {
  const LanguageModelReaderBase* lm = language_model_;
  if (lm == nullptr || !lm->SupportsNextWordsLookup() || lm->GetMaxOrder() <= 1) return;
  // Next words make sense only once the last word is finished, unless the setting overrides the
  // separators.
  if (!separator_override_ &&
      separators_->Get(input_->largest_vertex()) < kWordSeparator) {
    return;
  }
  // The predicted word takes one place of the n-gram, so a model of order 3 gets at most two words
  // of context.
  const std::vector<History> histories = CollectHistories(lm->GetMaxOrder() - 1);
  const int start = lm->GetSentenceStartId();
  const int end = lm->GetSentenceEndId();
  const int unknown = lm->GetUnknownWordId();
  std::vector<int> context, next;
  std::vector<float> scores;
  for (const History& history : histories) {
    context.clear();
    bool known = true;
    for (const std::string& word : history.words) {
      context.push_back(lm->WordToId(word));
      known = known && context.back() != unknown;
    }
    // A single unknown word rules out the whole history for this model, though it still serves the
    // emoji search below.
    if (!known) continue;
    int count = 0;
    next.clear();
    scores.clear();
    lm->LookupNGramNextWordsContinuedBackoff(context.data(), static_cast<int>(context.size()),
                                             kMaxPredictions, &count, &next, &scores, nullptr);
    // The count comes from the model. Bounding it by both vectors, and by 0 from below, keeps the
    // loop inside them.
    const size_t n = std::min({static_cast<size_t>(std::max(count, 0)), next.size(),
                               scores.size()});
    for (size_t i = 0; i < n; ++i) {
      const int id = next[i];
      if (id == start || id == end || id == unknown) continue;
      std::string text = lm->IdToWord(id);
      if (text.empty()) continue;
      const double m = scores[i];
      // With no dictionary weight the model's score is used alone and the word need not be in the
      // dictionary. With a weight, a word that LookUpWord does not find is dropped.
      if (weight_ <= 0.0f) {
        Add(std::move(text), static_cast<float>(history.score + m));
        continue;
      }
      WordInfo info;
      if (!LookUpWord(text, &info)) continue;
      // The mixture log(w * e^dictionary + (1 - w) * e^m), to which the history's own score is
      // then added.
      const double mixed = LogAdd(info.dictionary_score + static_cast<double>(log_weight_),
                                  m + static_cast<double>(log_other_weight_));
      Add(std::move(text), static_cast<float>(history.score + mixed));
    }
  }
  emoji_histories->insert(emoji_histories->end(), histories.begin(), histories.end());
}

void PredictionCandidateList::AddLstmPredictions(std::vector<History>* emoji_histories) {
  if (lstm_ == nullptr || !lstm_->IsReady()) return;
  const std::vector<History> histories = CollectHistories(kMaxLstmHistoryWords);
  std::vector<std::string> words;
  std::vector<float> scores;
  for (const History& history : histories) {
    words.clear();
    scores.clear();
    lstm_->Predict(history.words, &words, &scores);
    const size_t n = std::min(words.size(), scores.size());
    // The LSTM's scores go in without a dictionary share, and unlike the n-gram step this one does
    // not ask for a finished word.
    for (size_t i = 0; i < n; ++i) Add(std::move(words[i]), history.score + scores[i]);
  }
  emoji_histories->insert(emoji_histories->end(), histories.begin(), histories.end());
}

bool PredictionCandidateList::LookUpWord(const std::string& text, WordInfo* info) {
  if (generation_model_ == nullptr) return false;
  GenerationModelInterface::WordIterator* it = generation_model_->CreateWordIterator(false);
  if (it == nullptr) return false;
  // Only the iterator's first entry is looked at. If it is flagged as not predicted, the word
  // counts as missing.
  const bool found = it->Extend(text.data(), static_cast<int>(text.size())) && !it->IsEnd() &&
                     it->GetWordInfo(info) && (info->flags & kNotPredictedFlag) == 0;
  it->Release();
  return found;
}

void PredictionCandidateList::AddCompletions() {
  if (generation_model_ == nullptr) return;
  const int largest = input_->largest_vertex();
  // The latest vertex where a word ends, or 0. No completion may start before it, as it would run
  // across a finished word.
  int last_separator = 0;
  for (int v = largest; v > 0; --v) {
    if (separators_->Get(v) >= kWordSeparator) {
      last_separator = v;
      break;
    }
  }
  // The text typed from each vertex on the edge chain to the end.
  std::map<int, std::string> typed;
  std::string suffix;
  for (int v = largest; v > 0;) {
    const InputEdge* edge = SingleKeyEdge(*input_, v);
    if (edge == nullptr) break;
    // Keys "a" and "b" give typed[1] = "b" and typed[0] = "ab". Vertices that the chain jumps over
    // get no entry and are passed by below.
    suffix.insert(0, edge->input_string);
    v = edge->start_vertex;
    typed[v] = suffix;
  }
  for (int u = largest - 1; u >= last_separator; --u) {
    // Without the override only vertex 0 qualifies, and only if it is marked as a word end. Since
    // the loop stops at the last separator, completions then appear only while the first word is
    // being typed.
    if (!separator_override_ && !(u == 0 && separators_->Get(0) >= kWordSeparator)) continue;
    const auto found = typed.find(u);
    if (found == typed.end() || found->second.empty()) continue;
    const std::string& t = found->second;
    const int t_count = CodepointCount(t);
    // The best score of reaching u, so that completions from different start vertices can be
    // compared.
    const float from_start = from_start_ == nullptr ? 0.0f : from_start_->GetBestScore(u);
    GenerationModelInterface::WordIterator* it = generation_model_->CreateWordIterator(true);
    if (it == nullptr) continue;
    if (it->Extend(t.data(), static_cast<int>(t.size()))) {
      for (; !it->IsEnd(); it->Next()) {
        WordInfo info;
        std::string w;
        if (!it->GetWordInfo(&info) || !it->GetValue(&w)) continue;
        // The word must be longer than the typed text and begin with the same bytes, which also
        // makes the substr below cut between characters.
        if ((info.flags & kNotPredictedFlag) != 0 || w.size() <= t.size() ||
            w.compare(0, t.size(), t) != 0) {
          continue;
        }
        const int w_count = CodepointCount(w);
        // After two typed characters, a word of seven passes with a growth of 5 and a word of
        // eight is dropped.
        if (w_count - t_count >= kMaxCompletionGrowth) continue;
        // The logarithm charges for what is still untyped: two of four characters cost log(0.5),
        // about -0.69, and the charge shrinks as more is typed.
        const double score = static_cast<double>(info.dictionary_score) + from_start +
                             std::log(static_cast<double>(t_count) / w_count);
        // Only the missing end is offered: typed "he" and the word "hello" give "llo".
        Add(w.substr(t.size()), static_cast<float>(score));
      }
    }
    it->Release();
  }
}

void PredictionCandidateList::InsertEmoji(const std::vector<History>& histories) {
  if (emoji_ == nullptr) return;
  // Keys are tried in this order: the last key pressed, then the words of each history from the
  // newest back. Histories collected by both next-word sources may repeat, which changes nothing,
  // as the first key with an entry decides.
  std::vector<const std::string*> keys;
  const int largest = input_->largest_vertex();
  const InputEdge* last = largest > 0 ? SingleKeyEdge(*input_, largest) : nullptr;
  if (last != nullptr) keys.push_back(&last->input_string);
  for (const History& history : histories) {
    for (auto word = history.words.rbegin(); word != history.words.rend(); ++word) {
      keys.push_back(&*word);
    }
  }
  for (const std::string* key : keys) {
    if (key->empty()) continue;
    DictionaryInterface::Iterator* it = emoji_->CreateKeyIterator(0);
    if (it == nullptr) return;
    bool found = false;
    std::string best;
    if (it->Extend(key->data(), static_cast<int>(key->size()))) {
      for (; !it->IsEnd(); it->Next()) {
        std::string value;
        if (!it->GetValue(&value)) continue;
        // Taking the smallest value in byte order makes the choice independent of the order in
        // which the dictionary lists its entries.
        if (!found || value < best) best = std::move(value);
        found = true;
      }
    }
    it->Release();
    if (!found) continue;
    // Once a key has an entry the search is over, even if its emoji is empty or already listed;
    // later keys are not tried.
    if (best.empty() || !texts_.insert(best).second) return;
    // Second place, so that the best prediction stays in front; an empty list gets the emoji as
    // its only entry.
    const size_t at = predictions_.empty() ? 0 : 1;
    predictions_.insert(predictions_.begin() + at, {kEmojiScore, std::move(best)});
    return;
  }
}

std::vector<PredictionCandidateList::History> PredictionCandidateList::CollectHistories(int n) {
  // The history mode goes before the override: with both set, the braced histories are used.
  if (!history_mode_ && !separator_override_) {
    History history;
    if (!KeyHistory(n, &history)) return {};
    return {std::move(history)};
  }
  return history_mode_ ? BracedHistories(n) : PathHistories(n);
}

bool PredictionCandidateList::KeyHistory(int n, History* history) const {
  const int largest = input_->largest_vertex();
  history->score = from_start_ == nullptr ? 0.0f : from_start_->GetBestScore(largest);
  std::string gathered;
  for (int v = largest; v > 0 && static_cast<int>(history->words.size()) < n;) {
    const InputEdge* edge = SingleKeyEdge(*input_, v);
    if (edge == nullptr) return false;
    // Prepending keeps the characters of a many-character edge in order.
    gathered.insert(0, edge->input_string);
    v = edge->start_vertex;
    // The walk goes backwards, so reaching a separator or vertex 0 completes a word. Keys h, i, t
    // with a separator at vertex 2 give "t" and then "hi"; the reverse below restores the order,
    // and n = 1 would keep just "t".
    if (v == 0 || separators_->Get(v) >= kWordSeparator) {
      history->words.push_back(std::move(gathered));
      gathered.clear();
    }
  }
  std::reverse(history->words.begin(), history->words.end());
  return true;
}

std::vector<PredictionCandidateList::History> PredictionCandidateList::PathHistories(int n) {
  std::vector<History> histories;
  if (viterbi_ == nullptr) return histories;
  std::vector<ScoredStatePath> paths;
  viterbi_->GetBestPaths(input_->largest_vertex(), &paths);
  for (const ScoredStatePath& path : paths) {
    History history;
    history.score = path.score;
    bool ok = true;
    for (auto it = path.states.rbegin();
         ok && it != path.states.rend() && static_cast<int>(history.words.size()) < n; ++it) {
      const DecodingState* state = *it;
      std::string text;
      // One state that does not start at a boundary or yields no text rejects the whole path, as a
      // history with a gap would mislead the models. States beyond the newest n are not examined.
      ok = state != nullptr && (state->flags & DecodingState::kStartsAtBoundary) != 0 &&
           state->provider != nullptr && state->provider->GetValue(*state, &text);
      if (ok) history.words.push_back(std::move(text));
    }
    if (!ok) continue;
    std::reverse(history.words.begin(), history.words.end());
    histories.push_back(std::move(history));
  }
  return histories;
}

std::vector<PredictionCandidateList::History> PredictionCandidateList::BracedHistories(int n) {
  std::vector<History> histories;
  if (viterbi_ == nullptr) return histories;
  const int largest = input_->largest_vertex();
  std::vector<ScoredStatePath> paths;
  viterbi_->GetBestPaths(largest, &paths);
  // Paths that split the same text into different states give equal words. They are merged into
  // one history with the best of their scores.
  std::map<std::vector<std::string>, float> merged;
  for (const ScoredStatePath& path : paths) {
    if (path.states.empty()) continue;
    const DecodingState* last = path.states.back();
    // Paths that stop short of the last vertex, or end in a completion, do not stand for what was
    // typed.
    if (last == nullptr || last->end_vertex != largest || last->provider == nullptr ||
        last->provider->GetStateType(*last) == DecodingState::kCompletionType) {
      continue;
    }
    std::string joined;
    bool ok = true;
    for (const DecodingState* state : path.states) {
      std::string text;
      ok = state != nullptr && state->provider != nullptr &&
           state->provider->GetValue(*state, &text);
      if (!ok) break;
      joined += text;
    }
    if (!ok) continue;
    std::vector<std::string> words;
    size_t end = joined.size();
    for (size_t p = joined.size(); p > 0 && static_cast<int>(words.size()) < n;) {
      --p;
      // Words are cut from the back, each with its opening brace: "x{ab{cd" gives "{cd", then
      // "{ab". Text before the first brace belongs to no word and is dropped.
      if (joined[p] != '{') continue;
      words.push_back(joined.substr(p, end - p));
      end = p;
    }
    std::reverse(words.begin(), words.end());
    auto inserted = merged.emplace(std::move(words), path.score);
    if (!inserted.second) inserted.first->second = std::max(inserted.first->second, path.score);
  }
  for (auto& entry : merged) histories.push_back({entry.first, entry.second});
  return histories;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
