#include "quorra/engine/hmm/engine/hmm_engine_factory.h"

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"

namespace quorra {
namespace engine {
namespace hmm {

// Members in this order: the data manager is built first and destroyed last.
class __attribute__((visibility("hidden"))) HmmEngineFactory::Impl {
 public:
  HmmEngineInterface* CreateEngine(const std::string& scheme_id, const std::string& user_id) {
    (void)scheme_id;
    (void)user_id;
    LOG(ERROR) << "No HMM engine is built into this library; no engine is created.";
    return nullptr;
  }

  MutableDictionaryAccessorInterface* CreateDictionaryAccessor(const std::string& scheme_id,
                                                               const std::string& user_id,
                                                               const std::string& data_id) {
    return new MutableDictionaryAccessor(scheme_id, user_id, data_id, &data_manager,
                                         &setting_manager);
  }

  MutableDictionaryAccessorInterface* CreateDictionaryAccessor(const std::string& scheme_id,
                                                               const std::string& user_id) {
    return new MutableDictionaryAccessor(scheme_id, user_id, &data_manager, &setting_manager);
  }

  DataManager data_manager;
  SettingManager setting_manager;
};

HmmEngineFactory::HmmEngineFactory() : impl_(new Impl) {}

HmmEngineFactory::~HmmEngineFactory() { delete impl_; }

HmmEngineInterface* HmmEngineFactory::CreateEngine(const std::string& scheme_id,
                                                   const std::string& user_id) {
  return impl_->CreateEngine(scheme_id, user_id);
}

MutableDictionaryAccessorInterface* HmmEngineFactory::CreateDictionaryAccessor(
    const std::string& scheme_id, const std::string& user_id, const std::string& data_id) {
  return impl_->CreateDictionaryAccessor(scheme_id, user_id, data_id);
}

MutableDictionaryAccessorInterface* HmmEngineFactory::CreateDictionaryAccessor(
    const std::string& scheme_id, const std::string& user_id) {
  return impl_->CreateDictionaryAccessor(scheme_id, user_id);
}

DataManager* HmmEngineFactory::GetDataManager() { return &impl_->data_manager; }

SettingManager* HmmEngineFactory::GetSettingManager() { return &impl_->setting_manager; }

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
