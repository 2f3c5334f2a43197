// The store of enrolled data items and the models made from them; one per
// engine factory, shared by its engines, dictionary accessors and gesture
// decoders. See data_manager.h.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MANAGER_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MANAGER_INTERFACE_H_

#include <memory>
#include <string>

namespace quorra {
namespace engine {
namespace hmm {

class RefCountedDataModel;
struct DataInfo;

class DataManagerInterface {
 public:
  virtual ~DataManagerInterface() = default;

  // Enrols (or replaces) the item of `data_id`. False for an invalid record
  // or when its descriptor cannot be duplicated.
  virtual bool AddData(const std::string& data_id, const DataInfo& info) = 0;
  // Enrols every item of a serialized DataScheme; true when all succeeded.
  virtual bool LoadDataScheme(const std::string& scheme) = 0;
  // Runs the installer named by a serialized InstallDataParams.
  virtual bool InstallData(const std::string& params) = 0;
  // Whether a record of the id exists, valid or not.
  virtual bool HasData(const std::string& data_id) = 0;
  virtual bool RemoveData(const std::string& data_id) = 0;
  // Removes the id of every item of a serialized DataScheme.
  virtual bool UnloadDataScheme(const std::string& scheme) = 0;
  // A copy of the valid record of the id, or null. The copy's descriptor is
  // the manager's own and may be closed at any time once this returns: a
  // caller never closes or maps it.
  virtual std::unique_ptr<DataInfo> GetDataInfo(const std::string& data_id) = 0;
  // The model of the id, created on first request, with one reference for
  // the caller (released with RefCountedDataModel::Unref); null when the id
  // is unknown or its model cannot be made.
  virtual RefCountedDataModel* GetModel(const std::string& data_id) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MANAGER_INTERFACE_H_
