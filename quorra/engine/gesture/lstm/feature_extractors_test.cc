/*
 * Checks the gesture feature extractors by alias, through the registry alone. No concrete
 * extractor header is included, so their registrations have to be linked into the test binary for
 * the aliases to be found. The extraction cases build an extractor over a small key list and
 * compare the whole output vector, with a, x and y in front.
 */
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/gesture/lstm/feature_extractor_base.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;

std::unique_ptr<FeatureExtractorBase> Create(const std::string& alias,
                                             const std::vector<KeyFeature>& keys) {
  // EXPECT rather than ASSERT, because the ASSERT macros do not compile in a function that returns
  // a value.
  EXPECT_TRUE(FeatureExtractorRegisterer::FindAlias(alias)) << alias;
  return std::unique_ptr<FeatureExtractorBase>(
      FeatureExtractorRegisterer::CreateByAlias(alias, keys));
}

TEST(FeatureExtractorsTest, RegisteredUnderClassNamesAndAliases) {
  EXPECT_EQ(FeatureExtractorRegisterer::GetNameForAlias("distance_score"),
            "DistanceScoreFeatureExtractor");
  EXPECT_EQ(FeatureExtractorRegisterer::GetNameForAlias("one_hot"), "OneHotFeatureExtractor");
  EXPECT_EQ(FeatureExtractorRegisterer::GetNameForAlias("spatial_score"),
            "SpatialScoreFeatureExtractor");
}

TEST(FeatureExtractorsTest, OneHotMarksTheNearestKey) {
  auto one_hot = Create("one_hot", {{0, 0, 10, 10, "a"}, {10, 0, 10, 10, "b"}});
  // Seven stale values against five expected ones: a tail would remain if the vector were only
  // overwritten.
  std::vector<float> out = {9, 9, 9, 9, 9, 9, 9};  // emptied first
  // The squared distances are 16 and 36.
  one_hot->Extract(0.5f, 4, 0, &out);
  EXPECT_THAT(out, ElementsAre(0.5f, 4, 0, 1, 0));
  // A tie goes to the first key; nearer the second, the second.
  one_hot->Extract(0.5f, 5, 0, &out);
  EXPECT_THAT(out, ElementsAre(0.5f, 5, 0, 1, 0));
  // 36 + 9 = 45 from the first key, 16 + 9 = 25 from the second.
  one_hot->Extract(0.5f, 6, 3, &out);
  EXPECT_THAT(out, ElementsAre(0.5f, 6, 3, 0, 1));
  EXPECT_EQ(one_hot->GetFeatureSize(), 5);
}

TEST(FeatureExtractorsTest, WithoutKeysOnlyThePointItself) {
  for (const char* alias : {"one_hot", "distance_score", "spatial_score"}) {
    auto extractor = Create(alias, {});
    std::vector<float> out;
    extractor->Extract(1, 2, 3, &out);
    EXPECT_THAT(out, ElementsAre(1, 2, 3)) << alias;
    EXPECT_EQ(extractor->GetFeatureSize(), 3) << alias;
  }
}

TEST(FeatureExtractorsTest, DistanceScoreScalesByTheLargestKeySide) {
  // s = 20 (the first key's height); the point (3, 4) is 5 from the first
  // key and sqrt(65) from the second.
  auto distance = Create("distance_score", {{0, 0, 10, 20, "a"}, {10, 0, 10, 10, "b"}});
  std::vector<float> out;
  // 25 / 400 = 0.0625 for the first key; both keys share the scale 20.
  distance->Extract(0, 3, 4, &out);
  EXPECT_THAT(out, ElementsAre(0, 3, 4, FloatEq(std::exp(-0.0625f)),
                               FloatEq(std::exp(-65.0f / 400.0f))));
  EXPECT_EQ(distance->GetFeatureSize(), 5);
}

TEST(FeatureExtractorsTest, SpatialScoreScalesEachAxisByItsLargestSide) {
  // sx = 10, sy = 20.
  auto spatial = Create("spatial_score", {{0, 0, 10, 20, "a"}, {10, 0, 8, 10, "b"}});
  std::vector<float> out;
  // 3 / 10 and 4 / 20 for the first key, -7 / 10 and 4 / 20 for the second, x before y.
  spatial->Extract(0, 3, 4, &out);
  EXPECT_THAT(out, ElementsAre(0, 3, 4, FloatEq(std::exp(-0.09f)), FloatEq(std::exp(-0.04f)),
                               FloatEq(std::exp(-0.49f)), FloatEq(std::exp(-0.04f))));
  EXPECT_EQ(spatial->GetFeatureSize(), 7);
}

TEST(FeatureExtractorsTest, KeysWithoutSizeGiveNoNaN) {
  const std::vector<KeyFeature> keys = {{0, 0, 0, 0, "a"}, {10, 0, 0, 0, "b"}};
  std::vector<float> out;
  // The temporary extractor lives until the end of the statement.
  Create("distance_score", keys)->Extract(0, 0, 0, &out);
  EXPECT_THAT(out, ElementsAre(0, 0, 0, 1, 0));
  Create("spatial_score", keys)->Extract(0, 0, 0, &out);
  // Both keys have y = 0, so both y values are 1; the second key's x is 10 away and gives 0.
  EXPECT_THAT(out, ElementsAre(0, 0, 0, 1, 1, 0, 1));
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace quorra
