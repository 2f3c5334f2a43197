// Data-model creators: they turn one enrolled data item into a loaded model.
// The data manager creates the creator an item names (by its registered
// name, "GenericDataModelCreator" when the item names none) for each model
// it makes, under its writer lock.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MODEL_CREATOR_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MODEL_CREATOR_INTERFACE_H_

#include <string>

#include "util/registration/registerer.h"

namespace quorra {
namespace engine {
namespace hmm {

class DataModelInterface;
class RefCountedDataModel;
struct DataInfo;

class DataModelCreatorInterface {
 public:
  // What a creator and the loaders it runs may ask of the manager while the
  // manager's writer lock is held: these operations do not lock.
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // As DataManager::GetModel, without locking.
    virtual RefCountedDataModel* GetOrCreateModel(const std::string& data_id) = 0;
    // As DataManager::AddData, without locking or validation.
    virtual bool AddDataImpl(const std::string& data_id, const DataInfo& info) = 0;
  };

  virtual ~DataModelCreatorInterface() = default;

  // A new model for the item, owned by the caller, or null.
  virtual DataModelInterface* Create(const std::string& data_id, const DataInfo* info) = 0;
};

using DataModelCreatorRegisterer =
    ClassRegisterer<DataModelCreatorInterface, DataModelCreatorInterface::Delegate*>;

// The creator of items that name none.
inline constexpr char kGenericDataModelCreatorName[] = "GenericDataModelCreator";

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MODEL_CREATOR_INTERFACE_H_
