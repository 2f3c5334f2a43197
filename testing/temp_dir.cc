#include "testing/temp_dir.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "base/file_util.h"
#include "gtest/gtest.h"

namespace testing_util {
namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

}  // namespace

ScopedTempDir::ScopedTempDir() {
  char pattern[] = "/tmp/keyengine_test.XXXXXX";
  if (mkdtemp(pattern) != nullptr) path_ = pattern;
  EXPECT_FALSE(path_.empty()) << "cannot create a temporary directory";
}

ScopedTempDir::~ScopedTempDir() {
  if (path_.empty()) return;
  // Depth first, never following links out of the directory.
  EXPECT_EQ(nftw(path_.c_str(), &RemoveEntry, 16, FTW_DEPTH | FTW_PHYS), 0);
}

std::vector<std::string> ScopedTempDir::Files() const {
  std::vector<std::string> names;
  // A directory that cannot be read is a failure of the test, never an empty
  // directory.
  EXPECT_TRUE(ReadDirectoryNames(path_, &names)) << "cannot read the directory " << path_;
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_util
