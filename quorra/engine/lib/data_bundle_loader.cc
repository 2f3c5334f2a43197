#include "quorra/engine/lib/data_bundle_loader.h"

#include <dlfcn.h>

#include <cstring>
#include <set>

#include "base/mutex.h"

namespace quorra {
namespace engine {
namespace {

Mutex allow_list_mutex;

std::set<std::string, std::less<>>* AllowList() {
  static auto* const names = new std::set<std::string, std::less<>>{kDataBundleLibraryName};
  return names;
}

bool IsBareFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

BundleLibrary Open(const std::string& path, std::string* error) {
  dlerror();  // clears an earlier error text
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* text = dlerror();
    if (error != nullptr) *error = text != nullptr ? text : "cannot be opened";
    return nullptr;
  }
  return BundleLibrary(handle, [](void* h) { dlclose(h); });
}

// The start of the loaded object holding `address`, or null.
const void* ObjectOf(const void* address) {
  Dl_info info;
  if (dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

}  // namespace

bool AllowBundleLibraryName(const std::string& name) {
  if (!IsBareFileName(name)) return false;
  MutexLock lock(&allow_list_mutex);
  AllowList()->insert(name);
  return true;
}

bool IsAllowedBundleLibraryName(std::string_view name) {
  if (!IsBareFileName(name)) return false;
  ReaderMutexLock lock(&allow_list_mutex);
  const auto* names = AllowList();
  return names->find(name) != names->end();
}

bool IsValidBlobStem(std::string_view stem) {
  if (stem.empty() || stem.size() > 128) return false;
  for (char c : stem) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_';
    if (!ok) return false;
  }
  return true;
}

BundleLibrary OpenBundleLibrary(const std::string& name, std::string* error) {
  if (!IsAllowedBundleLibraryName(name)) {
    if (error != nullptr) *error = "not an allowed bundle library name";
    return nullptr;
  }
  return Open(name, error);
}

BundleLibrary OpenBundleLibraryAtPath(const std::string& path, std::string* error) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    if (error != nullptr) *error = "invalid path";
    return nullptr;
  }
  return Open(path, error);
}

bool FindBundleBlob(const BundleLibrary& library, const std::string& stem, BundleBlob* blob) {
  if (blob == nullptr || !IsValidBlobStem(stem)) return false;
  void* scope = library != nullptr ? library.get() : RTLD_DEFAULT;
  const std::string prefix = "_binary_" + stem;
  const char* start = static_cast<const char*>(dlsym(scope, (prefix + "_start").c_str()));
  if (start == nullptr) return false;
  const char* end = static_cast<const char*>(dlsym(scope, (prefix + "_end").c_str()));
  if (end == nullptr || end <= start) return false;
  const uint64_t size = static_cast<uint64_t>(end - start);
  if (size >= (uint64_t{1} << 32)) return false;
  const void* object = ObjectOf(start);
  if (object == nullptr || object != ObjectOf(end - 1)) return false;
  blob->data = start;
  blob->size = static_cast<uint32_t>(size);
  blob->library = library;
  return true;
}

}  // namespace engine
}  // namespace quorra
