/*
 * Resolves a name to a factory in two steps, class name first and alias second, and runs that
 * factory.
 */
#include "quorra/engine/lib/public/storage_utils.h"

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/data_model_interface.h"

namespace quorra {
namespace engine {
namespace lib {

using hmm::DataModelRegisterer;

hmm::DataModelInterface* CreateDataModel(const std::string& name) {
  if (DataModelRegisterer::IsRegistered(name)) {
    return DataModelRegisterer::GetFactory(name)->Run();
  }
  if (!DataModelRegisterer::FindAlias(name)) {
    LOG(ERROR) << "Invalid type alias name: " << name;
    return nullptr;
  }
  // A name that is both a class and an alias never gets here. An alias may point at an
  // unregistered class, hence the second check.
  const std::string& target = DataModelRegisterer::GetNameForAlias(name);
  if (!DataModelRegisterer::IsRegistered(target)) {
    LOG(ERROR) << "Invalid type name: " << target;
    return nullptr;
  }
  return DataModelRegisterer::GetFactory(target)->Run();
}

}  // namespace lib
}  // namespace engine
}  // namespace quorra
