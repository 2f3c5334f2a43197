/*
 * Checks how an evaluator built from a reference span judges another span. The tests set up both
 * spans by hand, create the evaluator through the factory and read the resulting proto. They cover
 * which candidate is chosen, the two ways of comparing texts, and when a reference takes in the
 * texts of its original span.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/span_evaluator.h"

#include <string>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/ascii_language_utils_for_test.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {
namespace {

// The candidate belongs to the span; the pointer is returned so that a test can set further
// fields.
DecodedCandidate* AddCandidate(TextSpan* span, const std::string& text,
                               DecodedCandidate::CandidateType type =
                                   DecodedCandidate::CANDIDATE_TYPE_UNSET) {
  DecodedCandidate* candidate = span->add_candidates();
  candidate->set_text(text);
  candidate->set_candidate_type(type);
  return candidate;
}

class SpanEvaluatorTest : public ::testing::Test {
 protected:
  AsciiLanguageUtilsForTest language_utils_;
  // Keeps the address of language_utils_, which therefore has to be declared first.
  SpanEvaluatorFactory factory_{&language_utils_};
};

// The texts differ in case on purpose: the exact comparison of a candidate and the lower-cased one
// of the span give different answers for them.
TEST_F(SpanEvaluatorTest, CandidatesAgainstTheReference) {
  TextSpan reference;
  reference.set_text("the");
  AddCandidate(&reference, "thr", DecodedCandidate::CANDIDATE_TYPE_LITERAL);
  AddCandidate(&reference, "The");

  TextSpan span;
  span.set_span_id(7);
  span.set_span_type(TextSpan::SPAN_TYPE_AUTOCORRECTED);
  span.set_text("THE");
  span.mutable_original_span()->set_span_type(TextSpan::SPAN_TYPE_TYPED);
  DecodedCandidate* first = AddCandidate(&span, "the");
  first->set_is_autocorrection(true);
  first->set_may_autocorrect(true);
  first->set_score(-1.5f);
  first->set_spatial_score(-0.5f);
  first->set_lm_type_mask(2);
  first->add_lm_scores(-3.0f);
  first->add_lm_scores(-4.0f);
  // The é takes two bytes, so the length of 3 below proves that code points are counted. As the
  // first literal candidate this one is chosen, which leaves "the" and "tho" in the list.
  AddCandidate(&span, "thé", DecodedCandidate::CANDIDATE_TYPE_LITERAL);
  AddCandidate(&span, "tho");

  const SpanEvaluation evaluation = factory_.Create(reference)->Evaluate(span);
  EXPECT_EQ(evaluation.span_info().span_id(), 7);
  EXPECT_EQ(evaluation.span_info().span_type(), TextSpan::SPAN_TYPE_AUTOCORRECTED);
  EXPECT_TRUE(evaluation.span_info().has_original_span());
  EXPECT_EQ(evaluation.span_info().original_span_type(), TextSpan::SPAN_TYPE_TYPED);

  // Without a typed candidate the first literal one is chosen; the others
  // keep their order.
  ASSERT_TRUE(evaluation.has_candidate_evaluation());
  EXPECT_EQ(evaluation.candidate_evaluation().length(), 3);  // code points
  EXPECT_FALSE(evaluation.candidate_evaluation().matches_reference());
  ASSERT_EQ(evaluation.candidate_evaluations_size(), 2);
  const CandidateEvaluation& top = evaluation.candidate_evaluations(0);
  EXPECT_TRUE(top.is_autocorrection());
  EXPECT_TRUE(top.flag_3());
  EXPECT_TRUE(top.matches_reference());
  EXPECT_EQ(top.score_6(), -1.5f);
  EXPECT_EQ(top.score_7(), -0.5f);
  EXPECT_EQ(top.lm_type_mask(), 2);
  ASSERT_EQ(top.lm_scores_size(), 2);
  EXPECT_EQ(top.lm_scores(1), -4.0f);
  EXPECT_FALSE(evaluation.candidate_evaluations(1).matches_reference());
  EXPECT_EQ(evaluation.final_span_info().reference_length(), 3);
  EXPECT_TRUE(evaluation.final_span_info().matches_reference());  // "the" in any case
}

// With a typed candidate the literal "a" stays in the list instead of being chosen. The typed "ok"
// equals the reference, yet the span's final result is false, because that one looks up the span's
// text and its listed candidates, here "xyz", "a" and "b".
TEST_F(SpanEvaluatorTest, TypedCandidateIsChosenAndEveryCandidateListed) {
  TextSpan reference;
  reference.set_text("ok");
  TextSpan span;
  span.set_text("xyz");
  span.mutable_typed_candidate()->set_text("ok");
  AddCandidate(&span, "a", DecodedCandidate::CANDIDATE_TYPE_LITERAL);
  AddCandidate(&span, "b");
  const SpanEvaluation evaluation = factory_.Create(reference)->Evaluate(span);
  EXPECT_TRUE(evaluation.candidate_evaluation().matches_reference());
  ASSERT_EQ(evaluation.candidate_evaluations_size(), 2);
  EXPECT_EQ(evaluation.candidate_evaluations(0).candidate_type(),
            DecodedCandidate::CANDIDATE_TYPE_LITERAL);
  EXPECT_FALSE(evaluation.span_info().has_original_span());
  EXPECT_FALSE(evaluation.final_span_info().matches_reference());

  // No literal candidate and no typed one: nothing is chosen.
  TextSpan plain;
  AddCandidate(&plain, "c");
  const SpanEvaluation unchosen = factory_.Create(reference)->Evaluate(plain);
  EXPECT_FALSE(unchosen.has_candidate_evaluation());
  EXPECT_EQ(unchosen.candidate_evaluations_size(), 1);
}

// The reference "Hello" and the original's candidate "HELLO" are the same in lower case, so all
// texts of the original count as the reference's.
TEST_F(SpanEvaluatorTest, ReferenceWithoutCandidatesTakesInItsOriginalWhenTheyShareText) {
  TextSpan reference;
  reference.set_text("Hello");
  TextSpan* original = reference.mutable_original_span();
  original->set_text("hellp");
  AddCandidate(original, "HELLO");
  AddCandidate(original, "help");

  TextSpan span;
  // Lower-cased to "help", which can come into the set through the original's second candidate
  // alone.
  span.set_text("HELP");
  EXPECT_TRUE(factory_.Create(reference)->Evaluate(span).final_span_info().matches_reference());

  // An original that shares no text with the reference stays out.
  original->mutable_candidates(0)->set_text("halo");
  // "hellp", "halo" and "help" all differ from "hello", so the original no longer shares a text.
  EXPECT_FALSE(factory_.Create(reference)->Evaluate(span).final_span_info().matches_reference());
  // So does the original of a reference that has candidates.
  original->mutable_candidates(0)->set_text("HELLO");
  // A single candidate of its own keeps the original out, although "HELLO" is shared again.
  AddCandidate(&reference, "hullo");
  EXPECT_FALSE(factory_.Create(reference)->Evaluate(span).final_span_info().matches_reference());
}

// The death test matches the text written to stderr, so it depends on the name of the
// constructor's parameter.
TEST_F(SpanEvaluatorTest, NullLanguageUtilsIsFatal) {
  EXPECT_DEATH(SpanEvaluatorFactory(nullptr), "'language_utils' Must be non NULL");
}

}  // namespace
}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
