/*
 * Compares text spans with one reference span. The constructor gathers the reference's lower-cased
 * texts in a set, and Evaluate then looks up a span's texts there without changing the evaluator,
 * so one evaluator can judge many spans. Two comparisons run side by side: each candidate is
 * compared exactly with the reference text, while the span as a whole is matched in lower case
 * against the set. The factory passes its borrowed language utils on to the evaluators it creates.
 */
#include "inputmethod/keyboard/decoder/runtime/adaptation/span_evaluator.h"

#include "base/logging.h"
#include "i18n/utf8/utf8.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace adaptation {

namespace {

// Counts characters, not bytes: "thé" takes four bytes in UTF-8 and gives 3.
int CodepointLength(const std::string& text) {
  return utf8::CountChars(text.data(), static_cast<int>(text.size()));
}

}  // namespace

// The texts are copied, so the reference span may go away once the constructor returns.
SpanEvaluator::SpanEvaluator(const TextSpan& reference,
                             const LanguageUtilsInterface* language_utils)
    : language_utils_(CHECK_NOTNULL(language_utils)), reference_text_(reference.text()) {
  reference_set_.max_load_factor(1.0f);
  // Room for the text and its candidates; the texts of an original span may still make the set
  // grow.
  reference_set_.reserve(static_cast<size_t>(reference.candidates_size()) + 1);
  reference_set_.insert(language_utils_->ToLower(reference.text()));
  for (const DecodedCandidate& candidate : reference.candidates()) {
    reference_set_.insert(language_utils_->ToLower(candidate.text()));
  }
  // A span without candidates of its own stands for its original span when
  // the two share a text.
  if (reference.candidates_size() == 0 && reference.has_original_span()) {
    const TextSpan& original = reference.original_span();
    // With the reference "Hello" and an original "hellp" that has the candidates "HELLO" and
    // "help", the first candidate lower-cases to "hello", which is in the set, so "hellp" and
    // "help" join it too.
    bool shared = reference_set_.count(language_utils_->ToLower(original.text())) > 0;
    for (int i = 0; !shared && i < original.candidates_size(); ++i) {
      shared = reference_set_.count(language_utils_->ToLower(original.candidates(i).text())) > 0;
    }
    if (shared) {
      reference_set_.insert(language_utils_->ToLower(original.text()));
      for (const DecodedCandidate& candidate : original.candidates()) {
        reference_set_.insert(language_utils_->ToLower(candidate.text()));
      }
    }
  }
}

SpanEvaluation SpanEvaluator::Evaluate(const TextSpan& span) const {
  SpanEvaluation evaluation;
  SpanInfo* info = evaluation.mutable_span_info();
  info->set_span_id(span.span_id());
  info->set_span_type(span.span_type());
  if (span.has_original_span()) {
    info->set_has_original_span(true);
    info->set_original_span_type(span.original_span().span_type());
  }

  const auto fill = [this](const DecodedCandidate& candidate, CandidateEvaluation* out) {
    out->set_candidate_type(candidate.candidate_type());
    out->set_is_autocorrection(candidate.is_autocorrection());
    out->set_flag_3(candidate.may_autocorrect());
    // Exact, case included: "The" does not match the reference "the" here, though it does in the
    // set lookup below.
    out->set_matches_reference(candidate.text() == reference_text_);
    out->set_length(CodepointLength(candidate.text()));
    out->set_score_6(candidate.score());
    out->set_score_7(candidate.spatial_score());
    out->set_lm_type_mask(candidate.lm_type_mask());
    for (const float score : candidate.lm_scores()) out->add_lm_scores(score);
  };
  if (span.has_typed_candidate()) {
    fill(span.typed_candidate(), evaluation.mutable_candidate_evaluation());
    for (const DecodedCandidate& candidate : span.candidates()) {
      fill(candidate, evaluation.add_candidate_evaluations());
    }
  } else {
    // The first literal candidate is taken out of the list and the rest keep their order. If there
    // is none, candidate_evaluation stays unset, which callers can tell with
    // has_candidate_evaluation().
    bool chosen = false;
    for (const DecodedCandidate& candidate : span.candidates()) {
      if (!chosen && candidate.candidate_type() == DecodedCandidate::CANDIDATE_TYPE_LITERAL) {
        fill(candidate, evaluation.mutable_candidate_evaluation());
        chosen = true;
      } else {
        fill(candidate, evaluation.add_candidate_evaluations());
      }
    }
  }

  FinalSpanInfo* final_info = evaluation.mutable_final_span_info();
  final_info->set_reference_length(CodepointLength(reference_text_));
  bool matches = reference_set_.count(language_utils_->ToLower(span.text())) > 0;
  for (int i = 0; !matches && i < span.candidates_size(); ++i) {
    matches = reference_set_.count(language_utils_->ToLower(span.candidates(i).text())) > 0;
  }
  final_info->set_matches_reference(matches);
  return evaluation;
}

SpanEvaluatorFactory::SpanEvaluatorFactory(const LanguageUtilsInterface* language_utils)
    : language_utils_(CHECK_NOTNULL(language_utils)) {}

std::unique_ptr<SpanEvaluatorInterface> SpanEvaluatorFactory::Create(const TextSpan& span) const {
  return std::make_unique<SpanEvaluator>(span, language_utils_);
}

}  // namespace adaptation
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
