/*
 * Turns edits of the input context into n-gram count changes and applies them to the registered
 * models. LearnFromContexts finds the changed range from both ends, then collects the old words
 * with -1 and the new ones with +1 into the shared pending_ map, where n-grams found on both sides
 * cancel out. FlushPending later scales the negative counts, settles the case of sentence-initial
 * words and sends the result to each model. Methods ending in Locked, as well as CollectNgrams and
 * AccumulateNgrams, expect the caller to hold mu_.
 */
#include "inputmethod/keyboard/decoder/runtime/user_history_learner.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <string_view>

#include "base/logging.h"
#include "inputmethod/keyboard/decoder/android/android_decoder_interface.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/blacklist_interface.h"
#include "inputmethod/keyboard/decoder/runtime/emoji_utils.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_interface.h"

namespace keyboard {
namespace decoder {
namespace runtime {

namespace {

// Contains no space, so it stays a single term when a context is split and joined again.
constexpr char kSentenceStart[] = "<S>";

// The pieces of `text` between spaces, empty ones skipped.
void SplitAtSpaces(std::string_view text, std::vector<std::string>* out) {
  size_t start = 0;
  // The start moves one past each space, and past the end after the last piece, which ends the
  // loop. "a  b" gives "a" and "b", and an empty text gives nothing.
  while (start <= text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out->emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Joins the half-open range [begin, end); an empty range gives an empty string, which stands for
// an n-gram without context.
std::string Join(const std::vector<std::string>& terms, size_t begin, size_t end) {
  std::string joined;
  for (size_t i = begin; i < end; ++i) {
    if (i > begin) joined += ' ';
    joined += terms[i];
  }
  return joined;
}

// The span at `index`, counted from the back when `from_back`.
const TextSpan& SpanAt(const InputContext& context, int index, bool from_back) {
  return context.spans(from_back ? context.spans_size() - 1 - index : index);
}

}  // namespace

UserHistoryLearner::UserHistoryLearner(int max_ngram_order, int unlearning_rate,
                                       const LanguageUtilsInterface* language_utils,
                                       const DecodingContext* decoding_context,
                                       BlacklistInterface* blacklist)
    : max_words_in_ngram_context_(std::max(max_ngram_order - 1, 0)),
      unlearning_rate_(unlearning_rate),
      language_utils_(CHECK_NOTNULL(language_utils)),
      decoding_context_(CHECK_NOTNULL(decoding_context)),
      blacklist_(CHECK_NOTNULL(blacklist)) {
  // A negative rate would turn unlearning into learning. With a rate of 0, each negative change
  // becomes 0 and is skipped in ApplyLocked.
  CHECK_GE(unlearning_rate_, 0);
  LOG_IF(WARNING, unlearning_rate_ == 0) << "Warning: unlearning_rate_ is zero";
}

UserHistoryLearner::~UserHistoryLearner() = default;

int UserHistoryLearner::FindChangedRangeStart(const InputContext& old_context,
                                              const InputContext& new_context,
                                              bool from_back) const {
  const int old_size = old_context.spans_size();
  const int new_size = new_context.spans_size();
  int i = 0;
  // Only the texts are compared; a difference in flags or types alone does not count as a change.
  while (i < old_size && i < new_size &&
         SpanAt(old_context, i, from_back).text() == SpanAt(new_context, i, from_back).text()) {
    ++i;
  }
  // Tells whether a word or an emoji lies in the part that differs. Emoji spans can be separators,
  // yet they are learned as words, so they are tested separately.
  const auto learnable_from = [&](const InputContext& context) {
    for (int k = i; k < context.spans_size(); ++k) {
      const TextSpan& span = SpanAt(context, k, from_back);
      if (!span.is_separator() || IsEmoji(span.text())) return true;
    }
    return false;
  };
  if (!learnable_from(old_context) && !learnable_from(new_context)) {
    // At least as large as either context, so both ranges in LearnFromContexts come out empty.
    return std::max(old_size, new_size);
  }
  const InputContext& longer = old_size > new_size ? old_context : new_context;
  // The index is capped because the common part may cover the shorter context entirely. The longer
  // one has at least one span here, since two empty contexts have already returned above.
  int n = std::min(i, longer.spans_size() - 1);
  // To the separator before the changed word.
  if (IsEmoji(SpanAt(longer, n, from_back).text())) {
    --n;
  } else {
    while (n >= 0 && !SpanAt(longer, n, from_back).is_separator()) --n;
  }
  // Back over the words that n-grams ending in the changed word reach.
  int words = 0;
  bool passed_word = false;
  // A word may span several spans, so it is counted only at the separator that closes it. With 2
  // context words and "a b c d" changed at "d" (span 6), the walk starts at the separator 5,
  // counts "c" at 3 and "b" at 1, and returns 2: the range starts at "b".
  for (; n >= 0; --n) {
    const TextSpan& span = SpanAt(longer, n, from_back);
    if (!span.is_separator()) {
      passed_word = true;
      continue;
    }
    const bool emoji = IsEmoji(span.text());
    words += (emoji ? 1 : 0) + (passed_word ? 1 : 0);
    passed_word = false;
    // An emoji is itself one of the counted words and stays in the range; a plain separator stays
    // outside.
    if (words >= max_words_in_ngram_context_) return emoji ? n : n + 1;
  }
  // The edge came before enough words were found, so nothing on this side is left out.
  return 0;
}

void UserHistoryLearner::AccumulateNgrams(const std::vector<std::string>& words, int delta,
                                          bool sentence_start) {
  const int size = static_cast<int>(words.size());
  for (int k = 0; k < size; ++k) {
    const int num_words_in_context = std::min(k, max_words_in_ngram_context_);
    CHECK_LE(num_words_in_context, max_words_in_ngram_context_);
    const int first = k - num_words_in_context;
    std::string context;
    if (sentence_start && num_words_in_context < max_words_in_ngram_context_) {
      context = kSentenceStart;
      if (num_words_in_context > 0) context += ' ';
    }
    context += Join(words, static_cast<size_t>(first), static_cast<size_t>(k));
    // A new key starts at 0. Words in the range that did not change get -1 from the old context
    // and +1 from the new one under the same key, which leaves 0.
    pending_[NgramKey(words[k], context, sentence_start && first == 0)] += delta;
  }
}

void UserHistoryLearner::CollectNgrams(const InputContext& context, int delta, int start,
                                       int end) {
  // The range may be empty or reversed, when the common front and back overlap; the loop then does
  // nothing.
  start = std::max(start, 0);
  end = std::min(end, context.spans_size());
  std::string buffer;
  std::vector<std::string> words;
  bool sentence_start = false;
  for (int i = start; i < end; ++i) {
    const TextSpan& span = context.spans(i);
    const bool learnable =
        (!span.is_non_word() || language_utils_->IsShortNumberOrEmoji(span.text())) &&
        !span.is_truncated() && !language_utils_->ContainsWordJoining(span.text());
    if (!learnable) {
      // The word in the buffer runs into this span: it is no word either.
      AccumulateNgrams(words, delta, sentence_start);
      buffer.clear();
      words.clear();
      sentence_start = false;
      continue;
    }
    // Only the start of a run of words can be a sentence start. Leading separators leave both
    // lists empty, so the flag may still come from a later span.
    if (words.empty() && buffer.empty() && !sentence_start) {
      sentence_start = span.is_sentence_start();
    }
    if (!span.is_separator()) {
      // Neighbouring spans without a separator between them form one word, so the text is
      // collected until a separator arrives.
      buffer += span.text();
      continue;
    }
    // A single span may hold several words, and each becomes a term of its own.
    SplitAtSpaces(buffer, &words);
    buffer.clear();
    if (IsEmoji(span.text())) {
      words.push_back(span.text());
    } else if (language_utils_->IsSentenceEndSpan(span)) {
      // Cuts the run here, so that no n-gram reaches across the end of a sentence. Other
      // separators keep the run going.
      AccumulateNgrams(words, delta, sentence_start);
      words.clear();
      sentence_start = false;
    }
  }
  SplitAtSpaces(buffer, &words);
  if (!words.empty()) AccumulateNgrams(words, delta, sentence_start);
}

void UserHistoryLearner::LearnFromContexts(const InputContext& old_context,
                                           const InputContext& new_context) {
  // Held over both collections, so that a flush cannot apply the removals without the matching
  // additions.
  MutexLock lock(&mu_);
  if (user_history_models_.empty()) return;
  const int front = FindChangedRangeStart(old_context, new_context, false);
  const int back = FindChangedRangeStart(old_context, new_context, true);
  // The back count is taken off each context's own size, since the two may differ in length.
  CollectNgrams(old_context, -1, front, old_context.spans_size() - back);
  CollectNgrams(new_context, +1, front, new_context.spans_size() - back);
}

void UserHistoryLearner::ApplyLocked(android::AndroidDecoderInterface* decoder,
                                     const NgramKey& key, int32_t count, uint32_t timestamp,
                                     bool remove_from_blacklist,
                                     std::vector<std::string>* removed) {
  // Multiplied in 64 bits and then clamped, so the cast to int below cannot overflow. A count of
  // -2 at rate 3 becomes -6.
  int64_t change = count >= 0 ? count : int64_t{count} * unlearning_rate_;
  change = std::max<int64_t>(change, INT_MIN);
  if (change == 0) return;
  std::string word = std::get<0>(key);
  std::string context = std::get<1>(key);
  // The capital of a sentence's first word may come only from its position, so its case is settled
  // here. For "cat" after "<S> The", an unknown "The" becomes "the"; if both forms are known, "<S>
  // The" is dropped and "cat" is counted without context; if only "The" is known, it stays.
  if (std::get<2>(key)) {
    std::vector<std::string> terms;
    SplitAtSpaces(context, &terms);
    terms.push_back(word);
    const size_t first_term_index = terms[0] == kSentenceStart ? 1 : 0;
    // Only a typed "<S>" alone, under a unigram model, leaves no real term.
    if (first_term_index >= terms.size()) return;
    const std::string& first = terms[first_term_index];
    if (language_utils_->IsCapitalized(first)) {
      const std::string lower = language_utils_->ToLower(first);
      const bool known = !decoder->GetLanguageModelsContainingTerm(first).empty();
      if (!known) {
        terms[first_term_index] = lower;
      } else if (!decoder->GetLanguageModelsContainingTerm(lower).empty()) {
        // Known both ways: the sentence start says nothing of its case.
        terms.erase(terms.begin(), terms.begin() + first_term_index + 1);
        // The ambiguous word was the counted word itself, so there is nothing left to count.
        if (terms.empty()) return;
      }
    }
    word = terms.back();
    context = Join(terms, 0, terms.size() - 1);
  }
  for (const auto& model : user_history_models_) {
    decoder->IncrementNgram(model.second, word, context, static_cast<int>(change), timestamp);
  }
  if (!remove_from_blacklist || change <= 0) return;
  std::vector<std::string> context_words;
  SplitAtSpaces(context, &context_words);
  std::string phrase = word;
  if (blacklist_->Remove(phrase)) removed->push_back(phrase);
  // Lengthens the phrase to the left, one context word at a time: "york" after "in new" tries
  // "york", "new york" and "in new york".
  for (size_t i = context_words.size(); i > 0; --i) {
    phrase = context_words[i - 1] + " " + phrase;
    if (blacklist_->Remove(phrase)) removed->push_back(phrase);
  }
}

std::vector<std::string> UserHistoryLearner::FlushPendingLocked(
    android::AndroidDecoderInterface* decoder, bool remove_from_blacklist) {
  std::vector<std::string> removed;
  if (user_history_models_.empty()) return removed;
  const uint32_t timestamp = static_cast<uint32_t>(time(nullptr));
  // Shorter contexts first: a personal model drops context words it does
  // not know, so the words a text brings must be in it before the n-grams
  // that follow them.
  std::vector<const std::pair<const NgramKey, int32_t>*> entries;
  entries.reserve(pending_.size());
  // Pointers into the map avoid copying the keys. They stay valid because ApplyLocked does not
  // touch pending_, which is cleared only after the loop.
  for (const auto& entry : pending_) entries.push_back(&entry);
  const auto context_words = [](const NgramKey& key) {
    const std::string& context = std::get<1>(key);
    // One more than the number of spaces; "<S>" counts as a word, so "<S> foo" has 2.
    return context.empty() ? 0 : 1 + std::count(context.begin(), context.end(), ' ');
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const auto* a, const auto* b) {
    return context_words(a->first) < context_words(b->first);
  });
  for (const auto* entry : entries) {
    ApplyLocked(decoder, entry->first, entry->second, timestamp, remove_from_blacklist, &removed);
  }
  pending_.clear();
  return removed;
}

std::vector<std::string> UserHistoryLearner::FlushPending(
    android::AndroidDecoderInterface* decoder, bool remove_from_blacklist) {
  MutexLock lock(&mu_);
  return FlushPendingLocked(decoder, remove_from_blacklist);
}

void UserHistoryLearner::SetUserHistoryFilePath(const std::string& user_history_filepath,
                                                int id) {
  CHECK(!user_history_filepath.empty());
  MutexLock lock(&mu_);
  user_history_models_[id] = user_history_filepath;
}

bool UserHistoryLearner::FlushModelsLocked(android::AndroidDecoderInterface* decoder) {
  bool any = false;
  for (const auto& model : user_history_models_) {
    // The loop goes on after a success, so that each model with a path gets its save.
    if (!model.second.empty() && decoder->FlushDynamicLm(model.second)) any = true;
  }
  return any;
}

void UserHistoryLearner::RemoveUserHistory(android::AndroidDecoderInterface* decoder, int id) {
  MutexLock lock(&mu_);
  if (user_history_models_.count(id) > 0) {
    // The pending changes must be applied while `id` is still registered, or its model would miss
    // them, and the save must come after them.
    FlushPendingLocked(decoder, true);
    FlushModelsLocked(decoder);
  }
  user_history_models_.erase(id);
  pending_.clear();
}

void UserHistoryLearner::ClearPending() {
  MutexLock lock(&mu_);
  pending_.clear();
}

void UserHistoryLearner::Forget(android::AndroidDecoderInterface* decoder,
                                const std::string& word) {
  MutexLock lock(&mu_);
  for (const auto& model : user_history_models_) decoder->RemoveTerm(model.second, word);
  for (auto& entry : pending_) {
    // The entry stays in the map with count 0, which ApplyLocked skips; later typing counts up
    // again from there.
    if (std::get<0>(entry.first) == word) entry.second = 0;
  }
}

int UserHistoryLearner::GetUserHistoryCount(android::AndroidDecoderInterface* decoder,
                                            const std::string& term) {
  ReaderMutexLock lock(&mu_);
  int count = 0;
  for (const auto& model : user_history_models_) {
    // Each model receives the same increments, so a sum would count the same typing once per
    // model. The empty context asks for the count of the term alone.
    count = std::max(count, decoder->GetNgramCount(model.second, term, ""));
  }
  return count;
}

bool UserHistoryLearner::FlushModels(android::AndroidDecoderInterface* decoder) {
  MutexLock lock(&mu_);
  return FlushModelsLocked(decoder);
}

std::map<UserHistoryLearner::NgramKey, int32_t> UserHistoryLearner::PendingForTest() {
  MutexLock lock(&mu_);
  // Returns a copy, so the caller can read it after the lock is released.
  return pending_;
}

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
