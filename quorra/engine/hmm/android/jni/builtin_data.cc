#include "quorra/engine/hmm/android/jni/builtin_data.h"

#include <dlfcn.h>
#include <link.h>

#include <vector>

namespace quorra {
namespace engine {
namespace hmm {
namespace {

int CollectName(struct dl_phdr_info* info, size_t, void* data) {
  if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
    static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
  }
  return 0;
}

// Each loaded object that has a name, opened again (RTLD_NOLOAD: nothing new
// is loaded and no initialiser runs), searched on its own.
bool FindInLoadedObjects(const std::string& stem, BundleBlob* blob) {
  std::vector<std::string> names;
  dl_iterate_phdr(&CollectName, &names);
  for (const std::string& name : names) {
    void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) continue;
    BundleLibrary library(handle, [](void* h) { dlclose(h); });
    if (FindBundleBlob(library, stem, blob)) return true;
  }
  return false;
}

}  // namespace

bool LoadBuiltInData(const std::string& library_path, const std::string& stem, BundleBlob* blob) {
  if (blob == nullptr || !IsValidBlobStem(stem)) return false;
  if (!library_path.empty()) {
    BundleLibrary library = OpenBundleLibraryAtPath(library_path, nullptr);
    if (library != nullptr) return FindBundleBlob(library, stem, blob);
  }
  return FindBundleBlob(nullptr, stem, blob) || FindInLoadedObjects(stem, blob);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
