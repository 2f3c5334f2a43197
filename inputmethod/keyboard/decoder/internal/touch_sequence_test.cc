#include "inputmethod/keyboard/decoder/internal/touch_sequence.h"

#include <cmath>
#include <limits>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "inputmethod/keyboard/decoder/internal/keyboard.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"

namespace keyboard {
namespace decoder {
namespace {

using test_util::AddTap;
using test_util::kKeySize;

class TouchSequenceTest : public ::testing::Test {
 protected:
  TouchSequenceTest() : layout_(test_util::QwertyLayout()), keyboard_(Keyboard::Create(layout_)) {}

  void AddPoint(TouchData* data, int action, float x, float y, int time, int pointer = 0) {
    TouchPoint* p = data->add_touch_points();
    p->set_action(static_cast<TouchPoint::Action>(action));
    p->set_pointer_id(pointer);
    p->set_x(x);
    p->set_y(y);
    p->set_time(time);
  }

  KeyboardLayout layout_;
  std::unique_ptr<Keyboard> keyboard_;
  DecoderParams params_;
};

TEST_F(TouchSequenceTest, TapsKeepDownPointsOfPointerZero) {
  TouchData data;
  AddTap(&data, 50, 50, 'q');
  data.add_touch_points()->CopyFrom(data.touch_points(0));
  data.mutable_touch_points(1)->set_action(TouchPoint::ACTION_MOVE);
  AddTap(&data, 150, 50, 'w');
  AddTap(&data, 250, 50, 'e');
  data.mutable_touch_points(3)->set_pointer_id(1);
  TouchSequence seq(data, 0, 0.0f);
  ASSERT_EQ(2, seq.size());
  EXPECT_FLOAT_EQ(150.0f, seq.x(1));
  EXPECT_EQ('q', seq.TappedCode(0));
  EXPECT_EQ('w', seq.TappedCode(1));
  EXPECT_EQ(-1, seq.TappedCode(2));
  EXPECT_FALSE(seq.GestureInProgress());
}

TEST_F(TouchSequenceTest, TapScoresAreScaledSquaredDistances) {
  TouchData data;
  AddTap(&data, 260, 60, 'e');
  TouchSequence seq(data, 0, 0.0f);
  params_.mutable_tap_spatial_params()->set_non_nearest_key_score(0.0f);
  seq.SetupFeatures(*keyboard_, params_);
  const int e = keyboard_->KeyIndex('e');
  const int r = keyboard_->KeyIndex('r');
  const float scale = kKeySize * 0.7f;
  EXPECT_FLOAT_EQ(-(10 * 10 + 10 * 10) / (scale * scale), seq.PointScore(0, e));
  EXPECT_FLOAT_EQ(-(90 * 90 + 10 * 10) / (scale * scale), seq.PointScore(0, r));
  EXPECT_EQ('e', seq.nearest_code(0));

  // A key that is not the nearest one gets the extra score.
  params_.mutable_tap_spatial_params()->set_non_nearest_key_score(-1.5f);
  TouchSequence again(data, 0, 0.0f);
  again.SetupFeatures(*keyboard_, params_);
  EXPECT_FLOAT_EQ(seq.PointScore(0, e), again.PointScore(0, e));
  EXPECT_FLOAT_EQ(seq.PointScore(0, r) - 1.5f, again.PointScore(0, r));
}

TEST_F(TouchSequenceTest, PointWithoutPositionScoresMinusInfinity) {
  TouchData data;
  const float inf = std::numeric_limits<float>::infinity();
  AddTap(&data, -inf, -inf, 0xFC);
  TouchSequence seq(data, 0, 0.0f);
  seq.SetupFeatures(*keyboard_, params_);
  EXPECT_FALSE(seq.HasPosition(0));
  for (int k = 0; k < keyboard_->num_keys(); ++k) EXPECT_EQ(-inf, seq.PointScore(0, k));
}

TEST_F(TouchSequenceTest, GesturePointsCloserThanSpacingAreDropped) {
  TouchData data;
  data.set_is_gesture(true);
  AddPoint(&data, 0, 100, 100, 0);
  AddPoint(&data, 2, 110, 100, 10);  // dropped: 10 < 25
  AddPoint(&data, 2, 140, 100, 20);
  AddPoint(&data, 2, 150, 100, 30);  // dropped
  AddPoint(&data, 1, 155, 100, 40);  // closing: replaces the last point
  TouchSequence seq(data, 0, 25.0f);
  ASSERT_EQ(2, seq.size());
  EXPECT_FLOAT_EQ(155.0f, seq.x(1));
  EXPECT_EQ(40, seq.time(1));
  EXPECT_EQ(1, seq.action(1));
  // Path length: 40 to the second kept point, then 15 more to the closing
  // point measured from the point it replaces.
  EXPECT_FLOAT_EQ(55.0f, seq.path_length(1));
  EXPECT_FALSE(seq.GestureInProgress());

  TouchData open;
  open.set_is_gesture(true);
  AddPoint(&open, 0, 100, 100, 0);
  AddPoint(&open, 2, 200, 100, 10);
  EXPECT_TRUE(TouchSequence(open, 0, 25.0f).GestureInProgress());
}

TEST_F(TouchSequenceTest, OnePointGestureHasNoFeatures) {
  TouchData data;
  data.set_is_gesture(true);
  AddPoint(&data, 0, 100, 100, 0);
  TouchSequence seq(data, 0, 25.0f);
  seq.SetupFeatures(*keyboard_, params_);
  ASSERT_EQ(1, seq.size());
  EXPECT_FLOAT_EQ(0.0f, seq.direction(0));
  EXPECT_FALSE(seq.corner(0));
  EXPECT_TRUE(std::isfinite(seq.PointScore(0, 0)));
}

// An L-shaped trace: right along y = 100, a stop at the corner, then down.
TEST_F(TouchSequenceTest, GestureCornerAndPause) {
  TouchData data;
  data.set_is_gesture(true);
  int time = 0;
  for (int i = 0; i <= 5; ++i) AddPoint(&data, i == 0 ? 0 : 2, 100 + 40 * i, 100, time += 10);
  time += 400;  // a pause at the corner (300, 100)
  for (int i = 1; i <= 5; ++i) AddPoint(&data, i == 5 ? 1 : 2, 300, 100 + 40 * i, time += 10);
  TouchSequence seq(data, 0, 25.0f);
  seq.SetupFeatures(*keyboard_, params_);
  ASSERT_EQ(11, seq.size());
  EXPECT_FLOAT_EQ(0.0f, seq.direction(2));
  EXPECT_NEAR(1.5707964f, seq.direction(8), 1e-6);
  int corners = 0;
  for (int i = 0; i < seq.size(); ++i) corners += seq.corner(i);
  EXPECT_EQ(1, corners);
  EXPECT_TRUE(seq.corner(5));
  // The span around the corner point and the one after it are equal maxima;
  // the first of them is the pause.
  EXPECT_FLOAT_EQ(420.0f, seq.span(5));
  EXPECT_TRUE(seq.pause(5));
  EXPECT_FALSE(seq.pause(6));
  EXPECT_FALSE(seq.corner(0));
  EXPECT_FALSE(seq.corner(10));

  // Transition at point 2 (moving right, 40 of path): going from q to w
  // costs nothing; from a to q (up) it costs the capped angle.
  const int q = keyboard_->KeyIndex('q');
  const int w = keyboard_->KeyIndex('w');
  const int a = keyboard_->KeyIndex('a');
  EXPECT_FLOAT_EQ(0.0f, seq.TransitionScore(2, q, w));
  EXPECT_FLOAT_EQ(0.0f, seq.TransitionScore(2, q, q));
  const float weight = (1.0f / 0.7f) * (1.0f / 0.7f) / kKeySize * 40.0f;
  const float quarter = 0.7853982f;
  EXPECT_NEAR(-quarter * quarter * weight, seq.TransitionScore(2, a, q), 1e-5);
  // At the corner the pause score and the corner weight apply.
  const float turning = seq.turning(5);
  const float direction_delta = std::min(std::fabs(seq.direction(5) - 0.0f), quarter);
  EXPECT_NEAR(-2.0f - direction_delta * direction_delta * weight - 4.0f * turning,
              seq.TransitionScore(5, q, w), 1e-4);

  std::vector<int32_t> typed = seq.TypedCodes();
  // The keys nearest to the first point, the corner and the last point.
  EXPECT_EQ((std::vector<int32_t>{'a', 'd', 'x'}), typed);
}

TEST_F(TouchSequenceTest, ExtendMatchesAFreshSequenceForTaps) {
  const TouchData all = test_util::Taps(layout_, "hello", 7, -9);
  TouchData first;
  for (int i = 0; i < 3; ++i) first.add_touch_points()->CopyFrom(all.touch_points(i));
  TouchSequence extended(first, 0, 0.0f);
  extended.SetupFeatures(*keyboard_, params_);
  extended.Extend(all, 3, 0.0f);
  // Not yet set up: no typed codes.
  EXPECT_TRUE(extended.TypedCodes().empty());
  extended.SetupFeatures(*keyboard_, params_);
  TouchSequence fresh(all, 0, 0.0f);
  fresh.SetupFeatures(*keyboard_, params_);
  ASSERT_EQ(fresh.size(), extended.size());
  for (int i = 0; i < fresh.size(); ++i) {
    EXPECT_EQ(fresh.TappedCode(i), extended.TappedCode(i));
    for (int k = 0; k < keyboard_->num_keys(); ++k) {
      EXPECT_EQ(fresh.PointScore(i, k), extended.PointScore(i, k));
    }
  }
  EXPECT_EQ((std::vector<int32_t>{'h', 'e', 'l', 'l', 'o'}), fresh.TypedCodes());
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
