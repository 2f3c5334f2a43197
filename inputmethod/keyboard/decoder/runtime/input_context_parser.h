// Turns the text field's three strings (before the selection, selected,
// after it) into an InputContext: spans for words, separators and emoji, the
// selection and composing range, sentence starts and the shift state. When
// the request carries the previous context, the data that the decoder
// attached to spans still present (candidates, touch data, deleted spans,
// ids) is carried over.
//
//   InputContextParser parser(&language_utils, &decoding_context);
//   InputContext context = parser.Parse(request);
//
// Texts that are not structurally valid UTF-8 give a context without spans
// (and the ERROR "Error: Input not structurally valid UTF-8."). A previous
// context that fails validation is not used. Stateless: Parse may run on
// several threads at once.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_PARSER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_PARSER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_interface.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class DecodingContext;

class InputContextParser {
 public:
  // Both are borrowed and must outlive the parser; fatal
  // "'language_utils' Must be non NULL" / "'decoding_context' Must be non
  // NULL" when null.
  InputContextParser(const LanguageUtilsInterface* language_utils,
                     const DecodingContext* decoding_context);
  InputContextParser(const InputContextParser&) = delete;
  InputContextParser& operator=(const InputContextParser&) = delete;

  InputContext Parse(const ParseInputContextRequest& request) const;

  // Joins abbreviations in a committed context: *out is `source` with the
  // cursor at its end, adjacent word spans merged and abbreviations joined;
  // when joining changes nothing, *out is `source` again and false returned.
  bool ReparseForAbbreviations(const InputContext& source, InputContext* out) const;

  // ---- The steps of Parse ----

  // Appends the spans of `text` to the context; returns the context's last
  // span, or null when it has none.
  const TextSpan* ParseTextIntoSpans(const std::string& text, InputContext* context) const;
  // A word run continues the context's last span when that is a word span;
  // otherwise the code points become a new span.
  void AppendCodepointsAsSpan(const std::vector<int32_t>& codepoints, bool is_separator,
                              InputContext* context) const;
  // Removes empty spans (but the selection's) and merges neighbouring word
  // spans.
  void MergeAdjacentWordSpans(InputContext* context) const;
  // Gives the spans of `context` that match spans of `previous` their data.
  void CopyMatchingSpanData(const InputContext& previous, InputContext* context) const;
  void SetShiftState(const ParseInputContextRequest& request, InputContext* context) const;

  // The best run of spans of `pattern` found in `text`, Knuth-Morris-Pratt
  // style over span texts; truncated spans match by prefix or suffix.
  // overhang_start lets the pattern begin before the text, overhang_end end
  // after it.
  struct Alignment {
    int count = 0;
    int text_offset = 0;
    int pattern_offset = 0;
  };
  static Alignment AlignSpans(const InputContext& text, const InputContext& pattern,
                              bool overhang_start, bool overhang_end);

  // is_sentence_start of every span i >= 1 as LanguageUtilsInterface::
  // IsSentenceStart gives it, in one pass over the spans.
  std::vector<bool> SentenceStarts(const InputContext& context) const;

 private:
  const LanguageUtilsInterface* const language_utils_;
  const DecodingContext* const decoding_context_;
};

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_INPUT_CONTEXT_PARSER_H_
