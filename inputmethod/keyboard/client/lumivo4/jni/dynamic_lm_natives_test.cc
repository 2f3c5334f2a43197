#include "inputmethod/keyboard/client/lumivo4/jni/dynamic_lm_natives.h"

#include <sys/stat.h>

#include <string>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "testing/log_capture.h"
#include "testing/temp_dir.h"

namespace keyboard {
namespace client {
namespace lumivo4 {
namespace dynamic_lm_natives {
namespace {

using decoder::LanguageModelDescriptor;

constexpr int kError = 6;

std::string DescriptorBytes(const std::string& path) {
  LanguageModelDescriptor descriptor;
  descriptor.set_type(LanguageModelDescriptor::TYPE_USER_HISTORY);
  descriptor.set_file_path(path);
  return descriptor.SerializeAsString();
}

std::string IncrementBytes(const std::string& path, const std::string& term) {
  decoder::DynamicLmIncrementNgramRequest request;
  request.mutable_descriptor()->set_file_path(path);
  request.mutable_ngram()->set_term(term);
  request.mutable_ngram()->set_timestamp(7);
  request.set_increment(1);
  return request.SerializeAsString();
}

class DynamicLmNativesTest : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseDynamicLmWrapper(); }

  testing_util::ScopedTempDir dir_;
  const std::string path_ = dir_.File("personal.dlm");
  const std::string descriptor_ = DescriptorBytes(path_);
};

TEST_F(DynamicLmNativesTest, WithoutARegistryEveryCallButOpenAnswersNull) {
  const std::string increment = IncrementBytes(path_, "hello");
  EXPECT_FALSE(GetDynamicLmStats(&descriptor_).has_value());
  EXPECT_FALSE(IncrementNgramInDynamicLm(&increment).has_value());
  const std::string empty;
  EXPECT_FALSE(GetNgramFromDynamicLm(&empty).has_value());
  EXPECT_FALSE(IterateOverDynamicLm(&empty).has_value());
  FlushDynamicLm(&descriptor_);
  ClearDynamicLm(&descriptor_);
  EXPECT_EQ(dir_.Files().size(), 0u);

  // After a release too.
  ASSERT_TRUE(OpenDynamicLm(&descriptor_));
  ReleaseDynamicLmWrapper();
  EXPECT_FALSE(GetDynamicLmStats(&descriptor_).has_value());
}

TEST_F(DynamicLmNativesTest, OperationsReachTheNamedModel) {
  ASSERT_TRUE(OpenDynamicLm(&descriptor_));
  ASSERT_TRUE(OpenDynamicLm(&descriptor_));  // keeps the first model
  const std::string hello = IncrementBytes(path_, "hello");
  const ResponseBytes incremented = IncrementNgramInDynamicLm(&hello);
  ASSERT_TRUE(incremented.has_value());
  decoder::DynamicLmIncrementNgramResponse increment_response;
  ASSERT_TRUE(increment_response.ParseFromString(*incremented));
  EXPECT_EQ(increment_response.unigram_count(), 1);

  decoder::DynamicLmGetNgramRequest get;
  get.mutable_descriptor()->set_file_path(path_);
  get.set_term("hello");
  const std::string get_bytes = get.SerializeAsString();
  decoder::DynamicLmGetNgramResponse got;
  ASSERT_TRUE(got.ParseFromString(GetNgramFromDynamicLm(&get_bytes).value()));
  ASSERT_EQ(got.ngrams_size(), 1);
  EXPECT_EQ(got.ngrams(0).count(), 1);

  decoder::DynamicLmSetNgramRequest set;
  set.mutable_descriptor()->set_file_path(path_);
  set.mutable_ngram()->set_term("world");
  set.mutable_ngram()->set_count(4);
  const std::string set_bytes = set.SerializeAsString();
  SetNgramInDynamicLm(&set_bytes);

  decoder::DynamicLmIterateRequest iterate;
  iterate.mutable_descriptor()->set_file_path(path_);
  const std::string iterate_bytes = iterate.SerializeAsString();
  decoder::DynamicLmIterateResponse page;
  ASSERT_TRUE(page.ParseFromString(IterateOverDynamicLm(&iterate_bytes).value()));
  EXPECT_FALSE(page.term().empty());

  decoder::DynamicLmPruneRequest prune;
  prune.mutable_descriptor()->set_file_path(path_);
  const std::string prune_bytes = prune.SerializeAsString();
  PruneDynamicLmIfNeeded(&prune_bytes);

  decoder::DynamicLmStats stats;
  ASSERT_TRUE(stats.ParseFromString(GetDynamicLmStats(&descriptor_).value()));

  FlushDynamicLm(&descriptor_);
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);

  ClearDynamicLm(&descriptor_);
  ASSERT_TRUE(got.ParseFromString(GetNgramFromDynamicLm(&get_bytes).value()));
  EXPECT_TRUE(got.ngrams_size() == 0 || got.ngrams(0).count() == 0);

  CloseDynamicLm(&descriptor_);
}

TEST_F(DynamicLmNativesTest, NullAndMalformedRequestsAreRefused) {
  testing_util::ScopedLogCapture capture;
  EXPECT_FALSE(OpenDynamicLm(nullptr));
  EXPECT_EQ(capture.Count(kError, "Failed to parse keyboard.decoder.LanguageModelDescriptor"), 1);
  ASSERT_TRUE(OpenDynamicLm(&descriptor_));

  const std::string truncated = IncrementBytes(path_, "hello").substr(0, 5);
  const std::string garbage("\xff\xff\xff", 3);
  for (const std::string* bytes : {static_cast<const std::string*>(nullptr), &truncated, &garbage}) {
    EXPECT_FALSE(IncrementNgramInDynamicLm(bytes).has_value());
    EXPECT_FALSE(GetNgramFromDynamicLm(bytes).has_value());
    EXPECT_FALSE(IterateOverDynamicLm(bytes).has_value());
    EXPECT_FALSE(GetDynamicLmStats(bytes).has_value());
    SetNgramInDynamicLm(bytes);
    PruneDynamicLmIfNeeded(bytes);
    FlushDynamicLm(bytes);
    ClearDynamicLm(bytes);
    CloseDynamicLm(bytes);
  }
  EXPECT_EQ(capture.Count(kError, "Failed to parse keyboard.decoder.DynamicLmIncrementNgramRequest"),
            3);
  // Nothing reached the model.
  EXPECT_EQ(dir_.Files().size(), 0u);
  const std::string empty;
  EXPECT_TRUE(GetDynamicLmStats(&empty).has_value());  // the default descriptor
}

}  // namespace
}  // namespace dynamic_lm_natives
}  // namespace lumivo4
}  // namespace client
}  // namespace keyboard
