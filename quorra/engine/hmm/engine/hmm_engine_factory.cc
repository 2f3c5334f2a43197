/*
 * Builds engines and dictionary accessors that all work over one data manager and one setting
 * manager. The public class only forwards to Impl, which holds both managers by value and passes
 * their addresses to each object it creates. Those objects keep no share in the managers'
 * lifetime, so callers destroy them first and the factory last. The public header therefore needs
 * only forward declarations of the managers.
 */
#include "quorra/engine/hmm/engine/hmm_engine_factory.h"

#include "quorra/engine/hmm/internal/decoder/hmm_engine.h"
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
    auto* engine = new HmmEngine(scheme_id, user_id, &data_manager, &setting_manager);
    // The new engine reads its settings and data at once; a scheme without
    // complete decoder settings leaves it inert.
    engine->RefreshData();
    // Returned whether or not the refresh found usable settings, so a non-null engine does not
    // prove that it can decode.
    return engine;
  }

  MutableDictionaryAccessorInterface* CreateDictionaryAccessor(const std::string& scheme_id,
                                                               const std::string& user_id,
                                                               const std::string& data_id) {
    // Unlike CreateEngine, nothing is called on the new accessor here: whatever loading it does is
    // its own.
    return new MutableDictionaryAccessor(scheme_id, user_id, data_id, &data_manager,
                                         &setting_manager);
  }

  MutableDictionaryAccessorInterface* CreateDictionaryAccessor(const std::string& scheme_id,
                                                               const std::string& user_id) {
    return new MutableDictionaryAccessor(scheme_id, user_id, &data_manager, &setting_manager);
  }

  // Engines and accessors hold the addresses of these two members, so they must stay in place for
  // as long as Impl lives.
  DataManager data_manager;
  SettingManager setting_manager;
};

HmmEngineFactory::HmmEngineFactory() : impl_(new Impl) {}

// Every engine and accessor made here must be gone by now, since the managers they point to die
// with Impl.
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
