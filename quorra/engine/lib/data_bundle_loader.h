// Finding data blobs in a data bundle: a data-only shared library (made by
// the ke_data_bundle rule of cmake/databundle.cmake, e.g. libmoravel.so)
// whose read-only data holds each blob between the symbols
// "_binary_<stem>_start" and "_binary_<stem>_end".
//
// The one loader of the tree: the data manager uses it for the blobs of a
// data scheme, and the binding's LoadBuiltInData for blobs the application
// names. A library opened here stays open as long as any copy of its handle
// lives; wrap a blob as
//   new PointerWrapperMMap(blob.data, blob.size, blob.library)
// and the library closes with the last map made from it.
//
// The binding's LoadBuiltInData (library path, stem) is
//   BundleLibrary library;
//   if (!path.empty()) library = OpenBundleLibraryAtPath(path, nullptr);
//   BundleBlob blob;
//   if (!FindBundleBlob(library, stem, &blob)) return nullptr;  // size 0 too
// and then either copies blob.data and drops the handle, or wraps the blob
// in a PointerWrapperMMap holding blob.library.
//
// A library named inside data (a data scheme) is opened only when it is a
// bare file name on the allow-list (at first just "libmoravel.so"): opening a
// library runs its initialisers. Programs and tests add names with
// AllowBundleLibraryName; data never can. A path the application gives is
// opened as given (OpenBundleLibraryAtPath). Nothing here logs.
#ifndef QUORRA_ENGINE_LIB_DATA_BUNDLE_LOADER_H_
#define QUORRA_ENGINE_LIB_DATA_BUNDLE_LOADER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quorra {
namespace engine {

// The file name of the data bundle the application ships.
inline constexpr char kDataBundleLibraryName[] = "libmoravel.so";

// Adds a bare file name (no '/', no NUL, not "." or "..") to the allow-list.
// False, nothing added, for any other name.
bool AllowBundleLibraryName(const std::string& name);
bool IsAllowedBundleLibraryName(std::string_view name);

// A blob stem: 1 to 128 of [A-Za-z0-9_].
bool IsValidBlobStem(std::string_view stem);

// An open library; the last copy closes it (dlclose).
using BundleLibrary = std::shared_ptr<void>;

// Opens an allow-listed library named by data (RTLD_LAZY | RTLD_LOCAL).
// Null on failure, with the loader's error text (or why the name is
// refused) in *error when given.
BundleLibrary OpenBundleLibrary(const std::string& name, std::string* error);
// Opens the library at a path the application gave, as given.
BundleLibrary OpenBundleLibraryAtPath(const std::string& path, std::string* error);

struct BundleBlob {
  const char* data = nullptr;
  uint32_t size = 0;
  BundleLibrary library;  // the library searched; null for the global scope
};

// Finds the blob of `stem` in `library`, or in every library loaded into the
// process when `library` is null. False, *blob unchanged, when the stem is
// invalid, a symbol is missing, the end is not past the start, the blob is
// 4 GiB or larger, or its first and last bytes lie in different loaded
// objects (the global scope can pair symbols of two libraries).
bool FindBundleBlob(const BundleLibrary& library, const std::string& stem, BundleBlob* blob);

}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_DATA_BUNDLE_LOADER_H_
