// Feeds arbitrary bytes to the setting manager as setting schemes of two
// users, reads every scheme type back through a client, and parses each
// delivered value as its sub-message: a value the manager stored must always
// parse. The same bytes are also parsed as a gesture Config and a DataScheme,
// whose serialization must survive a second parse unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "quorra/engine/gesture/proto/config.pb.h"
#include "quorra/engine/hmm/internal/storage/setting_client.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace {

namespace hmm = quorra::engine::hmm;
namespace proto = quorra::engine::hmm::proto;

template <typename M>
bool Parses(const std::string& bytes) {
  M m;
  return m.ParseFromString(bytes);
}

// Parses a setting as the sub-message its type holds.
bool ParsesAsSetting(int type, const std::string& value) {
  switch (type) {
    case 20: return Parses<proto::TokenDictionaryDataSetting>(value);
    case 22:
    case 23: return Parses<proto::DictionaryDataSetting>(value);
    case 25: return Parses<proto::ContextModelSetting>(value);
    case 28: return Parses<proto::DecoderSetting>(value);
    case 30: return Parses<proto::GenerationModelSetting>(value);
    case 31: return Parses<proto::MutableDictionaryAccessorSetting>(value);
    case 33: return Parses<quorra::engine::gesture::proto::Config>(value);
    case 35: return Parses<proto::PredictionLstmModelDataSetting>(value);
    case 36: return Parses<proto::GestureLstmModelSetting>(value);
    case 37: return Parses<proto::KeyboardLayoutSetting>(value);
    case 38: return Parses<proto::TouchSpatialDecoderSetting>(value);
    case 39: return Parses<proto::StringInputLstmModelSetting>(value);
    default: {
      std::vector<std::string> ids;
      return hmm::ParseDataIdList(value, &ids);
    }
  }
}

class CheckingDelegate : public hmm::SettingDelegate {
 public:
  void OnSettingChanged(int setting_type, const std::string& value) override {
    if (!ParsesAsSetting(setting_type, value)) __builtin_trap();
  }
};

// A message that parses serializes to bytes that parse to the same bytes.
template <typename M>
void CheckRoundTrip(const std::string& bytes) {
  M first;
  if (!first.ParseFromString(bytes)) return;
  const std::string once = first.SerializeAsString();
  M second;
  if (!second.ParseFromString(once)) __builtin_trap();
  if (second.SerializeAsString() != once) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string scheme_id = "ko";

  hmm::SettingManager manager;
  manager.LoadSettingScheme(scheme_id, hmm::kDefaultUserId, bytes);
  // The second user's scheme: the bytes after the first one.
  const std::string tail = size > 0 ? bytes.substr(1) : bytes;
  manager.LoadSettingScheme(scheme_id, "u1", tail);

  int types[20];
  for (int i = 0; i < 20; ++i) types[i] = 20 + i;
  CheckingDelegate delegate;
  hmm::SettingClient client(&manager, scheme_id, "u1", types, 20, &delegate);
  client.ReloadOnDataOrSettingChanged();
  // The user's values withdrawn: the client falls back to the defaults.
  manager.LoadSettingScheme(scheme_id, "u1", "");
  client.ReloadOnDataOrSettingChanged();
  client.ResetUserId("u2");
  for (int type = 20; type < 40; ++type) {
    const std::string* value = client.GetSetting(type);
    if (value != nullptr && !ParsesAsSetting(type, *value)) __builtin_trap();
  }

  CheckRoundTrip<quorra::engine::gesture::proto::Config>(bytes);
  CheckRoundTrip<proto::DataScheme>(bytes);
  CheckRoundTrip<proto::SettingScheme>(bytes);
  return 0;
}
