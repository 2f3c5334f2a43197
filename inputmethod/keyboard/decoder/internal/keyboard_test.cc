/*
 * Checks Keyboard against small layouts whose distances can be worked out by hand. AddKey and
 * AddRow build a layout, MustCreate turns it into a Keyboard, and each test then queries it by key
 * index. Indices follow the order in which decodable keys were added, so moving a key in
 * QwertyLayout changes the expected numbers. Tests of refused layouts call Keyboard::Create
 * directly inside a log capture, since they expect null and an error line.
 */
#include "inputmethod/keyboard/decoder/internal/keyboard.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
// The priority at which a captured LOG(ERROR) line is expected.
constexpr int kError = 6;
constexpr float kKeySize = 40.0f;

// Returns the new key so that a caller can set further fields on it, as QwertyLayout does to
// exclude the comma.
Key* AddKey(KeyboardLayout* layout, int32_t code, float x, float y,
            float width = kKeySize) {
  Key* key = layout->add_keys();
  key->set_code(code);
  key->set_x(x);
  key->set_y(y);
  key->set_width(width);
  key->set_height(kKeySize);
  return key;
}

// Places the letters one key size apart, starting with a centre at x0: "asdfghjkl" from x0 = 40
// puts s at 80 and l at 360.
void AddRow(KeyboardLayout* layout, const std::string& letters, float x0,
            float y) {
  for (size_t i = 0; i < letters.size(); ++i) {
    AddKey(layout, letters[i], x0 + kKeySize * i, y);
  }
}

// Three rows of letters, a shift key (negative code), an excluded comma and
// a space bar five key sizes wide centred at (100, 300).
KeyboardLayout QwertyLayout() {
  // Decodable keys get indices 0 to 9 for the first row, 10 to 18 for the second, 19 to 25 for the
  // third and 26 for the space bar. Shift and comma sit between them in the layout to show that
  // skipped keys leave no gap.
  KeyboardLayout layout;
  layout.set_key_size(kKeySize);
  AddRow(&layout, "qwertyuiop", 20, 20);
  AddRow(&layout, "asdfghjkl", 40, 60);
  AddKey(&layout, -1, 20, 100);  // shift
  AddRow(&layout, "zxcvbnm", 80, 100);
  AddKey(&layout, ',', 360, 100)->set_exclude_from_decoding(true);
  AddKey(&layout, ' ', 100, 300, 5 * kKeySize);
  return layout;
}

// Uses EXPECT_NE because gtest's ASSERT macros work only in functions returning void. A null
// result is therefore still returned, and callers assert on it before they use the pointer.
std::unique_ptr<Keyboard> MustCreate(const KeyboardLayout& layout) {
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(layout);
  EXPECT_NE(nullptr, keyboard);
  return keyboard;
}

// The 27 keys are 26 letters and the space bar. Looking up -1 must fail even though the layout has
// a key with that code, because Create dropped it.
TEST(KeyboardTest, KeepsDecodableKeysInLayoutOrder) {
  std::unique_ptr<Keyboard> kb = MustCreate(QwertyLayout());
  ASSERT_NE(nullptr, kb);
  EXPECT_EQ(27, kb->num_keys());
  EXPECT_EQ(kKeySize, kb->key_size());
  EXPECT_EQ(0, kb->KeyIndex('q'));
  EXPECT_EQ(10, kb->KeyIndex('a'));
  EXPECT_EQ(19, kb->KeyIndex('z'));  // the shift key took no index
  EXPECT_EQ(26, kb->KeyIndex(' '));
  EXPECT_EQ(-1, kb->KeyIndex(','));  // excluded
  EXPECT_EQ(-1, kb->KeyIndex(-1));
  EXPECT_EQ(-1, kb->KeyIndex('1'));
  EXPECT_EQ('z', kb->code(19));
  EXPECT_EQ(80.0f, kb->x(19));
  EXPECT_EQ(100.0f, kb->y(19));
  EXPECT_EQ(5 * kKeySize, kb->width(26));
}

TEST(KeyboardTest, DistancesAndDirectionsBetweenKeys) {
  std::unique_ptr<Keyboard> kb = MustCreate(QwertyLayout());
  ASSERT_NE(nullptr, kb);
  // Centres are q (20, 20), w (60, 20), a (40, 60) and m (320, 100). From q to a that makes dx =
  // 20 and dy = 40, and from m to q dx = -300 and dy = -80. Since atan2 takes dy first, a key
  // lower in the layout has a positive direction.
  const int q = kb->KeyIndex('q'), w = kb->KeyIndex('w'), a = kb->KeyIndex('a'),
            m = kb->KeyIndex('m');
  EXPECT_FLOAT_EQ(40.0f, kb->Distance(q, w));
  EXPECT_FLOAT_EQ(0.0f, kb->Direction(q, w));
  EXPECT_FLOAT_EQ(static_cast<float>(M_PI), kb->Direction(w, q));
  EXPECT_FLOAT_EQ(std::hypot(20.0f, 40.0f), kb->Distance(q, a));
  EXPECT_FLOAT_EQ(std::atan2(40.0f, 20.0f), kb->Direction(q, a));
  EXPECT_FLOAT_EQ(std::atan2(-80.0f, -300.0f), kb->Direction(m, q));
  // Exact equality is intended: swapping i and j only flips the signs of dx and dy, which hypot
  // ignores. The diagonal is never computed and keeps its initial 0.
  for (int i = 0; i < kb->num_keys(); ++i) {
    EXPECT_EQ(0.0f, kb->Distance(i, i));
    EXPECT_EQ(0.0f, kb->Direction(i, i));
    for (int j = 0; j < kb->num_keys(); ++j) {
      EXPECT_EQ(kb->Distance(i, j), kb->Distance(j, i));
    }
  }
}

TEST(KeyboardTest, NearestKeyCode) {
  std::unique_ptr<Keyboard> kb = MustCreate(QwertyLayout());
  ASSERT_NE(nullptr, kb);
  EXPECT_EQ('q', kb->NearestKeyCode(22, 18));
  EXPECT_EQ('q', kb->NearestKeyCode(40, 20));  // halfway to w: the earlier key
  EXPECT_EQ('l', kb->NearestKeyCode(360, 62));
  // Far to the right the row matters less than the column: p at (380, 20) is about 621 away, while
  // l at (360, 60), on the point's own row, is 640 away.
  EXPECT_EQ('p', kb->NearestKeyCode(1000, 60));
  // A point without position is equally far from every key: the last wins.
  EXPECT_EQ(' ', kb->NearestKeyCode(-kInf, -kInf));
  // One infinite coordinate is enough to make every distance infinite.
  EXPECT_EQ(' ', kb->NearestKeyCode(kInf, 0));
}

TEST(KeyboardTest, PointKeyDistance) {
  KeyboardLayout layout = QwertyLayout();
  // A and B lie on either side of the width limit of 80. A is exactly 80 wide and is still
  // measured to its centre, so a point 30 to the side is 30 away. B is 100 wide and becomes the
  // segment from x = 470 to 530, so the same offset gives 0.
  AddKey(&layout, 'A', 500, 500, 2 * kKeySize);       // not wide: a point
  AddKey(&layout, 'B', 500, 700, 2 * kKeySize + 20);  // wide: half-length 30
  std::unique_ptr<Keyboard> kb = MustCreate(layout);
  ASSERT_NE(nullptr, kb);
  const int q = kb->KeyIndex('q'), space = kb->KeyIndex(' '),
            a = kb->KeyIndex('A'), b = kb->KeyIndex('B');
  const struct {
    float x, y;
    int key;
    float distance;
  } kCases[] = {
      {23, 24, q, 5},
      // The space bar is the segment from x = 20 to 180 at y = 300.
      {160, 300, space, 0},
      {100, 300, space, 0},
      {20, 300, space, 0},
      {150, 310, space, 10},
      {200, 300, space, 20},
      {0, 330, space, std::hypot(20.0f, 30.0f)},
      {-kInf, 300, space, kInf},
      {530, 500, a, 30},
      {530, 700, b, 0},
      {540, 700, b, 10},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message()
                 << "(" << c.x << ", " << c.y << ") key " << c.key);
    EXPECT_FLOAT_EQ(c.distance, kb->PointKeyDistance(c.x, c.y, c.key));
  }
}

TEST(KeyboardTest, KeysAtTheSameCentre) {
  KeyboardLayout layout;
  layout.set_key_size(kKeySize);
  AddKey(&layout, 'a', 10, 10);
  AddKey(&layout, 'b', 10, 10);
  AddKey(&layout, 'c', 50, 10);
  std::unique_ptr<Keyboard> kb = MustCreate(layout);
  ASSERT_NE(nullptr, kb);
  // The expected indices follow insertion order: a is 0, b is 1 and c is 2. Coincident keys have
  // distance and direction 0 both ways, and the nearest-key search settles their tie for a, the
  // earlier one.
  EXPECT_EQ(0.0f, kb->Distance(0, 1));
  EXPECT_EQ(0.0f, kb->Direction(0, 1));
  EXPECT_EQ(0.0f, kb->Direction(1, 0));
  EXPECT_FLOAT_EQ(40.0f, kb->Distance(1, 2));
  EXPECT_EQ('a', kb->NearestKeyCode(10, 10));
  EXPECT_EQ('a', kb->NearestKeyCode(0, 30));
  EXPECT_EQ(kb->PointKeyDistance(3, 4, 0), kb->PointKeyDistance(3, 4, 1));
}

TEST(KeyboardTest, LayoutsWithoutAUsableKeyGiveNoKeyboard) {
  KeyboardLayout excluded;
  excluded.set_key_size(kKeySize);
  // These three keys cover the separate reasons for skipping a key: code zero, a negative code,
  // and the exclusion flag on an otherwise valid code.
  AddKey(&excluded, 0, 10, 10);
  AddKey(&excluded, -5, 50, 10);
  AddKey(&excluded, 'a', 90, 10)->set_exclude_from_decoding(true);
  KeyboardLayout empty;
  empty.set_key_size(kKeySize);
  for (const KeyboardLayout* layout : {&excluded, &empty}) {
    testing_util::ScopedLogCapture capture;
    EXPECT_EQ(nullptr, Keyboard::Create(*layout));
    // Exactly one line: Create must return at the first problem it finds and not go on to log
    // another.
    ASSERT_EQ(1u, capture.lines().size());
    EXPECT_EQ(
        1, capture.Count(kError, "Cannot create a keyboard with 0 valid keys"));
  }
}

TEST(KeyboardTest, UnusableKeySizeGivesNoKeyboard) {
  for (float key_size : {0.0f, -40.0f, kInf, std::nanf("")}) {
    SCOPED_TRACE(key_size);
    KeyboardLayout layout;
    if (key_size != 0.0f) layout.set_key_size(key_size);  // 0: field absent
    // A valid key is needed here, as Create checks for zero keys first and would otherwise log
    // that error instead of the key size one.
    AddKey(&layout, 'a', 10, 10);
    testing_util::ScopedLogCapture capture;
    EXPECT_EQ(nullptr, Keyboard::Create(layout));
    EXPECT_EQ(1,
              capture.Count(kError, "Cannot create a keyboard with key size"));
  }
}

TEST(KeyboardTest, TooManyKeysGiveNoKeyboard) {
  KeyboardLayout layout;
  layout.set_key_size(kKeySize);
  // The <= makes 1025 keys, one over the limit. They all share the code 'a', which shows that
  // duplicates count towards it.
  for (int i = 0; i <= Keyboard::kMaxKeys; ++i) AddKey(&layout, 'a', i, 0);
  testing_util::ScopedLogCapture capture;
  EXPECT_EQ(nullptr, Keyboard::Create(layout));
  EXPECT_EQ(1,
            capture.Count(kError, "Cannot create a keyboard with more than"));
}

TEST(KeyboardTest, KeysForCodepointAndAlternates) {
  KeyboardLayout layout = QwertyLayout();
  AddKey(&layout, 0x00E4, 400, 60);  // ä
  AddKey(&layout, 0x0142, 440, 60);  // ł
  std::unique_ptr<Keyboard> kb = MustCreate(layout);
  ASSERT_NE(nullptr, kb);
  // The same layout without the ä and ł keys, to show that a letter lacking its own key is still
  // reached through its folded form.
  std::unique_ptr<Keyboard> plain = MustCreate(QwertyLayout());
  ASSERT_NE(nullptr, plain);
  const int16_t a = kb->KeyIndex('a'), e = kb->KeyIndex('e'),
                o = kb->KeyIndex('o'), l = kb->KeyIndex('l'),
                s = kb->KeyIndex('s'), a_umlaut = kb->KeyIndex(0x00E4),
                l_stroke = kb->KeyIndex(0x0142);
  // If the ä key were missing, a_umlaut would be -1 and the checks below that pass it would no
  // longer test a real key.
  ASSERT_GE(a_umlaut, 0);
  const struct {
    const Keyboard* kb;
    int32_t c;
    std::vector<int16_t> keys;
  } kCases[] = {
      {kb.get(), 'e', {e}},
      {kb.get(), 'E', {e}},
      {kb.get(), 0x00C9, {e}},            // É
      {kb.get(), 0x00E4, {a, a_umlaut}},  // ä: a is not repeated
      {kb.get(), 0x00C4, {a, a_umlaut}},  // Ä
      {plain.get(), 0x00E4, {a}},
      {kb.get(), 0x0141, {l, l_stroke}},  // Ł
      {kb.get(), 0x00DF, {s}},            // ß
      {kb.get(), 0x0153, {o}},            // œ: no key, through its o
      {kb.get(), '1', {}},
      {kb.get(), 0x4E2D, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << c.c);
    EXPECT_EQ(c.keys, c.kb->KeysForCodepoint(c.c));
  }

  // Only the key of the spelling's first letter leads on to the second: for ä, last key a gives e,
  // whereas e, ä's own key and -1 all give -1. The upper-case Ä behaves the same because the
  // codepoint is lower-cased first.
  EXPECT_EQ(e, kb->AlternateKey(0x00E4, a));
  EXPECT_EQ(e, kb->AlternateKey(0x00C4, a));
  EXPECT_EQ(e, kb->AlternateKey(0x0153, o));
  EXPECT_EQ(-1, kb->AlternateKey(0x00E4, e));
  EXPECT_EQ(-1, kb->AlternateKey(0x00E4, a_umlaut));
  EXPECT_EQ(-1, kb->AlternateKey(0x00E4, -1));
  EXPECT_EQ(-1, kb->AlternateKey('a', a));
  EXPECT_EQ(-1, kb->AlternateKey(0x00E9, e));

  EXPECT_TRUE(kb->IsDirectKey(0x00E4, a_umlaut));
  EXPECT_TRUE(kb->IsDirectKey(0x00E4, a));  // through its folded form
  EXPECT_TRUE(kb->IsDirectKey(0x00C9, e));
  // The e key is merely the second half of "ae", so it does not type ä directly.
  EXPECT_FALSE(kb->IsDirectKey(0x00E4, e));
  EXPECT_FALSE(kb->IsDirectKey('q', a));
}

TEST(KeyboardTest, AlternateNeedsAKeyForItsFirstLetter) {
  // ä typed without any key (last key -1) on a layout without an a key must
  // not take a further touch point on e.
  KeyboardLayout layout;
  layout.set_key_size(kKeySize);
  AddKey(&layout, 'e', 10, 10);
  AddKey(&layout, 0x00E4, 50, 10);
  std::unique_ptr<Keyboard> kb = MustCreate(layout);
  ASSERT_NE(nullptr, kb);
  // KeyIndex('a') is -1 on this layout and equals the last key passed in. Comparing the two alone
  // would let the call through and return 0, the index of e.
  EXPECT_EQ(-1, kb->AlternateKey(0x00E4, -1));
  // Neither the folded form nor the first letter of "ae" has a key, which leaves ä's own key at
  // index 1.
  EXPECT_EQ((std::vector<int16_t>{1}), kb->KeysForCodepoint(0x00E4));
}

// With a single key, index 1 is the first one past the end and -1 the first one below the range.
// The parentheses in the expected message are escaped because EXPECT_DEATH matches a regular
// expression.
TEST(KeyboardDeathTest, KeyIndexOutOfRange) {
  KeyboardLayout layout;
  layout.set_key_size(kKeySize);
  AddKey(&layout, 'a', 10, 10);
  std::unique_ptr<Keyboard> kb = MustCreate(layout);
  ASSERT_NE(nullptr, kb);
  EXPECT_DEATH(kb->Distance(0, 1), "Check failed: key < num_keys\\(\\)");
  EXPECT_DEATH(kb->PointKeyDistance(0, 0, -1), "Check failed: key >= 0");
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
