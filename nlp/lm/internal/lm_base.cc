/*
 * Supplies default behaviour for language models on top of a few primitives that a model must
 * implement. Scoring by history decodes the 64-bit state into word ids with FindHistory, appends
 * the new word and hands the sequence to LookupNGram; ScoreWords chains such lookups by feeding
 * the returned history into the next one. Text sentences take another path, through WordsToIds
 * straight to a single LookupNGram. Operations with no sensible default end in a fatal log, so a
 * model has to override them before they are called.
 */
#include "nlp/lm/public/lm_base.h"

#include <memory>

#include "base/logging.h"
#include "base/stringprintf.h"

void LMBase::SetDefaultTag(int tag) {
  (void)tag;
  LOG(FATAL) << "SetDefaultTag not implemented";
}

void LMBase::GetStats(std::map<std::string, int64_t>* stats) const {
  CHECK(stats != nullptr);
  stats->clear();
}

// Decodes the history, appends `word` and re-encodes the tail. With history order 3, words 5 7
// followed by 9 give count 3 and keep 2, so 7 9 is encoded.
uint64_t LMBase::GetNextHistory(uint64_t history, int word) const {
  const int order = GetMaxOrder();
  std::vector<int> words(static_cast<size_t>(order > 0 ? order : 0) + 1);
  int count = 0;
  // The bound leaves a slot for `word`. A history that cannot be decoded counts as empty here,
  // whereas LookupNGramWithHistory treats it as fatal.
  if (!FindHistory(history, words.data(), &count) || count < 0 ||
      static_cast<size_t>(count) >= words.size()) {
    count = 0;
  }
  words[static_cast<size_t>(count)] = word;
  ++count;
  const int keep = GetHistoryOrder() - 1;
  // A history order of 0 or less skips the cut, so a negative keep is not passed on as a length.
  if (GetHistoryOrder() > 0 && count >= GetHistoryOrder()) {
    return GetHistoryFromNGram(words.data() + (count - keep), keep);
  }
  return GetHistoryFromNGram(words.data(), count);
}

void LMBase::WordsToIds(const std::vector<std::string>& words, std::vector<int>* ids) const {
  if (ids == nullptr) return;
  ids->resize(words.size());
  for (size_t i = 0; i < words.size(); ++i) (*ids)[i] = WordToId(words[i]);
}

void LMBase::IdsToWords(const std::vector<int>& ids, std::vector<std::string>* words) const {
  if (words == nullptr) return;
  words->resize(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) (*words)[i] = IdToWord(ids[i]);
}

std::string LMBase::HistoryToString(uint64_t history) const {
  const int order = GetMaxOrder();
  std::vector<int> words(static_cast<size_t>(order > 0 ? order : 0) + 1);
  int count = 0;
  // Nothing is appended here, so a count that fills the whole buffer is still accepted.
  if (FindHistory(history, words.data(), &count) && count >= 0 &&
      static_cast<size_t>(count) <= words.size()) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += " ";
      text += std::to_string(words[static_cast<size_t>(i)]);
    }
    return text + "]";
  }
  return StringPrintf("[*UNKNOWN HISTORY 0x%llx*]", static_cast<unsigned long long>(history));
}

float LMBase::LookupNGramWithHistory(uint64_t old_history, int word, uint64_t* new_history,
                                     int* found_order) const {
  const int order = GetMaxOrder();
  const size_t room = static_cast<size_t>(order > 0 ? order : 0) + 1;
  std::unique_ptr<int[]> words(new int[room]);
  int nwords = 0;
  // FindHistory fills the buffer inside the CHECK, so removing the check would also remove the
  // decoding.
  CHECK(FindHistory(old_history, words.get(), &nwords))
      << StringPrintf(": history=%llx not found", static_cast<unsigned long long>(old_history));
  CHECK(nwords >= 0 && static_cast<size_t>(nwords) < room);
  words[static_cast<size_t>(nwords)] = word;
  return LookupNGram(words.get(), nwords + 1, new_history, found_order);
}

void LMBase::LookupNGramNextWordsContinuedBackoff(const int* context, int n, int k, int* count,
                                                  std::vector<int>* words,
                                                  std::vector<float>* scores,
                                                  std::vector<int>* orders) const {
  (void)context;
  (void)n;
  (void)k;
  (void)count;
  (void)words;
  (void)scores;
  (void)orders;
  LOG(FATAL) << "LookupNGramNextWordsContinuedBackoff not implemented.";
}

float LMBase::ScoreWords(const int* ids, int n, bool start, bool end) const {
  CHECK(ids != nullptr);
  CHECK(n >= 0);
  uint64_t history = start ? GetSentenceStartHistory() : GetEmptyHistory();
  double sum = 0.0;
  // The old history goes in by value, so the same variable can receive the next state.
  for (int i = 0; i < n; ++i) sum += LookupNGramWithHistory(history, ids[i], &history, nullptr);
  if (end) sum += LookupNGramWithHistory(history, GetSentenceEndId(), &history, nullptr);
  return static_cast<float>(sum);
}

void LMBase::ScoreWordsPerTag(const std::vector<int>& tags, const std::vector<int>& ids,
                              bool start, bool end, std::vector<float>* costs) {
  CHECK(costs);
  costs->clear();
  const int previous = GetDefaultTag();
  for (int tag : tags) {
    if (tag != GetDefaultTag()) SetDefaultTag(tag);
    // data() of an empty vector may be null, which ScoreWords rejects; the dummy satisfies the
    // check and is not read because n is 0.
    static const int kNoWord = 0;
    costs->push_back(ScoreWords(ids.empty() ? &kNoWord : ids.data(), static_cast<int>(ids.size()),
                                start, end));
  }
  // The loop may have left another tag in force, so the earlier default is put back for later
  // calls.
  if (previous != GetDefaultTag()) SetDefaultTag(previous);
}

float LMBase::ScoreWordsCost(const std::vector<int>& ids, bool start, bool end) {
  std::vector<float> costs;
  // Asking for the current tag avoids any switch, so this also works on models that keep the fatal
  // SetDefaultTag.
  ScoreWordsPerTag({GetDefaultTag()}, ids, start, end, &costs);
  CHECK(costs.size() == 1);
  return costs[0];
}

void LMBase::ScoreSentences(const std::vector<std::string>& sentences, std::vector<float>* costs,
                            std::vector<int>* found_orders) const {
  CHECK(costs != nullptr);
  costs->clear();
  if (found_orders != nullptr) found_orders->clear();
  for (const std::string& sentence : sentences) {
    std::vector<std::string> words;
    size_t begin = 0;
    // For "a  b" the passes yield "a", an empty piece that is skipped, and "b". After a trailing
    // space begin equals the size, find returns npos and the loop ends without adding a word.
    while (begin <= sentence.size()) {
      const size_t space = sentence.find(' ', begin);
      const size_t stop = space == std::string::npos ? sentence.size() : space;
      if (stop > begin) words.push_back(sentence.substr(begin, stop - begin));
      if (space == std::string::npos) break;
      begin = space + 1;
    }
    std::vector<int> ids;
    WordsToIds(words, &ids);
    int found = 0;
    // One lookup covers the sentence, so the result is not a sum over words as in ScoreWords. A
    // sentence without words scores 0 with found order 0, which keeps both outputs aligned with
    // the input.
    const float score =
        ids.empty() ? 0.0f
                    : LookupNGram(ids.data(), static_cast<int>(ids.size()), nullptr, &found);
    costs->push_back(score);
    if (found_orders != nullptr) found_orders->push_back(found);
  }
}

float LMBase::ScoreSentence(const std::string& sentence, int* found_order) const {
  std::vector<float> costs;
  std::vector<int> found;
  ScoreSentences({sentence}, &costs, &found);
  CHECK(costs.size() == 1);
  CHECK(found.size() == 1);
  if (found_order != nullptr) *found_order = found[0];
  return costs[0];
}
