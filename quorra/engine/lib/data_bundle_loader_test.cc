#include "quorra/engine/lib/data_bundle_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/mmap.h"

namespace quorra {
namespace engine {
namespace {

constexpr char kBundle[] = "libketestbundle.so";

bool IsLoaded(const char* library) {
  void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

TEST(DataBundleLoaderTest, StemsAndLibraryNames) {
  for (const char* stem : {"a", "tokens", "char_ngram", "Z9_"}) EXPECT_TRUE(IsValidBlobStem(stem));
  for (const std::string& stem :
       {std::string(), std::string("a-b"), std::string("a/b"), std::string("a.b"),
        std::string("a\0b", 3), std::string(129, 'a')}) {
    EXPECT_FALSE(IsValidBlobStem(stem)) << stem;
  }
  EXPECT_TRUE(IsValidBlobStem(std::string(128, 'a')));

  EXPECT_TRUE(IsAllowedBundleLibraryName("libmoravel.so"));
  EXPECT_FALSE(IsAllowedBundleLibraryName("libother.so"));
  for (const std::string& name : {std::string(), std::string("."), std::string(".."),
                                 std::string("dir/libx.so"), std::string("/libx.so"),
                                 std::string("libx.so\0y", 9)}) {
    EXPECT_FALSE(AllowBundleLibraryName(name)) << name;
    EXPECT_FALSE(IsAllowedBundleLibraryName(name));
  }
  EXPECT_TRUE(AllowBundleLibraryName("libother.so"));
  EXPECT_TRUE(IsAllowedBundleLibraryName("libother.so"));

  std::string error;
  EXPECT_EQ(OpenBundleLibrary("libnotallowed.so", &error), nullptr);
  EXPECT_EQ(error, "not an allowed bundle library name");
  // Allowed, but not there: the loader's own text.
  EXPECT_EQ(OpenBundleLibrary("libother.so", &error), nullptr);
  EXPECT_NE(error.find("libother.so"), std::string::npos) << error;
}

TEST(DataBundleLoaderTest, BlobFromALibraryAtAPathLivesWithItsMaps) {
  const std::string path = std::string(KE_TEST_BUNDLE_DIR) + "/" + kBundle;
  ASSERT_FALSE(IsLoaded(kBundle));
  MemoryChunk chunk;
  {
    std::string error;
    BundleLibrary library = OpenBundleLibraryAtPath(path, &error);
    ASSERT_NE(library, nullptr) << error;
    BundleBlob blob;
    ASSERT_TRUE(FindBundleBlob(library, "bundle_beta", &blob));
    ASSERT_EQ(blob.size, 16u);
    EXPECT_EQ(std::memcmp(blob.data + 4, "hello", 5), 0);
    EXPECT_FALSE(FindBundleBlob(library, "bundle_gamma", &blob));
    EXPECT_EQ(blob.size, 16u);  // unchanged on failure
    chunk = MemoryChunk(new PointerWrapperMMap(blob.data, blob.size, blob.library));
  }
  EXPECT_TRUE(IsLoaded(kBundle));
  MemoryChunk view = chunk.GetSubChunk(4, 5);
  chunk.Reset();
  EXPECT_TRUE(IsLoaded(kBundle));  // the view keeps the buffer
  EXPECT_EQ(std::string(view.data(), view.size()), "hello");
  view.Reset();
  EXPECT_FALSE(IsLoaded(kBundle));
}

}  // namespace
}  // namespace engine
}  // namespace quorra
