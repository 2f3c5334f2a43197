// Putting a pressed key into the input context: the selection is replaced,
// the layout's dynamic rules and the language's combination rules apply, a
// quick second space becomes ". ", new spans start where words end, and the
// touch points of a typed word stay in step with its code points. Also the
// shift state after an edit.
//
//   KeyPressTransformer key_press(params, &language_utils, &decoding_context);
//   key_press.SetKeyboardLayout(layout);
//   key_press.OnKeyPress(touch_data, &context);  // then the commit transformer
//
// A key press is touch data with exactly one point (fatal otherwise). Its
// code must be a Unicode scalar value above 0; other codes insert nothing
// ("Invalid tapped_code: "). The context must have passed the input-context
// validation. SetKeyboardLayout must not run beside OnKeyPress.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_KEY_PRESS_TRANSFORMER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_KEY_PRESS_TRANSFORMER_H_

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"
#include "inputmethod/keyboard/decoder/runtime/keyboard_ui_updater.h"

namespace keyboard {
namespace decoder {
namespace runtime {

class DecodingContext;
class LanguageUtilsInterface;

// A key whose tapped_text goes in as a separator (wrapped in U+2066 and
// U+2069 when the runtime isolates left-to-right key text).
constexpr int32_t kIsolatedKeyTextCode = -10027;

class KeyPressTransformerInterface {
 public:
  virtual ~KeyPressTransformerInterface() = default;
  virtual void OnKeyPress(const TouchData& touch_data, InputContext* input_context) = 0;
  virtual void SetKeyboardLayout(const KeyboardLayout& layout) = 0;
};

class KeyPressTransformer : public KeyPressTransformerInterface {
 public:
  // The language utils and the decoding context are borrowed and required.
  KeyPressTransformer(const KeyboardDecoderParams& params,
                      const LanguageUtilsInterface* language_utils,
                      const DecodingContext* decoding_context);
  KeyPressTransformer(const KeyPressTransformer&) = delete;
  KeyPressTransformer& operator=(const KeyPressTransformer&) = delete;
  ~KeyPressTransformer() override;

  void OnKeyPress(const TouchData& touch_data, InputContext* input_context) override;
  // The layout's key codes and its dynamic rules (compiled here).
  void SetKeyboardLayout(const KeyboardLayout& layout) override;

 private:
  bool DoubleSpaceToPeriod(const TouchPoint& point, InputContext* input_context) const;
  bool ApplyDynamicRules(const TouchPoint& point, InputContext* input_context) const;
  bool ApplyCombinationRulesOnKeyPress(const TouchPoint& point,
                                       InputContext* input_context) const;
  void RemoveAutoSpaceBeforePunctuation(const TouchPoint& point,
                                        InputContext* input_context) const;
  void StartNewSpanIfNeeded(const TouchPoint& point, bool standalone, bool at_end_of_span,
                            InputContext* input_context) const;
  void StartNewSpan(int index, bool is_separator, InputContext* input_context) const;
  void InsertKeyIntoSpan(const TouchPoint& point, bool standalone,
                         InputContext* input_context) const;
  bool IsLetterLike(int32_t codepoint) const;

  const KeyboardDecoderParams params_;
  const LanguageUtilsInterface* const language_utils_;
  const DecodingContext* const decoding_context_;
  std::set<int32_t> key_codes_;
  std::vector<CompiledDynamicRule> rules_;
};

// The shift state after an edit, from the capitalisation mode and the span
// at the cursor; a locked shift (2) stays.
void UpdateShiftState(const LanguageUtilsInterface& language_utils,
                      const DecodingContext& decoding_context, InputContext* input_context);

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_KEY_PRESS_TRANSFORMER_H_
