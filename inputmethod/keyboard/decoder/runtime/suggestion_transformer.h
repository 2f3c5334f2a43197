// Putting a suggestion that the user picked from the suggestion strip into
// the input context and starting the next word.
//
//   SuggestionTransformer suggestion(&language_utils, &decoding_context, decoder);
//   suggestion.ApplySuggestion(&context, candidate_type, "hello", 1);
//
// A word replaces the composing span (the replaced span kept as its original
// span); a fixed suggestion such as punctuation (candidate type 2) stands in
// a span of its own, in place of an automatic space before it. The texts
// come from the client. The context must have passed the input-context
// validation.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_SUGGESTION_TRANSFORMER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_SUGGESTION_TRANSFORMER_H_

#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/scored_candidate.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"

namespace keyboard {
namespace decoder {
namespace android {
class AndroidDecoderInterface;
}  // namespace android
namespace runtime {

class DecodingContext;
class LanguageUtilsInterface;

class SuggestionTransformerInterface {
 public:
  virtual ~SuggestionTransformerInterface() = default;
  virtual void ApplySuggestion(InputContext* input_context, int candidate_type,
                               const std::string& text, int language_index) = 0;
  // Appends copies of the default suggestions.
  virtual void GetDefaultSuggestions(std::vector<ScoredCandidate>* suggestions) const = 0;
  virtual void SetDecoder(android::AndroidDecoderInterface* decoder) = 0;
};

class SuggestionTransformer : public SuggestionTransformerInterface {
 public:
  // The language utils and the decoding context are borrowed and required;
  // the decoder is borrowed and may be null (it is not used here). The
  // default suggestions are the language's characters, one each.
  SuggestionTransformer(const LanguageUtilsInterface* language_utils,
                        const DecodingContext* decoding_context,
                        android::AndroidDecoderInterface* decoder);
  SuggestionTransformer(const SuggestionTransformer&) = delete;
  SuggestionTransformer& operator=(const SuggestionTransformer&) = delete;
  ~SuggestionTransformer() override;

  void ApplySuggestion(InputContext* input_context, int candidate_type, const std::string& text,
                       int language_index) override;
  void GetDefaultSuggestions(std::vector<ScoredCandidate>* suggestions) const override;
  void SetDecoder(android::AndroidDecoderInterface* decoder) override { decoder_ = decoder; }

  // The span at the composing start becomes the suggestion, of span_type.
  void ReplaceComposingSpan(InputContext* input_context, int span_type, const std::string& text,
                            int language_index) const;
  // The suggestion in a span of its own (type 10).
  void InsertSuggestionSpan(InputContext* input_context, const std::string& text,
                            int language_index) const;

 private:
  const LanguageUtilsInterface* const language_utils_;
  const DecodingContext* const decoding_context_;
  android::AndroidDecoderInterface* decoder_;
  std::vector<ScoredCandidate> default_suggestions_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_SUGGESTION_TRANSFORMER_H_
