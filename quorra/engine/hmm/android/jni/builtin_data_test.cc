#include "quorra/engine/hmm/android/jni/builtin_data.h"

#include <dlfcn.h>

#include <string>

#include "gtest/gtest.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kBundle[] = KE_HMM_JNI_TEST_BUNDLE;

std::string Bytes(const BundleBlob& blob) { return std::string(blob.data, blob.size); }

TEST(LoadBuiltInDataTest, FindsBlobsInTheLibraryAtThePath) {
  BundleBlob blob;
  ASSERT_TRUE(LoadBuiltInData(kBundle, "test_blob", &blob));
  EXPECT_EQ(Bytes(blob), "blob bytes\n");
  EXPECT_NE(blob.library, nullptr);  // holds the library open

  // Start and end coincide; missing stem; invalid stem.
  for (const char* stem : {"empty_blob", "no_such_blob", "test_blob/..", ""}) {
    BundleBlob none;
    EXPECT_FALSE(LoadBuiltInData(kBundle, stem, &none)) << stem;
    EXPECT_EQ(none.data, nullptr);
  }
}

TEST(LoadBuiltInDataTest, EmptyPathFindsALibraryLoadedLocally) {
  BundleBlob blob;
  EXPECT_FALSE(LoadBuiltInData("", "test_setting_scheme", &blob));
  // As a JVM's System.load does: local to its handle, not in the global scope.
  void* handle = dlopen(kBundle, RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  ASSERT_TRUE(LoadBuiltInData("", "test_setting_scheme", &blob));
  EXPECT_EQ(Bytes(blob), std::string("\x0a\x02ko\x1a\x04\x0a\x02tx", 10));
  // A path that does not open falls back to the loaded libraries as well.
  BundleBlob other;
  EXPECT_TRUE(LoadBuiltInData("/nonexistent/libnothing.so", "test_data_scheme", &other));
  EXPECT_EQ(Bytes(other), std::string("\x20\x01", 2));
  EXPECT_FALSE(LoadBuiltInData("", "empty_blob", &other));
  blob = BundleBlob();
  other = BundleBlob();
  dlclose(handle);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
