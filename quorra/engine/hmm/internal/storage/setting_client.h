// How a component reads its settings and learns of changes. The owner
// subscribes to a fixed list of setting types under one scheme id and user
// id, implements SettingDelegate, and calls ReloadOnDataOrSettingChanged when
// it is created or told to refresh:
//
//   static const int kTypes[] = {28, 24};
//   SettingClient client(manager, scheme_id, user_id, kTypes, 2, this);
//   client.ReloadOnDataOrSettingChanged();  // OnSettingChanged per new value
//
// The client caches one entry per subscription, fetches again only what is
// missing or flagged changed, compares bytes, and reports the types whose
// value differs (an absent setting reads as the empty string). It has no
// lock; one thread drives it at a time.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SETTING_CLIENT_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SETTING_CLIENT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/setting_manager.h"

namespace quorra {
namespace engine {
namespace hmm {

class SettingDelegate {
 public:
  virtual ~SettingDelegate() = default;
  // The value of `setting_type` differs from the one delivered before.
  virtual void OnSettingChanged(int setting_type, const std::string& value) = 0;
  // Once per refresh that changed something, after its OnSettingChanged
  // calls.
  virtual void OnSettingsUpdated() {}
};

class SettingClient {
 public:
  // Borrows `manager` and `delegate`, which must outlive the client; copies
  // the ids and the `count` types (duplicates kept, in order). Fetches
  // nothing.
  SettingClient(SettingManagerInterface* manager, const std::string& scheme_id,
                const std::string& user_id, const int* setting_types, size_t count,
                SettingDelegate* delegate);
  SettingClient(const SettingClient&) = delete;
  SettingClient& operator=(const SettingClient&) = delete;
  virtual ~SettingClient();

  // Switches to another user and fetches every subscription again, also
  // when the id is unchanged. Returns whether anything changed.
  virtual bool ResetUserId(const std::string& user_id);
  // Fetches the subscriptions without a cached entry or whose entry the
  // manager flagged changed. Returns whether anything changed.
  virtual bool ReloadOnDataOrSettingChanged();

  // The cached value of the first subscription of the type; null when the
  // type is not subscribed or nothing is cached for it.
  const std::string* GetSetting(int setting_type) const;

 private:
  struct Subscription {
    int type;
    SettingEntry* entry;
  };

  bool Refresh(bool force);

  SettingManagerInterface* const manager_;
  const std::string scheme_id_;
  std::string user_id_;
  SettingDelegate* const delegate_;
  std::vector<Subscription> subscriptions_;
};

// Fills `data_ids` with the ids of a serialized DataIdList, in order; it is
// emptied first. Returns whether the bytes parsed (no bytes are an empty
// list).
bool ParseDataIdList(const std::string& bytes, std::vector<std::string>* data_ids);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_SETTING_CLIENT_H_
