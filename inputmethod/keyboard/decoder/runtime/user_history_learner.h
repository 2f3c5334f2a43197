// Learns what the user writes into the user-history models (personal
// dynamic models, named by their file paths).
//
// Each change of the input context is compared before and after: the
// n-grams of the words that left the text are unlearned and those of the
// words that entered it learned, as pending count changes. FlushPending
// applies them to every user-history model through the Android decoder,
// and takes learned words (and the phrases ending in them) off the
// blacklists.
//
// Thread-safe: every operation holds the learner's mutex (the count lookup
// as a reader) for its whole duration, calls into the decoder included; the
// learner's lock comes before the decoder's and the blacklists'.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_USER_HISTORY_LEARNER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_USER_HISTORY_LEARNER_H_

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"

namespace keyboard {
namespace decoder {

class InputContext;

namespace android {
class AndroidDecoderInterface;
}  // namespace android

namespace runtime {

class BlacklistInterface;
class DecodingContext;
class LanguageUtilsInterface;

class UserHistoryLearnerInterface {
 public:
  virtual ~UserHistoryLearnerInterface() = default;

  // Counts the n-gram changes from `old_context` to `new_context`; nothing
  // without a user-history model.
  virtual void LearnFromContexts(const InputContext& old_context,
                                 const InputContext& new_context) = 0;
  // Applies and clears the pending changes; returns the words and phrases
  // taken off the blacklists.
  virtual std::vector<std::string> FlushPending(android::AndroidDecoderInterface* decoder,
                                                bool remove_from_blacklist) = 0;
  // Registers the model at `user_history_filepath` (not empty) under `id`,
  // replacing an earlier one.
  virtual void SetUserHistoryFilePath(const std::string& user_history_filepath, int id) = 0;
  // Applies the pending changes and flushes the models, then forgets `id`.
  virtual void RemoveUserHistory(android::AndroidDecoderInterface* decoder, int id) = 0;
  virtual void ClearPending() = 0;
  // Removes `word` from every user-history model and zeroes its pending
  // changes.
  virtual void Forget(android::AndroidDecoderInterface* decoder, const std::string& word) = 0;
  // The largest count of `term` over the user-history models; 0 with none.
  virtual int GetUserHistoryCount(android::AndroidDecoderInterface* decoder,
                                  const std::string& term) = 0;
  // Saves every user-history model; true when at least one save succeeded.
  virtual bool FlushModels(android::AndroidDecoderInterface* decoder) = 0;
};

class UserHistoryLearner : public UserHistoryLearnerInterface {
 public:
  // `max_ngram_order` is the models' order; `unlearning_rate` (>= 0)
  // multiplies negative changes. The other three are borrowed.
  UserHistoryLearner(int max_ngram_order, int unlearning_rate,
                     const LanguageUtilsInterface* language_utils,
                     const DecodingContext* decoding_context, BlacklistInterface* blacklist);
  ~UserHistoryLearner() override;

  UserHistoryLearner(const UserHistoryLearner&) = delete;
  UserHistoryLearner& operator=(const UserHistoryLearner&) = delete;

  void LearnFromContexts(const InputContext& old_context,
                         const InputContext& new_context) override;
  std::vector<std::string> FlushPending(android::AndroidDecoderInterface* decoder,
                                        bool remove_from_blacklist) override;
  void SetUserHistoryFilePath(const std::string& user_history_filepath, int id) override;
  void RemoveUserHistory(android::AndroidDecoderInterface* decoder, int id) override;
  void ClearPending() override;
  void Forget(android::AndroidDecoderInterface* decoder, const std::string& word) override;
  int GetUserHistoryCount(android::AndroidDecoderInterface* decoder,
                          const std::string& term) override;
  bool FlushModels(android::AndroidDecoderInterface* decoder) override;

  // A pending n-gram: the word, its context (the words before it joined by
  // " ", after "<S>" when the n-gram starts a sentence and is shorter than
  // the order), and whether the context starts at the sentence's first word.
  using NgramKey = std::tuple<std::string, std::string, bool>;
  std::map<NgramKey, int32_t> PendingForTest();

  // The number of spans at the front (or, with from_back, at the back) of
  // both contexts that the change leaves alone together with the n-grams
  // they take part in.
  int FindChangedRangeStart(const InputContext& old_context, const InputContext& new_context,
                            bool from_back) const;
  // Adds `delta` to the n-grams of the words of spans [start, end).
  // Requires mu_ as writer.
  void CollectNgrams(const InputContext& context, int delta, int start, int end);
  // Adds `delta` to every n-gram ending in one of `words`. Requires mu_ as
  // writer.
  void AccumulateNgrams(const std::vector<std::string>& words, int delta, bool sentence_start);

 private:
  // Requires mu_ as writer.
  std::vector<std::string> FlushPendingLocked(android::AndroidDecoderInterface* decoder,
                                              bool remove_from_blacklist);
  void ApplyLocked(android::AndroidDecoderInterface* decoder, const NgramKey& key,
                   int32_t count, uint32_t timestamp, bool remove_from_blacklist,
                   std::vector<std::string>* removed);
  bool FlushModelsLocked(android::AndroidDecoderInterface* decoder);

  const int max_words_in_ngram_context_;
  const int unlearning_rate_;
  const LanguageUtilsInterface* const language_utils_;
  [[maybe_unused]] const DecodingContext* const decoding_context_;
  BlacklistInterface* const blacklist_;

  Mutex mu_;
  std::unordered_map<int32_t, std::string> user_history_models_;
  std::map<NgramKey, int32_t> pending_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_USER_HISTORY_LEARNER_H_
