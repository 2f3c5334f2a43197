#include "inputmethod/keyboard/decoder/android/android_decoder.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"
#include "inputmethod/keyboard/lm/louds/louds_test_util.h"
#include "testing/fake_language_model.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace keyboard {
namespace decoder {
namespace android {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test_util::Taps;

constexpr int kError = 6;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Natural logarithms.
constexpr char kArpa[] = R"(\data\
\1-grams:
-1.0 <S> -0.5
-4.0 hello -0.3
-4.5 help
-5.0 world
-3.0 the -0.4
-5.5 cat
-5.0 car
-6.0 café
-4.0 darn
-7.0 dart
-6.0 heck
-4.0 no
-5.0 us
-6.5 US
-7.0 Paris
\2-grams:
-1.0 <S> the -0.2
-1.5 hello world
-0.8 the cat
\end\
)";

constexpr char kStaticName[] = "/models/en.lm";

std::vector<std::string> Texts(const std::vector<ScoredCandidate>& results) {
  std::vector<std::string> texts;
  for (const ScoredCandidate& r : results) texts.push_back(r.text);
  return texts;
}

bool Has(const std::vector<ScoredCandidate>& results, const std::string& text) {
  for (const ScoredCandidate& r : results) {
    if (r.text == text) return true;
  }
  return false;
}

class AndroidDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    layout_ = test_util::QwertyLayout();
    decoder_ = std::make_unique<AndroidDecoder>(params_);
  }

  void TearDown() override {
    decoder_.reset();
  }

  // The LOUDS model of kArpa, as the runtime registers it.
  void AddStaticModel(const std::string& name = kStaticName) {
    louds_tools::ModelOptions options;
    options.prefix_log_probs = true;
    keyboard::lm::louds::LoadedModel loaded =
        keyboard::lm::louds::LoadModel(keyboard::lm::louds::BuildModel(kArpa, options));
    ASSERT_NE(loaded.model, nullptr);
    model_bytes_.push_back(std::move(loaded.bytes));
    auto adapter = std::make_unique<lm::LoudsLmAdapter>(std::move(loaded.model));
    const LexiconInterface* lexicon = adapter->lexicon();
    decoder_->AddLanguageModel(name, "", lexicon, std::move(adapter));
  }

  void SetUpDecoder() {
    decoder_->SetKeyboardLayout(layout_);
    AddStaticModel();
  }

  LanguageModelDescriptor Personal(const std::string& name = "personal.dlm") {
    LanguageModelDescriptor descriptor;
    descriptor.set_type(LanguageModelDescriptor::TYPE_USER_HISTORY);
    descriptor.set_file_path(dir_ + "/" + name);
    return descriptor;
  }

  std::vector<ScoredCandidate> Decode(const TouchData& data, const std::string& context,
                                      float* confidence = nullptr) {
    std::vector<ScoredCandidate> results;
    const float c = decoder_->Decode(data, context, &results);
    if (confidence != nullptr) *confidence = c;
    return results;
  }

  testing_util::ScopedTempDir temp_;
  std::string dir_;
  AndroidDecoderParams params_;
  KeyboardLayout layout_;
  std::vector<std::unique_ptr<std::string>> model_bytes_;
  std::unique_ptr<AndroidDecoder> decoder_;
};

TEST_F(AndroidDecoderTest, DecodeWithoutLayoutGivesNothing) {
  AddStaticModel();
  testing_util::ScopedLogCapture capture;
  std::vector<ScoredCandidate> results;
  EXPECT_EQ(decoder_->Decode(Taps(layout_, "hello"), "<S>", &results), 0.0f);
  EXPECT_THAT(results, IsEmpty());
  EXPECT_EQ(capture.Count(kError, "Cannot create a keyboard with 0 valid keys"), 1);
  // The thread's (null) session is kept: no second attempt until a rebuild.
  EXPECT_EQ(decoder_->Decode(Taps(layout_, "hello"), "<S>", &results), 0.0f);
  EXPECT_EQ(capture.Count(kError, "Cannot create a keyboard with 0 valid keys"), 1);
  // Setting the layout rebuilds the thread's session.
  decoder_->SetKeyboardLayout(layout_);
  EXPECT_GT(decoder_->Decode(Taps(layout_, "hello"), "<S>", &results), 0.0f);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "hello");
}

TEST_F(AndroidDecoderTest, TapConfidenceFollowsThePointCountAndTheBestTotal) {
  params_.set_confidence_offset(-4.0f);
  params_.set_confidence_slope(-1.5f);
  decoder_ = std::make_unique<AndroidDecoder>(params_);
  SetUpDecoder();
  float confidence = 0;
  const auto results = Decode(Taps(layout_, "hello"), "<S>", &confidence);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "hello");
  for (size_t i = 1; i < results.size(); ++i) {
    EXPECT_GE(results[i - 1].total_score(), results[i].total_score());
  }
  const float expected =
      std::min(1.0f, 0.5f * (-4.0f + 5 * -1.5f) / results[0].total_score());
  EXPECT_FLOAT_EQ(confidence, expected);
  EXPECT_GT(confidence, 0.0f);

  // A large offset makes it certain; it never exceeds 1.
  params_.set_confidence_offset(-1000.0f);
  decoder_ = std::make_unique<AndroidDecoder>(params_);
  SetUpDecoder();
  Decode(Taps(layout_, "hello"), "<S>", &confidence);
  EXPECT_EQ(confidence, 1.0f);
}

TEST_F(AndroidDecoderTest, GestureConfidenceIsOne) {
  SetUpDecoder();
  float confidence = 0;
  const auto results = Decode(test_util::WordGesture(layout_, "world", 8), "<S>", &confidence);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "world");
  EXPECT_EQ(confidence, 1.0f);
}

TEST_F(AndroidDecoderTest, TypedBadwordGoesJustBelowTheNewFirstResult) {
  SetUpDecoder();
  const auto plain = Decode(Taps(layout_, "darn"), "<S>");
  ASSERT_GE(plain.size(), 2u);
  ASSERT_EQ(plain[0].text, "darn");

  decoder_->AddBadwords({"DARN"});
  float confidence = 1;
  const auto results = Decode(Taps(layout_, "darn"), "<S>", &confidence);
  ASSERT_GE(results.size(), 2u);
  EXPECT_EQ(results[0].text, plain[1].text);
  EXPECT_EQ(results[1].text, "darn");
  EXPECT_EQ(confidence, 0.0f);
  // Strictly below, and as close as float allows (a fixed epsilon vanishes
  // at totals of this magnitude).
  const float first = results[0].total_score();
  ASSERT_LE(first, -2.0f);
  EXPECT_LT(results[1].total_score(), first);
  float floor = first;
  for (int i = 0; i < 4; ++i) floor = std::nextafter(floor, -kInf);
  EXPECT_GE(results[1].total_score(), floor);
  const std::vector<std::string> texts = Texts(results);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "darn"), 1);

  // Filtered outright when typed badwords are not put back.
  decoder_->SetFilterTypedBadwords(true);
  const auto filtered = Decode(Taps(layout_, "darn"), "<S>", &confidence);
  EXPECT_FALSE(Has(filtered, "darn"));
  EXPECT_EQ(confidence, 0.0f);
}

TEST_F(AndroidDecoderTest, BadwordsThatAreNotFirstAreDroppedAndPhrasesFromTheContextStay) {
  SetUpDecoder();
  decoder_->AddBadwords({"dart", "heck no"});
  float confidence = 0;
  auto results = Decode(Taps(layout_, "darn"), "<S>", &confidence);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "darn");
  EXPECT_FALSE(Has(results, "dart"));
  EXPECT_GT(confidence, 0.0f);

  // "heck no" starts in the context: "no" is not filtered.
  results = Decode(Taps(layout_, "no"), "<S> heck", &confidence);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "no");
  EXPECT_GT(confidence, 0.0f);
}

TEST_F(AndroidDecoderTest, BadwordThatThePersonalModelKnowsIsKept) {
  SetUpDecoder();
  decoder_->AddBadwords({"darn"});
  const LanguageModelDescriptor personal = Personal();
  ASSERT_TRUE(decoder_->OpenDynamicLm(personal, true));
  decoder_->IncrementNgram(personal.file_path(), "darn", "<S>", 1, 100);
  float confidence = 0;
  const auto results = Decode(Taps(layout_, "darn"), "<S>", &confidence);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "darn");
  EXPECT_GT(confidence, 0.0f);
}

TEST_F(AndroidDecoderTest, NormalizeContext) {
  EXPECT_EQ(decoder_->NormalizeContext("<S> The cat"), "");  // no model yet
  SetUpDecoder();
  struct Case {
    const char* context;
    const char* expected;
  } cases[] = {
      {"<S> The cat", "<S> the cat "},       // sentence start: the better case
      {"<S> Paris", "<S> Paris "},           // only the capitalised form is known
      {"the Paris", "the Paris "},           // a known capitalised word stays
      {"the Hello", "the hello "},           // unknown: the known lower case
      {"HELLO  world", "hello world "},      // empty pieces skipped
      {"Zzyzx", "Zzyzx "},                   // unknown in both forms
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    EXPECT_EQ(decoder_->NormalizeContext(c.context), c.expected);
  }
}

TEST_F(AndroidDecoderTest, DecodeText) {
  SetUpDecoder();
  std::vector<ScoredCandidate> results;
  EXPECT_GT(decoder_->DecodeText("hello", "<S>", &results), 0.0f);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "hello");

  // é has no key: that point is matched by its code alone.
  results.clear();
  decoder_->DecodeText("caf\xC3\xA9", "<S>", &results);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "caf\xC3\xA9");

  results.clear();
  EXPECT_EQ(decoder_->DecodeText("ca\xC3", "<S>", &results), 0.0f);
  EXPECT_THAT(results, IsEmpty());

  // No text: next-word predictions.
  decoder_->DecodeText("", "<S> the", &results);
  EXPECT_TRUE(Has(results, "cat"));
}

TEST_F(AndroidDecoderTest, InvalidContextDecodesWithoutContext) {
  SetUpDecoder();
  const auto plain = Decode(Taps(layout_, "ca"), "");
  const auto invalid = Decode(Taps(layout_, "ca"), "the \xFF");
  EXPECT_EQ(Texts(invalid), Texts(plain));
}

TEST_F(AndroidDecoderTest, CaseDuplicatesBeyondTheMarginAreRemoved) {
  SetUpDecoder();
  ASSERT_TRUE(Has(Decode(Taps(layout_, "us"), "<S>"), "US"));
  keyboard::lm::LoudsLmParams params;
  params.set_normalized_duplicate_margin(-0.1f);
  decoder_->SetLoudsLmParams(params);
  const auto results = Decode(Taps(layout_, "us"), "<S>");
  EXPECT_TRUE(Has(results, "us"));
  EXPECT_FALSE(Has(results, "US"));
}

TEST_F(AndroidDecoderTest, ComputeLmScores) {
  SetUpDecoder();
  // The reference: the static model's own scorer after the same context.
  louds_tools::ModelOptions options;
  keyboard::lm::louds::LoadedModel loaded =
      keyboard::lm::louds::LoadModel(keyboard::lm::louds::BuildModel(kArpa, options));
  lm::LoudsLmAdapter reference(std::move(loaded.model));
  auto scorer = reference.NewScorerOrNull("hello ", "");
  const float world = scorer->TermsLogProb({"world"});
  const float world_cat = world + scorer->TermsLogProb({"world", "cat"});

  const auto scores = decoder_->ComputeLmScores(
      "Hello", {{kStaticName, {"world", "world  cat", "", "zzz"}}, {"unknown", {"world"}}});
  ASSERT_EQ(scores.size(), 2u);
  ASSERT_EQ(scores[0].size(), 4u);
  EXPECT_FLOAT_EQ(scores[0][0], world);
  EXPECT_FLOAT_EQ(scores[0][1], world_cat);
  EXPECT_EQ(scores[0][2], -kInf);
  EXPECT_EQ(scores[0][3], -kInf);
  EXPECT_THAT(scores[1], ElementsAre(-kInf));
}

TEST_F(AndroidDecoderTest, LanguageModelsContainingTerm) {
  SetUpDecoder();
  AddStaticModel("/models/b.lm");
  const LanguageModelDescriptor personal = Personal();
  ASSERT_TRUE(decoder_->OpenDynamicLm(personal, true));
  decoder_->IncrementNgram(personal.file_path(), "hello", "", 1, 1);
  EXPECT_THAT(decoder_->GetLanguageModelsContainingTerm("hello"),
              ElementsAre("/models/b.lm", kStaticName, personal.file_path()));
  EXPECT_THAT(decoder_->GetLanguageModelsContainingTerm("cat"),
              ElementsAre("/models/b.lm", kStaticName));
  EXPECT_THAT(decoder_->GetLanguageModelsContainingTerm("zzz"), IsEmpty());
}

TEST_F(AndroidDecoderTest, ReplacingAModelWithoutLexiconForgetsTheOldLexicon) {
  SetUpDecoder();
  ASSERT_FALSE(Decode(Taps(layout_, "hello"), "<S>").empty());
  // The old lexicon belonged to the replaced model: searching it now would
  // read freed memory.
  decoder_->AddLanguageModel(kStaticName, "",
                             nullptr,
                             std::make_unique<testing_util::FakeLanguageModel>(
                                 std::vector<std::pair<std::string, float>>{{"hello", -1.0f}}));
  EXPECT_THAT(Decode(Taps(layout_, "hello"), "<S>"), IsEmpty());
}

TEST_F(AndroidDecoderTest, LearnedWordIsDecodableAtOnce) {
  SetUpDecoder();
  const LanguageModelDescriptor personal = Personal();
  ASSERT_TRUE(decoder_->OpenDynamicLm(personal, true));
  EXPECT_FALSE(decoder_->OpenDynamicLm(personal, true));  // open already
  const TouchData taps = Taps(layout_, "zorvane");
  EXPECT_FALSE(Has(Decode(taps, "<S>"), "zorvane"));
  decoder_->IncrementNgram(personal.file_path(), "zorvane", "<S>", 1, 1000);
  EXPECT_EQ(decoder_->GetNgramCount(personal.file_path(), "zorvane", ""), 1);
  auto results = Decode(taps, "<S>");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "zorvane");

  // Decoded by other threads too, and gone once removed.
  std::vector<ScoredCandidate> other;
  std::thread([&] { other = Decode(taps, "<S>"); }).join();
  EXPECT_TRUE(Has(other, "zorvane"));
  EXPECT_TRUE(decoder_->RemoveTerm(personal.file_path(), "zorvane"));
  EXPECT_FALSE(Has(Decode(taps, "<S>"), "zorvane"));
  EXPECT_FALSE(decoder_->RemoveTerm(personal.file_path(), "zorvane"));
}

TEST_F(AndroidDecoderTest, FlushWritesThePersonalModel) {
  SetUpDecoder();
  const LanguageModelDescriptor personal = Personal();
  ASSERT_TRUE(decoder_->OpenDynamicLm(personal, true));
  decoder_->IncrementNgram(personal.file_path(), "zorvane", "<S>", 2, 1000);
  EXPECT_TRUE(decoder_->FlushDynamicLm(personal.file_path()));
  EXPECT_EQ(access(personal.file_path().c_str(), F_OK), 0);

  // A second decoder loads what the first saved.
  AndroidDecoder second(params_);
  ASSERT_TRUE(second.OpenDynamicLm(personal, false));
  EXPECT_EQ(second.GetNgramCount(personal.file_path(), "zorvane", "<S>"), 2);

  // Closing drops the model.
  decoder_->CloseDynamicLm(personal.file_path());
  EXPECT_FALSE(Has(Decode(Taps(layout_, "zorvane"), "<S>"), "zorvane"));
}

TEST_F(AndroidDecoderTest, FailedFlushIsReported) {
  SetUpDecoder();
  const LanguageModelDescriptor personal = Personal("no-such-dir/personal.dlm");
  ASSERT_TRUE(decoder_->OpenDynamicLm(personal, true));
  decoder_->IncrementNgram(personal.file_path(), "zorvane", "<S>", 1, 1);
  testing_util::ScopedLogCapture capture;
  EXPECT_FALSE(decoder_->FlushDynamicLm(personal.file_path()));
  EXPECT_GE(capture.Count(kError, "Cannot write DynamicLm to"), 1);
}

TEST_F(AndroidDecoderTest, MissingPersonalModelWithoutCreation) {
  EXPECT_FALSE(decoder_->OpenDynamicLm(Personal("absent.dlm"), false));
}

TEST_F(AndroidDecoderTest, UnknownPersonalModelNamesAreLogged) {
  SetUpDecoder();
  testing_util::ScopedLogCapture capture;
  decoder_->IncrementNgram("nope", "a", "", 1, 0);
  EXPECT_FALSE(decoder_->FlushDynamicLm("nope"));
  EXPECT_FALSE(decoder_->RemoveTerm("nope", "a"));
  EXPECT_EQ(decoder_->GetNgramCount("nope", "a", ""), 0);
  decoder_->CloseDynamicLm("nope");
  decoder_->ApplyCandidateToSpans(ScoredCandidate());
  EXPECT_EQ(capture.Count(kError, "Cannot increment: unknown lm_filename: nope"), 1);
  EXPECT_EQ(capture.Count(kError, "Cannot flush: unknown lm_filename: nope"), 1);
  EXPECT_EQ(capture.Count(kError, "Cannot remove: unknown lm_filename: nope"), 1);
  EXPECT_EQ(capture.Count(kError, "Cannot lookup term: no LM with name nope"), 1);
  EXPECT_EQ(capture.Count(kError, "Cannot deactivate dynamic LM: nope"), 1);
  EXPECT_EQ(capture.Count(kError, "ApplyCandidateToSpans not supported"), 1);
}

TEST_F(AndroidDecoderTest, BadDynamicParametersAreRefusedNotFatal) {
  SetUpDecoder();
  params_.mutable_dynamic_lm_params()->set_prefix_logp(0.5f);
  AndroidDecoder positive_prefix(params_);
  testing_util::ScopedLogCapture capture;
  EXPECT_FALSE(positive_prefix.OpenDynamicLm(Personal(), true));
  EXPECT_EQ(capture.Count(kError, "Cannot open dynamic LM"), 1);

  // Denominators below 1 from a model's parameters leave the store's limits.
  const LanguageModelDescriptor personal = Personal();
  ASSERT_TRUE(decoder_->OpenDynamicLm(personal, true));
  keyboard::lm::LoudsLmParams params;
  params.mutable_dynamic_lm_params()->set_min_denominator(0);
  params.mutable_dynamic_lm_params()->set_ngram_min_denominator(-3);
  decoder_->SetLoudsLmParams(params);
  EXPECT_EQ(capture.Count(kError, "Ignoring min_denominator 0"), 1);
  EXPECT_EQ(capture.Count(kError, "Ignoring ngram_min_denominator -3"), 1);
  decoder_->IncrementNgram(personal.file_path(), "zorvane", "<S>", 1, 1);
  EXPECT_TRUE(Has(Decode(Taps(layout_, "zorvane"), "<S>"), "zorvane"));
}

// The inputs of one round of the concurrency tests: taps, a gesture, a
// prediction, text.
struct Input {
  TouchData touch_data;
  std::string context;
};

std::vector<Input> RoundInputs(const KeyboardLayout& layout) {
  std::vector<Input> inputs;
  inputs.push_back({Taps(layout, "hello"), "<S>"});
  inputs.push_back({Taps(layout, "hel", 20.0f, -15.0f), "<S>"});
  inputs.push_back({Taps(layout, "ca", -10.0f, 10.0f), "<S> the"});
  inputs.push_back({test_util::WordGesture(layout, "world", 6), "hello"});
  inputs.push_back({TouchData(), "<S> the"});
  inputs.push_back({Taps(layout, "darn"), "<S> heck"});
  return inputs;
}

std::vector<std::vector<ScoredCandidate>> RunRounds(AndroidDecoder* decoder,
                                                    const std::vector<Input>& inputs,
                                                    int rounds) {
  std::vector<std::vector<ScoredCandidate>> all;
  for (int r = 0; r < rounds; ++r) {
    for (const Input& input : inputs) {
      std::vector<ScoredCandidate> results;
      decoder->Decode(input.touch_data, input.context, &results);
      all.push_back(std::move(results));
    }
  }
  return all;
}

void ExpectSameResults(const std::vector<std::vector<ScoredCandidate>>& expected,
                       const std::vector<std::vector<ScoredCandidate>>& actual) {
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(expected[i].size(), actual[i].size()) << "decode " << i;
    for (size_t j = 0; j < expected[i].size(); ++j) {
      EXPECT_EQ(expected[i][j].text, actual[i][j].text) << "decode " << i;
      EXPECT_EQ(expected[i][j].spatial_score, actual[i][j].spatial_score);
      EXPECT_EQ(expected[i][j].lm_score, actual[i][j].lm_score);
    }
  }
}

TEST_F(AndroidDecoderTest, ConcurrentDecodesGiveTheSingleThreadedResults) {
  SetUpDecoder();
  decoder_->AddBadwords({"darn"});
  const LanguageModelDescriptor personal = Personal();
  ASSERT_TRUE(decoder_->OpenDynamicLm(personal, true));
  decoder_->IncrementNgram(personal.file_path(), "world", "hello", 3, 1);
  const std::vector<Input> inputs = RoundInputs(layout_);
  constexpr int kRounds = 3;
  const auto expected = RunRounds(decoder_.get(), inputs, kRounds);
  ASSERT_FALSE(expected[0].empty());

  constexpr int kThreads = 4;
  std::vector<std::vector<std::vector<ScoredCandidate>>> actual(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { actual[t] = RunRounds(decoder_.get(), inputs, kRounds); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE(t);
    ExpectSameResults(expected, actual[t]);
  }
}

TEST_F(AndroidDecoderTest, DecodesRunWhileTheConfigurationAndPersonalModelChange) {
  SetUpDecoder();
  const LanguageModelDescriptor personal = Personal();
  ASSERT_TRUE(decoder_->OpenDynamicLm(personal, true));
  const std::vector<Input> inputs = RoundInputs(layout_);
  constexpr int kThreads = 3;
  std::atomic<bool> done{false};
  std::atomic<int> rounds{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (!done.load()) {
        RunRounds(decoder_.get(), inputs, 1);
        rounds.fetch_add(1);
      }
    });
  }
  // Every change lands while the other threads are decoding.
  auto wait_for_rounds = [&](int more) {
    const int target = rounds.load() + more;
    while (rounds.load() < target) std::this_thread::yield();
  };
  const char* words[] = {"zorvane", "lumivo", "quorra", "corvane"};
  wait_for_rounds(kThreads);
  for (int i = 0; i < 12; ++i) {
    decoder_->IncrementNgram(personal.file_path(), words[i % 4], "<S>", 1, i);
    decoder_->GetNgramCount(personal.file_path(), words[i % 4], "<S>");
    decoder_->GetLanguageModelsContainingTerm(words[i % 4]);
    decoder_->ComputeLmScores("<S>", {{personal.file_path(), {words[i % 4]}}});
    if (i == 3) decoder_->AddBadwords({"heck"});
    if (i == 5) decoder_->SetKeyboardLayout(layout_);
    if (i == 6) decoder_->RemoveTerm(personal.file_path(), "lumivo");
    if (i == 8) {
      EXPECT_TRUE(decoder_->FlushDynamicLm(personal.file_path()));
    }
    if (i == 9) decoder_->SetFilterTypedBadwords(true);
    wait_for_rounds(1);
  }
  done = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(Has(Decode(Taps(layout_, "zorvane"), "<S>"), "zorvane"));
}

}  // namespace
}  // namespace android
}  // namespace decoder
}  // namespace keyboard
