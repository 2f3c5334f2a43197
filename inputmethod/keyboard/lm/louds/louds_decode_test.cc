// The decoding session end to end over a LOUDS model made by the writer.
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/decoder_factory.h"
#include "inputmethod/keyboard/decoder/internal/decoder_session.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/decoder/internal/scored_candidate.h"
#include "inputmethod/keyboard/lm/louds/louds_lm_adapter.h"
#include "inputmethod/keyboard/lm/louds/louds_test_util.h"

namespace keyboard {
namespace decoder {
namespace {

using ::keyboard::lm::louds::BuildModel;
using ::keyboard::lm::louds::LoadedModel;
using ::keyboard::lm::louds::LoadModel;
using test_util::Taps;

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
\2-grams:
-1.0 <S> the -0.2
-1.5 hello world
-0.8 the cat
\3-grams:
-0.5 <S> the cat
\end\
)";

class LoudsDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    louds_tools::ModelOptions options;
    options.prefix_log_probs = true;
    LoadedModel loaded = LoadModel(BuildModel(kArpa, options));
    ASSERT_NE(loaded.model, nullptr);
    bytes_ = std::move(loaded.bytes);
    adapter_.reset(new lm::LoudsLmAdapter(std::move(loaded.model)));
    decoder_ = DecoderFactory().CreateDecoder(params_, {adapter_->lexicon()}, {adapter_.get()});
    layout_ = test_util::QwertyLayout();
    session_ = decoder_->CreateSession(layout_);
    ASSERT_NE(session_, nullptr);
  }

  std::vector<ScoredCandidate> Decode(const TouchData& data, const std::string& context) {
    session_->Decode(data, context, "");
    std::vector<ScoredCandidate> results;
    session_->GetResults(&results, nullptr);
    return results;
  }

  static bool Has(const std::vector<ScoredCandidate>& results, const std::string& text) {
    for (const auto& r : results) {
      if (r.text == text) return true;
    }
    return false;
  }

  std::unique_ptr<std::string> bytes_;
  std::unique_ptr<lm::LoudsLmAdapter> adapter_;
  DecoderParams params_;
  KeyboardLayout layout_;
  std::unique_ptr<DecoderInterface> decoder_;
  std::unique_ptr<DecoderSessionInterface> session_;
};

TEST_F(LoudsDecodeTest, TapsDecodeToModelWords) {
  auto results = Decode(Taps(layout_, "hello"), "<S>");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "hello");
  results = Decode(Taps(layout_, "hel"), "<S>");
  EXPECT_TRUE(Has(results, "help"));
  EXPECT_TRUE(Has(results, "hello"));
}

TEST_F(LoudsDecodeTest, ContextPicksTheNgram) {
  // Alone "car" is the likelier word; after "the" the stored trigram makes
  // it "cat".
  auto results = Decode(Taps(layout_, "ca"), "<S>");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "car");
  results = Decode(Taps(layout_, "ca"), "<S> the");
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results[0].text, "cat");
}

TEST_F(LoudsDecodeTest, MultiByteWordsComeThroughTheByteLexicon) {
  const auto results = Decode(Taps(layout_, "caf"), "<S>");
  EXPECT_TRUE(Has(results, "café"));
}

TEST_F(LoudsDecodeTest, NoTouchPointsGivePredictions) {
  const auto results = Decode(TouchData(), "<S> the");
  EXPECT_TRUE(Has(results, "cat"));
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
