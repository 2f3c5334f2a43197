// The data manager: keeps a DataInfo per data id and hands out the models
// made from them in shared holders.
//
//   DataManager manager;
//   manager.AddData("dict", DataInfo(1, "/data/dict.bin"));
//   RefCountedDataModel* holder = manager.GetModel("dict");  // created once
//   ...
//   RefCountedDataModel::Unref(holder);
//
// A model is created on the first GetModel of its id by the creator the
// record names, and cached; AddData or RemoveData of the id flags the cached
// holder stale and drops the cache's reference, so owners keep their model
// until they release it and reload at their next refresh. The manager owns
// a duplicate of every enrolled descriptor and closes it when the record is
// replaced or removed, or the manager is destroyed.
//
// Data schemes enrol file paths (location type 1), paths under the scheme's
// data directory (5: relative, without empty, "." or ".." parts) and blobs of
// a data bundle library (2; see quorra/engine/lib/data_bundle_loader.h: only
// allow-listed bare library names are opened).
//
// Any thread may call the manager. Model creation runs under the writer
// lock: creators and model loaders reach other data only through the
// Delegate operations (GetOrCreateModel, AddDataImpl), which do not lock.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MANAGER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MANAGER_H_

#include <memory>
#include <string>
#include <unordered_map>

#include "base/mutex.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager_interface.h"
#include "quorra/engine/hmm/internal/storage/data_model_creator_interface.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"

namespace quorra {
namespace engine {
namespace hmm {

class DataManager : public DataManagerInterface, public DataModelCreatorInterface::Delegate {
 public:
  DataManager();
  DataManager(const DataManager&) = delete;
  DataManager& operator=(const DataManager&) = delete;
  // Drops the cache's references (holders handed out stay usable) and closes
  // every stored descriptor.
  ~DataManager() override;

  bool AddData(const std::string& data_id, const DataInfo& info) override;
  bool LoadDataScheme(const std::string& scheme) override;
  bool InstallData(const std::string& params) override;
  bool HasData(const std::string& data_id) override;
  bool RemoveData(const std::string& data_id) override;
  bool UnloadDataScheme(const std::string& scheme) override;
  std::unique_ptr<DataInfo> GetDataInfo(const std::string& data_id) override;
  RefCountedDataModel* GetModel(const std::string& data_id) override;

  // Delegate: the caller holds the writer lock.
  RefCountedDataModel* GetOrCreateModel(const std::string& data_id) override;
  bool AddDataImpl(const std::string& data_id, const DataInfo& info) override;

 private:
  // The valid record of the id, or null; the lock is held.
  const DataInfo* FindValidRecord(const std::string& data_id) const;
  // Flags the cached holder of the id stale and drops the cache's reference.
  void Evict(const std::string& data_id);

  Mutex mutex_;
  std::unordered_map<std::string, DataInfo> data_;
  std::unordered_map<std::string, RefCountedDataModel*> models_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DATA_MANAGER_H_
