// The token expanders named by setting 21 (a DataIdList), grouped by
// expander type and chained behind one iterator:
//
//   TokenExpanderManager manager(data, settings, scheme_id, user_id);
//   manager.ReloadOnDataOrSettingChanged();
//   auto* it = manager.CreateIterator({1, 2});
//   it->Reset(source);  // the source itself when no expander knows it
//   for (; !it->IsDone(); it->Next()) it->Get(&target, &score);
//   it->Release();
//
// Iterators borrow the expanders: release them before a reload.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_MANAGER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_MANAGER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/data_manager_interface.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/setting_client.h"
#include "quorra/engine/hmm/internal/storage/token_expander_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class TokenExpanderManager : public SettingDelegate {
 public:
  static constexpr int kSettingType = 21;

  // Borrows both managers; loads nothing until the first refresh.
  TokenExpanderManager(DataManagerInterface* data, SettingManagerInterface* settings,
                       const std::string& scheme_id, const std::string& user_id);
  TokenExpanderManager(const TokenExpanderManager&) = delete;
  TokenExpanderManager& operator=(const TokenExpanderManager&) = delete;
  ~TokenExpanderManager() override;

  void OnSettingChanged(int setting_type, const std::string& value) override;
  // Whether the expanders were reloaded (a changed setting or a stale one).
  bool ReloadOnDataOrSettingChanged();
  bool ResetUserId(const std::string& user_id);

  // A merged iterator over the expanders of `types` (in that order, each
  // type's in setting order), owned by the caller.
  TokenExpanderInterface::Iterator* CreateIterator(const std::vector<int>& types);

  size_t expander_count() const;

 private:
  void Reload(const std::string& bytes);
  void ReleaseAll();
  bool ReloadIfStale();

  DataManagerInterface* const data_;
  std::unique_ptr<SettingClient> client_;
  std::map<int, std::vector<RefCountedDataModel*>> by_type_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_EXPANDER_MANAGER_H_
