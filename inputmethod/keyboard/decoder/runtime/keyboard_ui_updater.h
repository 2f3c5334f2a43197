// What each dynamic key of the layout shows, computed from the text before
// the cursor with the layout's dynamic rules.
//
//   DynamicKeyIndex index;
//   BuildDynamicKeyIndex(layout, &index);                      // per layout
//   MaybeUpdateKeyboardDynamicKeys(layout, index, &context);   // per edit
//
// A rule's pattern, followed by "$", must match the text before the cursor
// followed by a key text; its rewrite (field 2) then extracts what the key
// shows. Patterns are compiled once per layout; a pattern that RE2 refuses,
// or a rewrite or replacement that does not fit it, is logged once and never
// matches. The index is immutable once built.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_KEYBOARD_UI_UPDATER_H_
#define INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_KEYBOARD_UI_UPDATER_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <re2/re2.h>

#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"

namespace keyboard {
namespace decoder {
namespace runtime {

// One layout rule with its pattern + "$" compiled.
struct CompiledDynamicRule {
  DynamicRule rule;
  std::unique_ptr<re2::RE2> regex;  // null when RE2 refused the pattern
  bool rewrite_ok = false;          // field 2 fits the pattern
  bool replacement_ok = false;      // field 3 fits the pattern
};

// The layout's rules in order, compiled.
std::vector<CompiledDynamicRule> CompileDynamicRules(const KeyboardLayout& layout);

struct DynamicKeyIndex {
  std::vector<CompiledDynamicRule> rules;
  // Rules whose pattern ends in two literal word characters, under them.
  std::map<std::string, std::vector<int>, std::less<>> by_suffix;
  // For each key text, the other rules whose pattern ends in its last
  // character (or in it and ")").
  std::map<std::string, std::vector<int>, std::less<>> by_key_text;
};

void BuildDynamicKeyIndex(const KeyboardLayout& layout, DynamicKeyIndex* index);

// Replaces the context's dynamic key mappings: two per dynamic key of the
// layout (its texts, then its alternate texts), one output per key text
// (empty without a matching rule). Three U+200C in a row before the cursor
// are removed first, and then nothing before the cursor counts.
void MaybeUpdateKeyboardDynamicKeys(const KeyboardLayout& layout, const DynamicKeyIndex& index,
                                    InputContext* input_context);

// Empties every output of every dynamic key mapping.
void ClearDynamicKeyOutputs(InputContext* input_context);

}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_RUNTIME_KEYBOARD_UI_UPDATER_H_
