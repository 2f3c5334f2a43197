/*
 * Keeps one referenced manager entry per subscribed setting type and tells the delegate which
 * values differ after a refresh. Both reload calls go through Refresh, which fetches, compares,
 * swaps the entry and then notifies.
 */
#include "quorra/engine/hmm/internal/storage/setting_client.h"

#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// What a missing setting reads as; shared by every client, never freed.
const std::string& EmptySetting() {
  static const std::string* const empty = new std::string();
  return *empty;
}

}  // namespace

SettingClient::SettingClient(SettingManagerInterface* manager, const std::string& scheme_id,
                             const std::string& user_id, const int* setting_types, size_t count,
                             SettingDelegate* delegate)
    : manager_(manager), scheme_id_(scheme_id), user_id_(user_id), delegate_(delegate) {
  subscriptions_.reserve(count);
  for (size_t i = 0; i < count; ++i) subscriptions_.push_back({setting_types[i], nullptr});
}

// Each cached entry carries one reference, released here.
SettingClient::~SettingClient() {
  for (Subscription& s : subscriptions_) {
    if (s.entry != nullptr) s.entry->Unref();
  }
}

bool SettingClient::ResetUserId(const std::string& user_id) {
  user_id_ = user_id;
  // Forced, because the cached entries and their changed flags belong to the previous user.
  return Refresh(true);
}

bool SettingClient::ReloadOnDataOrSettingChanged() { return Refresh(false); }

const std::string* SettingClient::GetSetting(int setting_type) const {
  for (const Subscription& s : subscriptions_) {
    if (s.type == setting_type) return s.entry == nullptr ? nullptr : &s.entry->value();
  }
  return nullptr;
}

bool SettingClient::Refresh(bool force) {
  bool changed = false;
  for (Subscription& s : subscriptions_) {
    if (!force && s.entry != nullptr && !s.entry->changed()) continue;
    SettingEntry* fresh = manager_->Get(scheme_id_, user_id_, s.type);
    const std::string& new_value = fresh == nullptr ? EmptySetting() : fresh->value();
    const std::string& old_value = s.entry == nullptr ? EmptySetting() : s.entry->value();
    // Compared before the Unref below, which may free the string old_value refers to.
    const bool differs = new_value != old_value;
    if (s.entry != nullptr) s.entry->Unref();
    // Kept even when the bytes are equal, since the old entry stays flagged and would be fetched
    // at every reload. It also keeps new_value alive during the callback.
    s.entry = fresh;
    if (differs) {
      delegate_->OnSettingChanged(s.type, new_value);
      changed = true;
    }
  }
  // By now every subscription is current, whereas during OnSettingChanged the later ones may still
  // hold old values.
  if (changed) delegate_->OnSettingsUpdated();
  return changed;
}

bool ParseDataIdList(const std::string& bytes, std::vector<std::string>* data_ids) {
  data_ids->clear();
  proto::DataIdList list;
  // A failed parse leaves the output empty, not with its former ids.
  if (!list.ParseFromString(bytes)) return false;
  data_ids->assign(list.data_id().begin(), list.data_id().end());
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
