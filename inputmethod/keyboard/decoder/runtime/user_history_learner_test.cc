/*
 * Checks how edits between two text contexts turn into n-gram counts, and how those counts reach a
 * personal language model. Most tests build contexts from token lists, pass a before and after
 * pair to LearnFromContexts, and compare the pending map. They then call FlushPending, which hands
 * the pending changes to a recording decoder, and compare the recorded increments. The fixture
 * shares one decoder and one blacklist between the steps of a test, so several tests clear the
 * recordings before the step they look at. The last test repeats the path with a real decoder and
 * a model file on disk.
 */
#include "inputmethod/keyboard/decoder/runtime/user_history_learner.h"

#include <cctype>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/android/android_decoder.h"
#include "inputmethod/keyboard/decoder/android/android_decoder_interface.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/blacklist.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

using Key = UserHistoryLearner::NgramKey;
using Pending = std::map<Key, int32_t>;

constexpr int kWarning = 5;
constexpr char kEmoji[] = "\xF0\x9F\x98\x80";  // U+1F600

// Records what the learner asks of the decoder.
class FakeDecoder : public android::AndroidDecoderInterface {
 public:
  // One IncrementNgram call. The last argument of that call is not kept, so expectations cannot
  // depend on it; the other four all take part in the comparison.
  struct Increment {
    std::string file, term, context;
    int delta;
    bool operator==(const Increment& o) const {
      return std::tie(file, term, context, delta) == std::tie(o.file, o.term, o.context, o.delta);
    }
  };

  void AddLanguageModel(const std::string&, const std::string&, const LexiconInterface*,
                        std::unique_ptr<LanguageModelInterface>) override {}
  void AddBadwords(const std::vector<std::string>&) override {}
  float Decode(const TouchData&, const std::string&, std::vector<ScoredCandidate>*) override {
    return 0;
  }
  float DecodeText(const std::string&, const std::string&,
                   std::vector<ScoredCandidate>*) override {
    return 0;
  }
  bool OpenDynamicLm(const LanguageModelDescriptor&, bool) override { return true; }
  void CloseDynamicLm(const std::string&) override {}
  void SetKeyboardLayout(const KeyboardLayout&) override {}
  void SetLoudsLmParams(const keyboard::lm::LoudsLmParams&) override {}
  // The lookup is case-sensitive: with known = {"Hello"}, "hello" gives an empty list.
  // SentenceInitialCapitals uses this to steer which spelling is learned.
  std::vector<std::string> GetLanguageModelsContainingTerm(std::string_view term) override {
    if (known.count(std::string(term)) > 0) return {"some.lm"};
    return {};
  }
  std::vector<std::vector<float>> ComputeLmScores(const std::string&,
                                                  const std::vector<android::LmScoreRequest>&)
      override {
    return {};
  }
  // Calls are kept in order and the views are copied, as they need not outlive the call. `counts`
  // is left alone, so recorded increments don't change what GetNgramCount answers. There is no
  // lock here: the concurrent test needs the learner to make these calls one at a time.
  void IncrementNgram(const std::string& file, std::string_view term, std::string_view context,
                      int delta, uint32_t) override {
    increments.push_back({file, std::string(term), std::string(context), delta});
  }
  // Every attempt is recorded, but it succeeds just for files listed in flush_ok. That set starts
  // empty, so flushes fail unless a test says otherwise.
  bool FlushDynamicLm(const std::string& file) override {
    flushed.push_back(file);
    return flush_ok.count(file) > 0;
  }
  bool RemoveTerm(const std::string& file, std::string_view term) override {
    removed_terms.push_back(file + ":" + std::string(term));
    return true;
  }
  // Counts exist for single words alone, under "file:term"; a query with a context gives 0.
  int GetNgramCount(const std::string& file, std::string_view term,
                    std::string_view context) override {
    if (!context.empty()) return 0;
    const auto it = counts.find(file + ":" + std::string(term));
    return it == counts.end() ? 0 : it->second;
  }
  void SetFilterTypedBadwords(bool) override {}
  void ApplyCandidateToSpans(const ScoredCandidate&) override {}

  std::set<std::string> known;
  std::vector<Increment> increments;
  std::vector<std::string> flushed;
  std::set<std::string> flush_ok;
  std::vector<std::string> removed_terms;
  std::map<std::string, int> counts;
};

// The first byte decides, so "x-y" is a word while an emoji, whose first byte is 0xF0, is a
// separator. The cast to unsigned char matters because std::isalnum is undefined for negative
// values other than EOF.
bool IsWordToken(const std::string& token) {
  return !token.empty() && static_cast<unsigned char>(token[0]) < 0x80 &&
         (std::isalnum(static_cast<unsigned char>(token[0])) || token[0] == '\'');
}

// Spans of `tokens`: words, or separators (white space, punctuation and
// emoji); sentence starts after ".", "!" and "?" and at the front.
InputContext Context(const std::vector<std::string>& tokens) {
  InputContext context;
  bool sentence_start = true;
  for (const std::string& token : tokens) {
    TextSpan* span = context.add_spans();
    span->set_text(token);
    if (!IsWordToken(token)) {
      span->set_is_separator(true);
      // Other separators leave the flag as it is. In {"tea", ".", " ", "Hot"} the space does not
      // use it up, so "Hot" is still marked as a sentence start.
      if (token == "." || token == "!" || token == "?") sentence_start = true;
      continue;
    }
    span->set_is_sentence_start(sentence_start);
    sentence_start = false;
  }
  return context;
}

// The non-zero entries.
Pending NonZero(const Pending& pending) {
  Pending result;
  for (const auto& entry : pending) {
    // Opposite changes to the same key can add up to 0. Dropping such entries keeps a comparison
    // independent of whether the learner erases them or leaves them in the map.
    if (entry.second != 0) result.insert(entry);
  }
  return result;
}

// googletest builds a new fixture for each test, so blacklist entries and recorded calls don't
// leak from one test to the next.
class UserHistoryLearnerTest : public ::testing::Test {
 protected:
  UserHistoryLearnerTest()
      : language_utils_(language_test_util::NewDelegator(language_test_util::EnglishParams(),
                                                         &decoding_context_)) {}

  // The learner is given plain pointers to fixture members, so it must not be used after the
  // fixture is gone. An order of 3 allows two words of context, and the model is registered under
  // id 0, which RemoveUserHistory later refers to.
  std::unique_ptr<UserHistoryLearner> NewLearner(int order = 3, int rate = 2) {
    auto learner = std::make_unique<UserHistoryLearner>(order, rate, language_utils_.get(),
                                                        &decoding_context_, &blacklist_);
    learner->SetUserHistoryFilePath("/uh/en.dlm", 0);
    return learner;
  }

  // Declared before language_utils_, which is built with its address; members are destroyed in
  // reverse order, so the context outlives its user.
  DecodingContext decoding_context_;
  std::unique_ptr<LanguageUtilsInterface> language_utils_;
  Blacklist blacklist_;
  FakeDecoder decoder_;
};

TEST_F(UserHistoryLearnerTest, NothingWithoutAModel) {
  // Built directly because NewLearner would register a model path. Without one, learning leaves
  // nothing pending, and the later calls have nothing to work on.
  UserHistoryLearner learner(3, 2, language_utils_.get(), &decoding_context_, &blacklist_);
  learner.LearnFromContexts(Context({}), Context({"hello", " ", "world"}));
  EXPECT_TRUE(learner.PendingForTest().empty());
  EXPECT_TRUE(learner.FlushPending(&decoder_, true).empty());
  EXPECT_EQ(learner.GetUserHistoryCount(&decoder_, "hello"), 0);
  EXPECT_FALSE(learner.FlushModels(&decoder_));
  EXPECT_TRUE(decoder_.increments.empty());
}

TEST_F(UserHistoryLearnerTest, NewWordAtTheEndCountsOnlyItsNgrams) {
  const auto learner = NewLearner();
  learner->LearnFromContexts(Context({"we", " ", "like", " ", "tea", "."}),
                             Context({"we", " ", "like", " ", "tea", ".", " ", "Hot", " ", "tea"}));
  // The first sentence is outside the change; "Hot" starts a sentence.
  EXPECT_EQ(NonZero(learner->PendingForTest()),
            (Pending{{Key{"Hot", "<S>", true}, 1}, {Key{"tea", "<S> Hot", true}, 1}}));

  const auto typing = NewLearner();
  // Two words of context fill order 3, so "<S>" has dropped out of "we like". The new word gives
  // one key with its longest context, not one key for each shorter context as well.
  typing->LearnFromContexts(Context({"we", " ", "like"}), Context({"we", " ", "like", " ", "tea"}));
  EXPECT_EQ(NonZero(typing->PendingForTest()), (Pending{{Key{"tea", "we like", true}, 1}}));
}

TEST_F(UserHistoryLearnerTest, DeletingACountedWordUnlearnsAtTheRate) {
  const auto learner = NewLearner(3, 2);
  const InputContext before = Context({"i", " ", "like", " ", "tea"});
  const InputContext after = Context({"i", " ", "like"});
  learner->LearnFromContexts(Context({}), before);
  // Flushing here empties the pending map. Otherwise the +1 for "tea" would still be waiting and
  // would cancel the -1 of the deletion below.
  learner->FlushPending(&decoder_, false);
  decoder_.increments.clear();
  learner->LearnFromContexts(before, after);
  // The pending change is the plain -1; the unlearning rate comes in when flushing, where -1 times
  // 2 gives the -2 expected below.
  EXPECT_EQ(NonZero(learner->PendingForTest()), (Pending{{Key{"tea", "i like", true}, -1}}));
  learner->FlushPending(&decoder_, false);
  EXPECT_EQ(decoder_.increments,
            (std::vector<FakeDecoder::Increment>{{"/uh/en.dlm", "tea", "i like", -2}}));
  EXPECT_TRUE(learner->PendingForTest().empty());
}

// LearnFromContexts gets no decoder, so a pending key keeps the capital as typed, and which
// spelling to learn is settled in FlushPending. In the last case of the table "Hello" is
// ambiguous: it gets no increment, and "world" is learned with an empty context instead of "<S>
// Hello".
TEST_F(UserHistoryLearnerTest, SentenceInitialCapitals) {
  const struct {
    std::set<std::string> known;
    std::vector<FakeDecoder::Increment> want;
  } cases[] = {
      // Known in neither case: learned in lower case.
      {{}, {{"/uh/en.dlm", "hello", "<S>", 1}, {"/uh/en.dlm", "world", "<S> hello", 1}}},
      {{"hello"}, {{"/uh/en.dlm", "hello", "<S>", 1}, {"/uh/en.dlm", "world", "<S> hello", 1}}},
      // Known only capitalised: kept.
      {{"Hello"}, {{"/uh/en.dlm", "Hello", "<S>", 1}, {"/uh/en.dlm", "world", "<S> Hello", 1}}},
      // Known both ways: the capitalised word and what precedes it go.
      {{"Hello", "hello"}, {{"/uh/en.dlm", "world", "", 1}}},
  };
  for (const auto& c : cases) {
    const auto learner = NewLearner();
    decoder_.known = c.known;
    decoder_.increments.clear();
    learner->LearnFromContexts(Context({}), Context({"Hello", " ", "world"}));
    learner->FlushPending(&decoder_, false);
    EXPECT_EQ(decoder_.increments, c.want) << ::testing::PrintToString(c.known);
  }
}

// Learning "tea" after "we like" clears the word itself and each phrase that ends in it, listed
// from shortest to longest. "like" stays, since here it is context and not the learned word.
TEST_F(UserHistoryLearnerTest, LearningTakesWordsAndPhrasesOffTheBlacklist) {
  for (const char* word : {"tea", "like tea", "we like tea", "like"}) blacklist_.Add(word);
  const auto learner = NewLearner();
  learner->LearnFromContexts(Context({"we", " ", "like"}), Context({"we", " ", "like", " ", "tea"}));
  EXPECT_EQ(learner->FlushPending(&decoder_, true),
            (std::vector<std::string>{"tea", "like tea", "we like tea"}));
  EXPECT_EQ(blacklist_.GetWords(), std::set<std::string>{"like"});

  // Without removal, and for an unlearned word, the blacklist stays.
  blacklist_.Add("tea");
  // Passing false applies the learning but leaves "tea" blacklisted. It also empties the pending
  // map, so the deletion that follows is a clean -1 and not a cancelled pair.
  learner->LearnFromContexts(Context({"we", " ", "like"}), Context({"we", " ", "like", " ", "tea"}));
  EXPECT_TRUE(learner->FlushPending(&decoder_, false).empty());
  learner->LearnFromContexts(Context({"we", " ", "like", " ", "tea"}), Context({"we", " ", "like"}));
  EXPECT_TRUE(learner->FlushPending(&decoder_, true).empty());
  EXPECT_EQ(blacklist_.GetWords().count("tea"), 1u);
}

TEST_F(UserHistoryLearnerTest, ZeroUnlearningRateWarnsOnceAndDropsNegativeChanges) {
  // The capture has to exist before the learner, as the warning is logged while the learner is
  // constructed. The second count shows that flushing adds no further warning.
  testing_util::ScopedLogCapture capture;
  const auto learner = NewLearner(3, 0);
  EXPECT_EQ(capture.Count(kWarning, "Warning: unlearning_rate_ is zero"), 1);
  // Deleting "tea" would give -1, but a rate of 0 turns it into no change, so the decoder is not
  // called at all.
  learner->LearnFromContexts(Context({"tea"}), Context({}));
  learner->FlushPending(&decoder_, false);
  EXPECT_TRUE(decoder_.increments.empty());
  EXPECT_EQ(capture.Count(kWarning, "Warning: unlearning_rate_ is zero"), 1);
}

TEST_F(UserHistoryLearnerTest, WhatMakesWordsAndSequences) {
  // An order of 2 leaves one word of context, which is why "tea" is expected after "good" and not
  // after "<S> good". The expected flag in the keys turns false at the emoji and stays false until
  // the sentence end, so "42" has it true again.
  const auto learner = NewLearner(2);
  InputContext context = Context({"good", " ", "tea", kEmoji, "cake", " ", "x-y", " ", "bad",
                                  " ", "end", ".", " ", "42", " ", "12345", " ", "cut"});
  // Spans are addressed by token index, with separators counted: "42" is token 13, "12345" token
  // 15 and "cut" token 17. Inserting a token above shifts these numbers.
  context.mutable_spans(13)->set_is_non_word(true);  // "42": a short number still counts
  context.mutable_spans(15)->set_is_non_word(true);  // "12345": no word
  context.mutable_spans(17)->set_is_truncated(true);
  // The range runs from 0 up to the span count, with a change of +1 for each n-gram found. Calling
  // CollectNgrams directly leaves out the search for the changed range.
  learner->CollectNgrams(context, 1, 0, context.spans_size());
  // The emoji is a word of its own; "x-y" (joined) breaks the sequence, a
  // sentence end ends it; a non-word or truncated span ends it too.
  EXPECT_EQ(NonZero(learner->PendingForTest()),
            (Pending{{Key{"good", "<S>", true}, 1},
                     {Key{"tea", "good", true}, 1},
                     {Key{kEmoji, "tea", false}, 1},
                     {Key{"cake", kEmoji, false}, 1},
                     {Key{"bad", "", false}, 1},
                     {Key{"end", "bad", false}, 1},
                     {Key{"42", "<S>", true}, 1}}));

  // A word span holding spaces gives one word per piece, empty pieces
  // skipped.
  const auto spaced = NewLearner(3);
  // The padded text is set afterwards because Context would take " new  big " for a separator,
  // judging by its leading space. Set this way, the span keeps the word and sentence start flags
  // it got for "new".
  InputContext phrase = Context({"new", " ", "york"});
  phrase.mutable_spans(0)->set_text(" new  big ");
  spaced->CollectNgrams(phrase, 1, 0, phrase.spans_size());
  EXPECT_EQ(NonZero(spaced->PendingForTest()),
            (Pending{{Key{"new", "<S>", true}, 1},
                     {Key{"big", "<S> new", true}, 1},
                     {Key{"york", "new big", true}, 1}}));
}

// Span indexes count separators too: in both contexts "b" is span 2, "c" span 4 and the changed
// word span 6. Going back two words from span 6 leads to span 2.
TEST_F(UserHistoryLearnerTest, ChangedRangeStart) {
  const auto learner = NewLearner(3);
  const InputContext o = Context({"a", " ", "b", " ", "c", " ", "d", " ", "e"});
  const InputContext n = Context({"a", " ", "b", " ", "c", " ", "x", " ", "e"});
  // Two words of context before the changed word "d": from "b" on.
  EXPECT_EQ(learner->FindChangedRangeStart(o, n, false), 2);
  // From the back: "e" follows it.
  EXPECT_EQ(learner->FindChangedRangeStart(o, n, true), 0);
  // Only separators changed: nothing to learn.
  const InputContext spaces = Context({"a", " ", "b", " ", " "});
  // 5 is the span count of the new context, so a range starting there is empty.
  EXPECT_EQ(learner->FindChangedRangeStart(Context({"a", " ", "b"}), spaces, false), 5);
}

TEST_F(UserHistoryLearnerTest, TypingWordByWordEqualsLearningTheTextAtOnce) {
  const std::vector<std::string> text = {"Tea", " ", "is", " ", "good", ".", " ", "We", " ",
                                         "like", " ", "tea", " ", kEmoji, " ", "a", " ", "lot"};
  const auto typed = NewLearner();
  std::vector<std::string> so_far;
  for (const std::string& token : text) {
    // Each step starts from the context the previous one ended with, as in real typing. Steps that
    // add a space or "." must not count the earlier words again.
    const InputContext before = Context(so_far);
    so_far.push_back(token);
    typed->LearnFromContexts(before, Context(so_far));
  }
  const auto whole = NewLearner();
  whole->LearnFromContexts(Context({}), Context(text));
  EXPECT_EQ(NonZero(typed->PendingForTest()), NonZero(whole->PendingForTest()));
  // The text has nine words, with the emoji counted as one. "Tea" and "tea" differ in both
  // spelling and context, so each word has its own key.
  EXPECT_EQ(NonZero(whole->PendingForTest()).size(), 9u);
}

TEST_F(UserHistoryLearnerTest, LearningAnEditAndItsUndoCancels) {
  // The space is listed twice to make it twice as likely as any other token, which gives more
  // separated words.
  const std::vector<std::string> vocabulary = {"tea", "Cake", "we", "like", " ", " ", ".", "!",
                                               kEmoji, "42", "x-y"};
  // A fixed seed makes every run use the same edits, so a failure can be repeated. The raw output
  // is reduced with % because the standard fixes what mt19937 yields, but not how its
  // distributions map it.
  std::mt19937 random(42);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> tokens;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i) tokens.push_back(vocabulary[random() % vocabulary.size()]);
    std::vector<std::string> edited = tokens;
    // Insertions and deletions that change the span count.
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits; ++e) {
      if (edited.empty() || random() % 2 == 0) {
        // The + 1 lets an insertion land behind the last token. An empty list is handled apart,
        // and the branch condition also keeps the erase below from computing a remainder by zero.
        const size_t at = edited.empty() ? 0 : random() % (edited.size() + 1);
        edited.insert(edited.begin() + at, vocabulary[random() % vocabulary.size()]);
      } else {
        edited.erase(edited.begin() + random() % edited.size());
      }
    }
    // An insertion and a deletion can balance, leaving as many tokens as before; one more token
    // then forces the counts apart.
    if (edited.size() == tokens.size()) edited.push_back("tea");
    // Orders 1 to 4 are drawn, so contexts of zero to three words are covered.
    const auto learner = NewLearner(1 + static_cast<int>(random() % 4));
    learner->LearnFromContexts(Context(tokens), Context(edited));
    learner->LearnFromContexts(Context(edited), Context(tokens));
    EXPECT_TRUE(NonZero(learner->PendingForTest()).empty())
        << ::testing::PrintToString(tokens) << " -> " << ::testing::PrintToString(edited);
  }
}

TEST_F(UserHistoryLearnerTest, ForgetCountAndFlushModels) {
  const auto learner = NewLearner();
  learner->SetUserHistoryFilePath("/uh/other.dlm", 1);
  learner->SetUserHistoryFilePath("/uh/de.dlm", 1);  // replaces the path of id 1
  learner->LearnFromContexts(Context({}), Context({"tea", " ", "time"}));
  // Forgetting goes to both registered models at once, and "/uh/other.dlm" is no longer among
  // them. Of the pending entries, the one for "tea" itself goes, while "time" stays although "tea"
  // is part of its context.
  learner->Forget(&decoder_, "tea");
  EXPECT_EQ(decoder_.removed_terms, (std::vector<std::string>{"/uh/de.dlm:tea", "/uh/en.dlm:tea"}));
  EXPECT_EQ(NonZero(learner->PendingForTest()), (Pending{{Key{"time", "<S> tea", true}, 1}}));

  decoder_.counts = {{"/uh/en.dlm:tea", 3}, {"/uh/de.dlm:tea", 5}};
  // With 3 in one model and 5 in the other the answer is the larger count, not the sum of 8.
  EXPECT_EQ(learner->GetUserHistoryCount(&decoder_, "tea"), 5);
  EXPECT_EQ(learner->GetUserHistoryCount(&decoder_, "cake"), 0);

  EXPECT_FALSE(learner->FlushModels(&decoder_));
  decoder_.flush_ok = {"/uh/de.dlm"};
  // One model that flushes is enough for true, even though "/uh/en.dlm" still fails. The four
  // recorded flushes come from two calls over two models.
  EXPECT_TRUE(learner->FlushModels(&decoder_));
  EXPECT_EQ(decoder_.flushed.size(), 4u);  // every model, every time

  learner->ClearPending();
  EXPECT_TRUE(learner->PendingForTest().empty());
}

TEST_F(UserHistoryLearnerTest, RemovingAModelAppliesItsLearningFirst) {
  blacklist_.Add("tea");
  const auto learner = NewLearner();
  learner->LearnFromContexts(Context({}), Context({"tea"}));
  learner->RemoveUserHistory(&decoder_, 7);  // not registered: only the pending go
  EXPECT_TRUE(learner->PendingForTest().empty());
  EXPECT_TRUE(decoder_.increments.empty());

  learner->LearnFromContexts(Context({}), Context({"tea"}));
  // The pending "tea" is written to the model and taken off the blacklist, then the model is
  // flushed. The fake reports that flush as failed, since flush_ok is empty, and the model is
  // removed all the same.
  learner->RemoveUserHistory(&decoder_, 0);
  EXPECT_EQ(decoder_.increments,
            (std::vector<FakeDecoder::Increment>{{"/uh/en.dlm", "tea", "<S>", 1}}));
  EXPECT_EQ(decoder_.flushed, std::vector<std::string>{"/uh/en.dlm"});
  EXPECT_TRUE(blacklist_.GetWords().empty());
  // No model left: learning does nothing.
  learner->LearnFromContexts(Context({}), Context({"cake"}));
  EXPECT_TRUE(learner->PendingForTest().empty());
}

TEST_F(UserHistoryLearnerTest, FatalChecks) {
  // EXPECT_DEATH runs its statement in a child process, so the aborts don't end the test.
  // NewLearner has already registered a valid path, so the failure comes from the empty one. The
  // message is matched as a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(NewLearner()->SetUserHistoryFilePath("", 0),
               "Check failed: !user_history_filepath.empty\\(\\) ");
  EXPECT_DEATH(UserHistoryLearner(3, 2, nullptr, &decoding_context_, &blacklist_),
               "'language_utils' Must be non NULL");
  EXPECT_DEATH(UserHistoryLearner(3, 2, language_utils_.get(), nullptr, &blacklist_),
               "'decoding_context' Must be non NULL");
  EXPECT_DEATH(UserHistoryLearner(3, 2, language_utils_.get(), &decoding_context_, nullptr),
               "'blacklist' Must be non NULL");
  EXPECT_DEATH(UserHistoryLearner(3, -1, language_utils_.get(), &decoding_context_, &blacklist_),
               "Check failed: unlearning_rate_ >= 0 ");
}

TEST_F(UserHistoryLearnerTest, ConcurrentEditsLookupsAndFlushes) {
  const auto learner = NewLearner();
  // Set before the threads start and not changed afterwards, so each lookup must give 2 however
  // the flushes interleave.
  decoder_.counts = {{"/uh/en.dlm:tea", 2}};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by value, because the loop goes on changing it while the thread runs. Adding
    // it to `i` gives the threads different operations at the same step.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        switch ((i + t) % 4) {
          case 0:
            learner->LearnFromContexts(Context({"we"}), Context({"we", " ", "tea"}));
            break;
          case 1: EXPECT_EQ(learner->GetUserHistoryCount(&decoder_, "tea"), 2); break;
          case 2: learner->FlushPending(&decoder_, true); break;
          case 3: learner->PendingForTest(); break;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Picks up whatever was learned after the last flush inside the threads. The recorded increments
  // are read after the joins, when nothing else writes to them.
  learner->FlushPending(&decoder_, false);
  int learned = 0;
  for (const FakeDecoder::Increment& increment : decoder_.increments) learned += increment.delta;
  // Each of the four threads reaches case 0 in 25 of its 100 steps, which makes 100 edits that
  // each add 1 for "tea".
  EXPECT_EQ(learned, 100);  // every edit counted once
}

// Once over the real decoder and a personal model.
TEST_F(UserHistoryLearnerTest, LearnsIntoARealPersonalModel) {
  // Declared before the decoder so that it is destroyed after it, and the directory is still there
  // when the decoder goes away.
  testing_util::ScopedTempDir dir;
  android::AndroidDecoder decoder{android::AndroidDecoderParams()};
  LanguageModelDescriptor personal;
  personal.set_type(LanguageModelDescriptor::TYPE_USER_HISTORY);
  personal.set_file_path(dir.File("user.dlm"));
  ASSERT_TRUE(decoder.OpenDynamicLm(personal, true));
  UserHistoryLearner learner(3, 2, language_utils_.get(), &decoding_context_, &blacklist_);
  // The model is registered under the id that the decoder itself gives for this path.
  learner.SetUserHistoryFilePath(personal.file_path(),
                                 decoder.GetLanguageModelId(personal.file_path()));

  const InputContext typed = Context({"zorvane", " ", "rocks"});
  learner.LearnFromContexts(Context({}), typed);
  blacklist_.Add("zorvane rocks");
  // Just the phrase was blacklisted, so it alone is returned, although "zorvane" and "rocks" were
  // learned too.
  EXPECT_EQ(learner.FlushPending(&decoder, true), std::vector<std::string>{"zorvane rocks"});
  EXPECT_EQ(learner.GetUserHistoryCount(&decoder, "rocks"), 1);
  EXPECT_EQ(decoder.GetNgramCount(personal.file_path(), "rocks", "<S> zorvane"), 1);
  EXPECT_TRUE(learner.FlushModels(&decoder));
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"user.dlm"});

  learner.LearnFromContexts(typed, Context({"zorvane"}));
  learner.FlushPending(&decoder, true);
  // The unlearning asks for -1 times 2, but the model held 1: the count reads 0 and not -1.
  // "zorvane" was not part of the change and keeps its count.
  EXPECT_EQ(learner.GetUserHistoryCount(&decoder, "rocks"), 0);
  EXPECT_EQ(learner.GetUserHistoryCount(&decoder, "zorvane"), 1);
  learner.Forget(&decoder, "zorvane");
  EXPECT_EQ(learner.GetUserHistoryCount(&decoder, "zorvane"), 0);
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
