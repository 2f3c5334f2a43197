/*
 * Runs the corrector through a whole token decoder, with one fake dictionary for plain matches and
 * another for corrected ones. Tests fill the target dictionary, append input, build a decoder from
 * the current settings and look at the corrected edges at vertex 1. Settings have to be changed
 * before Make, which passes them to the new decoder.
 */
#include "quorra/engine/hmm/internal/corrector/auto_corrector.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
#include "quorra/engine/hmm/internal/decoder/token_decoder.h"
#include "testing/fake_token_dictionary.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Set in the fake token ids because the corrector passes over tokens whose id lacks the
// complete-token bit.
constexpr uint32_t kComplete = 0x00800000;

class AutoCorrectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setting_.set_input_capacity(100);
    setting_.set_input_lattice_max_edges_per_vertex(32);
    setting_.set_token_lattice_max_edges_per_vertex(128);
    proto::CorrectorSetting* c = setting_.mutable_corrector();
    c->set_correction_model_name("KoreanCorrectionModel");
    // The limit on corrections per token; zero turns correction off.
    c->set_int_2(2);
    c->mutable_correction_model()->set_correction_penalty(-7.0f);
    c->mutable_correction_model()->set_correctable_characters("bc");
    input_.SetSetting(setting_);
    // Gives a typed "a" an uncorrected token, which the last test relies on to block corrected
    // ones.
    source_.Add("a", "A", kComplete | 1, 0.0f);
  }

  std::unique_ptr<TokenDecoderBase> Make() {
    std::unique_ptr<TokenDecoderBase> d(CreateTokenDecoder(
        "TokenDecoder", input_.mutable_lattice(), &separators_, nullptr, nullptr, {}));
    d->SetSetting(setting_);
    d->SetTokenDictionary(&source_);
    d->SetTargetTokenDictionaryManager(&target_);
    return d;
  }

  // Filters by flag because plain tokens from the source dictionary can end at the same vertex.
  std::vector<TokenEdge> Corrected(const TokenDecoderBase& d, int v) {
    std::vector<TokenEdge> out;
    for (const TokenEdge& e : d.token_lattice().Edges(v)) {
      if (e.flags & TokenEdge::kCorrected) out.push_back(e);
    }
    return out;
  }

  proto::DecoderSetting setting_;
  InputDecoder input_;
  SeparatorManager separators_;
  testing_util::FakeTokenDictionary source_, target_;
};

TEST_F(AutoCorrectorTest, AnInsertionCostsOneCorrectionAndThePenalty) {
  target_.Add("ab", "AB", kComplete | 2, -0.5f);
  target_.Add("a", "A", kComplete | 1, 0.0f);  // needs no correction: not added
  input_.Append({{"a", -1.0f, -0.25f}}, 0);
  auto d = Make();
  ASSERT_NE(d->corrector(), nullptr);
  d->Decode(0);
  const std::vector<TokenEdge> corrected = Corrected(*d, 1);
  ASSERT_EQ(corrected.size(), 1u);
  const TokenEdge& e = corrected[0];
  EXPECT_EQ(e.start_vertex, 0);
  EXPECT_EQ(e.token.text, "AB");
  EXPECT_EQ(e.correction_count, 1);
  // The key's score, the insertion penalty and the dictionary score add up to -8.5.
  EXPECT_FLOAT_EQ(e.score, -1.0f - 7.0f - 0.5f);
  EXPECT_FLOAT_EQ(e.second_score, -0.25f);
  EXPECT_EQ(e.flags, TokenEdge::kCorrected);
  std::vector<const InputEdge*> path;
  ASSERT_TRUE(d->GetInputPath(e).GetEdges(&path));
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0]->input_string, "a");
  // Vertex 0 is never corrected, and deleting and retyping gives the same.
  d->Truncate(1);
  input_.Truncate(1);
  input_.Append({{"a", -1.0f, -0.25f}}, 0);
  d->Decode(1);
  EXPECT_EQ(Corrected(*d, 1).size(), 1u);
}

// Both tokens need one insertion and start at vertex 0, so they total -8 and -9. The better one is
// sorted first and its text then blocks the other.
TEST_F(AutoCorrectorTest, EqualTextsFromOneStartAreAddedOnce) {
  target_.Add("ab", "X", kComplete | 2, -1.0f);
  target_.Add("ac", "X", kComplete | 3, -2.0f);
  input_.Append({{"a", 0.0f, 0.0f}}, 0);
  auto d = Make();
  d->Decode(0);
  const std::vector<TokenEdge> corrected = Corrected(*d, 1);
  ASSERT_EQ(corrected.size(), 1u);
  EXPECT_EQ(corrected[0].token.id, kComplete | 2);
}

TEST_F(AutoCorrectorTest, ZeroCorrectionsOrAnUnknownModelDisableIt) {
  target_.Add("ab", "AB", kComplete | 2, 0.0f);
  input_.Append({{"a", 0.0f, 0.0f}}, 0);
  setting_.mutable_corrector()->set_int_2(0);
  auto d = Make();
  d->Decode(0);
  EXPECT_TRUE(Corrected(*d, 1).empty());

  setting_.mutable_corrector()->set_int_2(2);
  setting_.mutable_corrector()->set_correction_model_name("NoSuchModel");
  testing_util::ScopedLogCapture log;
  auto other = Make();
  // An unknown model name leaves the decoder without a corrector, whereas a limit of zero merely
  // yields no corrected edges.
  EXPECT_EQ(other->corrector(), nullptr);
  EXPECT_EQ(log.Count(6, "Unknown correction model name: NoSuchModel"), 1);
}

TEST_F(AutoCorrectorTest, KeepingFewestCorrectionsDiscardsCostlierPaths) {
  // "cb" takes the second alternative and an insertion (two corrections),
  // "db" only the insertion; "cb" is found first.
  target_.Add("cb", "CB", kComplete | 2, 0.0f);
  target_.Add("db", "DB", kComplete | 3, 0.0f);
  input_.Append({{"c", -2.0f, 0.0f}, {"d", -1.0f, 0.0f}}, 0);
  // With the limit at 2, "CB" at two corrections and "DB" at one both pass when `keep` is false.
  // When it is true, "DB" lowers the count at vertex 1 from 2 to 1 and "CB" is discarded. The true
  // case runs last and leaves the flag set for the check after the loop.
  for (bool keep : {false, true}) {
    setting_.mutable_corrector()->set_flag_3(keep);
    auto d = Make();
    d->Decode(0);
    std::vector<std::string> texts;
    for (const TokenEdge& e : Corrected(*d, 1)) texts.push_back(e.token.text);
    // Sorted so that the comparison does not depend on the order of edges in the lattice.
    std::sort(texts.begin(), texts.end());
    const std::vector<std::string> expected =
        keep ? std::vector<std::string>{"DB"} : std::vector<std::string>{"CB", "DB"};
    EXPECT_EQ(texts, expected);
  }
  // A token typed without correction leaves no room for corrected ones.
  input_.Truncate(0);
  input_.Append({{"a", 0.0f, 0.0f}}, 0);
  target_.Add("ab", "AB", kComplete | 4, 0.0f);
  auto d = Make();
  // The plain token for "a" brings the count at vertex 1 to 0, so "AB" with one correction is too
  // costly.
  d->Decode(0);
  EXPECT_TRUE(Corrected(*d, 1).empty());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
