// Data installers, found by name for DataManager::InstallData. The registry
// exists so that a program can add one; the library registers none.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_INSTALLER_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_INSTALLER_INTERFACE_H_

#include "util/registration/registerer.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace proto {
class InstallDataParams;
}  // namespace proto

class DataInstallerInterface {
 public:
  virtual ~DataInstallerInterface() = default;
  // True when the data was installed.
  virtual bool Install(const proto::InstallDataParams& params) = 0;
};

using DataInstallerRegisterer = ClassRegisterer<DataInstallerInterface>;

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_INSTALLER_INTERFACE_H_
