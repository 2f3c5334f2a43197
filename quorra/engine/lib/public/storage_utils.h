// Storage utilities for the engine's users: mapping files and descriptor
// ranges into memory chunks (from internal/storage_utils.h), and creating a
// data model by its class name or alias.
#ifndef QUORRA_ENGINE_LIB_PUBLIC_STORAGE_UTILS_H_
#define QUORRA_ENGINE_LIB_PUBLIC_STORAGE_UTILS_H_

#include <string>

#include "quorra/engine/lib/internal/storage_utils.h"

namespace quorra {
namespace engine {
namespace hmm {
class DataModelInterface;
}  // namespace hmm

namespace lib {

// A new, unloaded model of the class registered under `name`, or under the
// class an alias `name` names; null (with an ERROR line) when neither is
// registered. Names come from data, so nothing here is fatal.
hmm::DataModelInterface* CreateDataModel(const std::string& name);

}  // namespace lib
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_LIB_PUBLIC_STORAGE_UTILS_H_
