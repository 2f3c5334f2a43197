// The n-gram language-model interface through which the HMM engine scores
// word sequences by integer word ids.
//
//   int ids[3] = {lm->GetSentenceStartId(), lm->WordToId("the"), lm->WordToId("cat")};
//   float score = lm->LookupNGram(ids, 3, nullptr, nullptr);   // ln P(cat | <s> the)
//
//   uint64_t history = lm->GetSentenceStartHistory();          // with history states
//   score = lm->LookupNGramWithHistory(history, ids[1], &history, nullptr);
//
// Scores are natural-log floats (0 is certain). A history is a 64-bit value
// whose meaning belongs to the model. Ids and histories come from callers
// and from data: implementations check them and never index with them
// unchecked. Models are immutable once loaded and may be read from any number
// of threads.
#ifndef NLP_LM_PUBLIC_LM_BASE_H_
#define NLP_LM_PUBLIC_LM_BASE_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class LMBase {
 public:
  virtual ~LMBase() = default;

  virtual std::string GetName() const = 0;
  virtual int WordToId(const std::string& word) const = 0;
  // The word of `id`, empty when unknown.
  virtual std::string IdToWord(int id) const = 0;
  virtual int GetVocabularySize() const = 0;
  // The special ids: the highest word id, sentence start, sentence end, the
  // unknown word, the excluded word and one more; -1 when not set.
  virtual int GetMaxWordId() const = 0;
  virtual int GetSentenceStartId() const = 0;
  virtual int GetSentenceEndId() const = 0;
  virtual int GetUnknownWordId() const = 0;
  virtual int GetExcludedWordId() const = 0;
  virtual int GetSpecialId5() const = 0;
  virtual uint64_t GetEmptyHistory() const = 0;
  virtual uint64_t GetSentenceStartHistory() const = 0;
  // The score of words[n - 1] given the words before it. `new_history` and
  // `found_order` (the longest n-gram the model holds for it) may be null.
  virtual float LookupNGram(const int* words, int n, uint64_t* new_history,
                            int* found_order) const = 0;
  // The words of `history` into `words` (room for GetMaxOrder ids).
  virtual bool FindHistory(uint64_t history, int* words, int* count) const = 0;
  virtual uint64_t GetHistoryFromNGram(const int* words, int n) const = 0;
  virtual int GetMaxOrder() const = 0;
  virtual int GetHistoryOrder() const = 0;
  virtual void SetMaxOrder(int order) = 0;

  // Tags: only the default tag exists in this system.
  virtual void SetDefaultTag(int tag);
  virtual int GetDefaultTag() const { return -1; }
  virtual bool has_tagged_models() const { return false; }
  virtual void GetStats(std::map<std::string, int64_t>* stats) const;
  virtual bool SupportsHistories() const { return false; }
  virtual bool SupportsNextWordsLookup() const { return false; }

  // The history's words followed by `word`, cut to the last
  // GetHistoryOrder() - 1 words once it reaches that order.
  virtual uint64_t GetNextHistory(uint64_t history, int word) const;
  // Nothing when `ids` is null.
  virtual void WordsToIds(const std::vector<std::string>& words, std::vector<int>* ids) const;
  virtual void IdsToWords(const std::vector<int>& ids, std::vector<std::string>* words) const;
  // "[id id ...]", or "[*UNKNOWN HISTORY 0x...*]" for a history the model
  // does not know.
  virtual std::string HistoryToString(uint64_t history) const;
  // LookupNGram of the history's words followed by `word`. A history the
  // model does not know is a fatal check; models with history states
  // override it.
  virtual float LookupNGramWithHistory(uint64_t history, int word, uint64_t* new_history,
                                       int* found_order) const;
  // Up to `k` likely next words after `context` (n ids), with their scores
  // and, when `orders` is given, the orders they were found at.
  virtual void LookupNGramNextWordsContinuedBackoff(const int* context, int n, int k, int* count,
                                                    std::vector<int>* words,
                                                    std::vector<float>* scores,
                                                    std::vector<int>* orders) const;

  // The sum of LookupNGramWithHistory over the ids from the sentence-start
  // (or empty) history, plus the sentence end when `end` is set.
  virtual float ScoreWords(const int* ids, int n, bool start, bool end) const;
  // One ScoreWords per tag into *costs.
  virtual void ScoreWordsPerTag(const std::vector<int>& tags, const std::vector<int>& ids,
                                bool start, bool end, std::vector<float>* costs);
  virtual float ScoreWordsCost(const std::vector<int>& ids, bool start, bool end);
  // Each sentence (words separated by " ") scored with LookupNGram over all
  // its words; `found_orders` may be null.
  virtual void ScoreSentences(const std::vector<std::string>& sentences,
                              std::vector<float>* costs, std::vector<int>* found_orders) const;
  virtual float ScoreSentence(const std::string& sentence, int* found_order) const;
};

#endif  // NLP_LM_PUBLIC_LM_BASE_H_
