/*
 * Checks two parts of the keyboard runtime with small hand-made layouts. The first tests build a
 * rule index, parse a text with a marked cursor into an input context, run the key update on it
 * and compare the outputs, the notation or the logged errors. The KeyOverlapUtilsTest fixture
 * covers the overlap helpers: which words count as variants when their keys share a centre, how a
 * case pattern is applied, and whether touch points hold negative values.
 */
#include "inputmethod/keyboard/decoder/runtime/keyboard_ui_updater.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/runtime/context_notation_for_test.h"
#include "inputmethod/keyboard/decoder/runtime/decoding_context.h"
#include "inputmethod/keyboard/decoder/runtime/key_overlap_utils.h"
#include "inputmethod/keyboard/decoder/runtime/language_utils_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace runtime {
namespace {

using ::testing::ElementsAre;

constexpr int kError = 6;
// U+200C three times in a row, each encoded as E2 80 8C.
constexpr char kZwnj3[] = "\xE2\x80\x8C\xE2\x80\x8C\xE2\x80\x8C";

// Appends, so the order of the calls numbers the rules from 0, as the index lists and the log
// messages do.
void AddRule(KeyboardLayout* layout, const std::string& pattern, const std::string& rewrite) {
  DynamicRule* rule = layout->add_dynamic_rules();
  rule->set_pattern(pattern);
  rule->set_rewrite(rewrite);
}

// Key 7 shows "a" and "b" (alternates "c"); key 8 "z", which no rule knows.
KeyboardLayout UiLayout() {
  KeyboardLayout layout;
  DynamicKey* key = layout.add_dynamic_keys();
  key->set_key_id(7);
  key->add_texts("a");
  key->add_texts("b");
  key->add_alternate_texts("c");
  key = layout.add_dynamic_keys();
  key->set_key_id(8);
  key->add_texts("z");
  AddRule(&layout, "xa", "A1");         // under its last two characters
  AddRule(&layout, "[0-9]b", "B");      // under the key text "b"
  AddRule(&layout, "(c)", "\\1\\1");    // under "c", through its ")"
  AddRule(&layout, "(", "never");       // refused by RE2
  AddRule(&layout, "(b)", "\\2");       // a rewrite that does not fit
  return layout;
}

// Keeps the mapping order, so UiLayout gives four lists: key 7, its alternates, key 8, and an
// empty one because key 8 has no alternates.
std::vector<std::vector<std::string>> Outputs(const InputContext& context) {
  std::vector<std::vector<std::string>> outputs;
  for (const DynamicKeyMapping& mapping : context.dynamic_key_mappings()) {
    outputs.emplace_back(mapping.texts().begin(), mapping.texts().end());
  }
  return outputs;
}

TEST(KeyboardUiUpdaterTest, IndexAndOutputs) {
  // Declared before the index is built, since both errors are logged while the rules are compiled.
  testing_util::ScopedLogCapture capture;
  const KeyboardLayout layout = UiLayout();
  DynamicKeyIndex index;
  BuildDynamicKeyIndex(layout, &index);
  EXPECT_EQ(capture.Count(kError, "Dynamic rule 3 never applies"), 1);
  EXPECT_EQ(capture.Count(kError, "Dynamic rule 4 shows no key text"), 1);
  ASSERT_EQ(index.by_suffix.count("xa"), 1u);
  EXPECT_THAT(index.by_suffix.at("xa"), ElementsAre(0));
  // Rule 4 is listed although its rewrite names a group that "(b)" lacks; rule 1 still shows "B"
  // below.
  EXPECT_THAT(index.by_key_text.at("b"), ElementsAre(1, 4));
  EXPECT_THAT(index.by_key_text.at("c"), ElementsAre(2));
  // The key text has an entry, so at() finds it, but rule 0 is left out because it stands under
  // "xa".
  EXPECT_TRUE(index.by_key_text.at("a").empty());

  struct Case {
    const char* context;
    std::vector<std::vector<std::string>> outputs;
  };
  // After x, the key text a makes "xa" and rule 0 shows "A1", while "xb" has no digit for rule 1.
  // After 5, "5b" matches rule 1. Rule 2 asks only for a final c, so "cc" appears even with
  // nothing before the cursor.
  const Case cases[] = {
      {"{[x|]1}", {{"A1", ""}, {"cc"}, {""}, {}}},
      {"{[5|x]1}", {{"", "B"}, {"cc"}, {""}, {}}},
      {"{[|]6}", {{"", ""}, {"cc"}, {""}, {}}},
  };
  for (const Case& c : cases) {
    InputContext context = ParseContext(c.context);
    MaybeUpdateKeyboardDynamicKeys(layout, index, &context);
    EXPECT_EQ(Outputs(context), c.outputs) << c.context;
    ASSERT_EQ(context.dynamic_key_mappings_size(), 4);
    EXPECT_EQ(context.dynamic_key_mappings(1).key_id(), 7);
    EXPECT_TRUE(context.dynamic_key_mappings(1).alternate());
    EXPECT_EQ(context.dynamic_key_mappings(2).key_id(), 8);
    EXPECT_FALSE(context.dynamic_key_mappings(2).alternate());
  }
  EXPECT_EQ(capture.Count(kError, "Dynamic rule"), 2);  // compiled once

  InputContext context = ParseContext("{[x|]1}");
  MaybeUpdateKeyboardDynamicKeys(layout, index, &context);
  // Clearing blanks the texts but keeps the mappings and the number of texts in each: 2, 1, 1 and
  // 0.
  ClearDynamicKeyOutputs(&context);
  EXPECT_EQ(Outputs(context), (std::vector<std::vector<std::string>>{{"", ""}, {""}, {""}, {}}));
}

TEST(KeyboardUiUpdaterTest, ZwnjTriplesBeforeTheCursorGo) {
  const KeyboardLayout layout = UiLayout();
  DynamicKeyIndex index;
  BuildDynamicKeyIndex(layout, &index);
  // An x directly before the cursor would make "xa" and show "A1", so the empty outputs below
  // prove that it no longer counts.
  InputContext context = ParseContext(std::string("{[x") + kZwnj3 + "|" + kZwnj3 + "]1}");
  MaybeUpdateKeyboardDynamicKeys(layout, index, &context);
  // The one after the cursor stays; nothing before the cursor counts.
  EXPECT_EQ(ContextNotation(context), std::string("{[x|") + kZwnj3 + "]1}");
  EXPECT_EQ(Outputs(context)[0], (std::vector<std::string>{"", ""}));

  context = ParseContext(std::string("{[<x") + kZwnj3 + "y>]1}");
  MaybeUpdateKeyboardDynamicKeys(layout, index, &context);
  EXPECT_EQ(ContextNotation(context), std::string("{[<x") + kZwnj3 + "y>]1}");
}

TEST(KeyboardUiUpdaterTest, CursorPastTheSpanIsLogged) {
  const KeyboardLayout layout = UiLayout();
  DynamicKeyIndex index;
  BuildDynamicKeyIndex(layout, &index);
  InputContext context = ParseContext("{[ab|]1}");
  // Planted so that a final size of 0 shows both that it was removed and that none was added for
  // the layout's keys.
  context.add_dynamic_key_mappings()->add_texts("old");
  context.set_start_of_selection_character_index(9);
  testing_util::ScopedLogCapture capture;
  MaybeUpdateKeyboardDynamicKeys(layout, index, &context);
  EXPECT_EQ(capture.Count(kError,
                          "MaybeUpdateKeyboardDynamicKeys: invalid codepoint_index=9 length=2"),
            1);
  EXPECT_EQ(context.dynamic_key_mappings_size(), 0);
}

class KeyOverlapUtilsTest : public ::testing::Test {
 protected:
  KeyOverlapUtilsTest() {
    KeyboardRuntimeParams params;
    params.set_decode_mode(KeyboardRuntimeParams::DecodeMode(2));
    decoding_context_.SetRuntimeParams(params);
  }

  static void AddKey(KeyboardLayout* layout, int32_t code, float x, float y) {
    Key* key = layout->add_keys();
    key->set_code(code);
    key->set_x(x);
    key->set_y(y);
  }

  // Declared first because the two members below take its address while they are initialised; it
  // is also destroyed last.
  DecodingContext decoding_context_;
  std::unique_ptr<LanguageUtilsDelegator> language_ =
      language_test_util::NewDelegator(language_test_util::EnglishParams(), &decoding_context_);
  KeyOverlapUtils overlap_{language_.get(), &decoding_context_};
};

TEST_F(KeyOverlapUtilsTest, OverlapVariants) {
  KeyboardLayout layout;
  AddKey(&layout, 'i', 10, 0);
  // Dropping the fraction puts 20.4 and 20.6 both at 20, where rounding to nearest would part them
  // into 20 and 21.
  AddKey(&layout, 's', 20.4f, 5);
  AddKey(&layout, 't', 20.6f, 5);  // the same centre in whole units
  AddKey(&layout, 'o', 1e9f, 7);   // saturates ...
  AddKey(&layout, 'p', 40000, 7);  // ... to the same centre
  AddKey(&layout, 'q', std::numeric_limits<float>::quiet_NaN(), 7);
  // Same place as p, so the refusal of q against r below comes from the NaN.
  AddKey(&layout, 'r', 40000, 7);
  overlap_.SetKeyboardLayout(layout);
  EXPECT_TRUE(overlap_.AreOverlapVariants("ist", "its"));
  EXPECT_TRUE(overlap_.AreOverlapVariants("IST", "its"));
  EXPECT_TRUE(overlap_.AreOverlapVariants("o", "p"));
  EXPECT_FALSE(overlap_.AreOverlapVariants("q", "r"));  // q has no centre
  // x has no key, the next pair differs in length, and the last holds a byte that is not valid
  // UTF-8, refused although both texts are equal.
  EXPECT_FALSE(overlap_.AreOverlapVariants("isx", "its"));
  EXPECT_FALSE(overlap_.AreOverlapVariants("is", "its"));
  EXPECT_FALSE(overlap_.AreOverlapVariants("i\xFF", "i\xFF"));

  // Outside decode mode 2 there is no map.
  decoding_context_.SetRuntimeParams(KeyboardRuntimeParams());
  overlap_.SetKeyboardLayout(layout);
  EXPECT_FALSE(overlap_.AreOverlapVariants("ist", "its"));
  EXPECT_TRUE(overlap_.AreOverlapVariants("its", "its"));
}

TEST_F(KeyOverlapUtilsTest, CasePatternAndNegativeCoordinates) {
  EXPECT_EQ(overlap_.ApplyCasePattern("hello", "HeLLo"), "HeLLo");
  // H and i give "He"; letters past the end of the pattern stay as they were, hence "LLO".
  EXPECT_EQ(overlap_.ApplyCasePattern("HELLO", "Hi"), "HeLLO");
  // Positions count characters, not bytes: the two-byte é takes the A, t takes the b, and the last
  // é has no pattern left.
  EXPECT_EQ(overlap_.ApplyCasePattern("\xC3\xA9t\xC3\xA9", "Ab"), "\xC3\x89t\xC3\xA9");
  EXPECT_EQ(overlap_.ApplyCasePattern("ab", ""), "ab");

  TouchData touch;
  touch.add_touch_points()->set_x(3);
  EXPECT_FALSE(KeyOverlapUtils::HasNegativeCoordinates(touch));
  // Only the second point is negative, so looking at the first alone would miss it.
  touch.add_touch_points()->set_y(-std::numeric_limits<float>::infinity());
  EXPECT_TRUE(KeyOverlapUtils::HasNegativeCoordinates(touch));
}

}  // namespace
}  // namespace runtime
}  // namespace decoder
}  // namespace keyboard
