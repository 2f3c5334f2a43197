/*
 * Checks the exact dump text of result vectors and the life of a handle from registration to its
 * single take or free. The handle test goes through the same global registry that the code under
 * test uses, so it ends with each of its vectors taken or freed.
 */
#include "quorra/engine/hmm/android/jni/sequence_vector_handles.h"

#include "gtest/gtest.h"
#include "quorra/engine/hmm/android/jni/handle_registry.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// The 9 paired with each text never shows in a dump, which prints only the first of the pair.
ScoredTokenSequence Sequence(std::vector<std::string> texts, float score, float total) {
  ScoredTokenSequence sequence;
  for (auto& text : texts) sequence.tokens.emplace_back(std::move(text), 9);
  sequence.score = score;
  sequence.total_score = total;
  return sequence;
}

TEST(SequenceVectorHandlesTest, DumpWritesCountTokensAndBothScores) {
  EXPECT_EQ(DumpSequences({}), "0 - []");
  // The separator follows the last sequence too, hence the ", " before the closing bracket.
  EXPECT_EQ(DumpSequences({Sequence({"a", "b"}, 1, 2)}), "1 - [{[a, b],   1.0000,   2.0000}, ]");
  // Scores are padded to eight characters: -0.5000 has seven and gains a space, -12.2500 fills the
  // width. A sequence without tokens keeps its empty brackets.
  EXPECT_EQ(DumpSequences({Sequence({}, -0.5f, -12.25f), Sequence({"\xed\x95\x9c"}, 0, 0)}),
            "2 - [{[],  -0.5000, -12.2500}, {[\xed\x95\x9c],   0.0000,   0.0000}, ]");
  // The widest float still fits.
  const std::string wide = DumpSequences({Sequence({"x"}, -3.4028235e38f, 3.4028235e38f)});
  EXPECT_NE(wide.find("-340282346638528859811704183484516925440.0000, "
                      "340282346638528859811704183484516925440.0000}, ]"),
            std::string::npos);
}

TEST(SequenceVectorHandlesTest, AVectorIsFoundUntilTakenOrFreedOnce) {
  const int64_t handle = NewSequenceVector({Sequence({"a"}, 1, 1)});
  ASSERT_NE(handle, 0);
  ASSERT_NE(FindSequenceVector(handle), nullptr);
  EXPECT_EQ(FindSequenceVector(handle)->size(), 1u);
  // Another kind's lookup does not see it.
  EXPECT_EQ(HandleRegistry::Get().Find(handle, HandleKind::kEngine), nullptr);

  // Taking ends the handle but not the vector, whose contents stay readable through the new owner.
  std::unique_ptr<SequenceVector> taken = TakeSequenceVector(handle);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ((*taken)[0].tokens[0].first, "a");
  EXPECT_EQ(FindSequenceVector(handle), nullptr);
  EXPECT_EQ(TakeSequenceVector(handle), nullptr);
  EXPECT_FALSE(FreeSequenceVector(handle));

  // An empty vector is still a registered object, so its handle differs from an unknown one until
  // it is freed.
  const int64_t empty = NewSequenceVector({});
  EXPECT_NE(FindSequenceVector(empty), nullptr);
  EXPECT_TRUE(FreeSequenceVector(empty));
  EXPECT_FALSE(FreeSequenceVector(empty));
  EXPECT_FALSE(FreeSequenceVector(0));
  EXPECT_EQ(FindSequenceVector(empty + 8), nullptr);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
