// The binding's loader of data blobs that the application names by stem:
// in the library at the path it gives (opened as given), or, for an empty
// path or a library that does not open, in the libraries already loaded.
//
//   BundleBlob blob;
//   if (!LoadBuiltInData(path, "setting_scheme", &blob)) return nullptr;
//   std::string bytes(blob.data, blob.size);  // then drop blob.library
//
// A JVM loads libraries with RTLD_LOCAL, so a bundle the application loaded
// with System.load is not in the global scope: the search also visits each
// loaded object by name (without loading anything new). The blob's library
// stays open while blob.library (or a copy) lives. A blob of size 0 is not
// found.
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_BUILTIN_DATA_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_BUILTIN_DATA_H_

#include <string>

#include "quorra/engine/lib/data_bundle_loader.h"

namespace quorra {
namespace engine {
namespace hmm {

bool LoadBuiltInData(const std::string& library_path, const std::string& stem, BundleBlob* blob);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_BUILTIN_DATA_H_
