// Dictionary builders, found by name in the class registry.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILDER_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILDER_INTERFACE_H_

#include <memory>
#include <string>
#include <vector>

#include "util/registration/registerer.h"

namespace quorra {
namespace engine {
namespace hmm {

class DictionaryInterface;
struct DictionaryBuildOptions;
struct DictionaryBuilderEntry;

// Makes a dictionary from a list of entries. Builders hold no state between
// builds.
class DictionaryBuilderInterface {
 public:
  virtual ~DictionaryBuilderInterface() = default;

  // A new dictionary owned by the caller, or null when the build fails.
  virtual DictionaryInterface* Build(const DictionaryBuildOptions& options,
                                     std::vector<DictionaryBuilderEntry>* entries) = 0;
};

using DictionaryBuilderRegisterer = ClassRegisterer<DictionaryBuilderInterface>;

// Builds with the builder registered under `name`, an alias (the dictionary
// class it makes, such as "MutableDictionary") or the builder's own name.
// Null when no builder is registered under the name, when the factory makes
// none, or when the build fails. Names come from data, so a missing one is
// not fatal.
inline DictionaryInterface* BuildDictionaryByTypeName(
    const std::string& name, const DictionaryBuildOptions& options,
    std::vector<DictionaryBuilderEntry>* entries) {
  std::string builder_name;
  if (DictionaryBuilderRegisterer::FindAlias(name)) {
    builder_name = DictionaryBuilderRegisterer::GetNameForAlias(name);
  } else {
    builder_name = name;
  }
  if (!DictionaryBuilderRegisterer::IsRegistered(builder_name)) return nullptr;
  std::unique_ptr<DictionaryBuilderInterface> builder(
      DictionaryBuilderRegisterer::GetFactory(builder_name)->Run());
  if (builder == nullptr) return nullptr;
  return builder->Build(options, entries);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_BUILDER_INTERFACE_H_
