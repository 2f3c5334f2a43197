// The entry object of the HMM engine, exported from libkeyengine: it owns
// one data manager and one setting manager, and creates engines and
// mutable-dictionary accessors over them.
//
//   HmmEngineFactory factory;
//   factory.GetSettingManager()->LoadSettingScheme("ko-t-i0-und", kDefaultUserId, scheme);
//   factory.GetDataManager()->LoadDataScheme(data_scheme);
//   std::unique_ptr<HmmEngineInterface> engine(factory.CreateEngine("ko-t-i0-und", "u1"));
//
// Objects created here borrow the managers and must be destroyed before the
// factory. Creating and destroying a factory reads and writes nothing.
#ifndef QUORRA_ENGINE_HMM_ENGINE_HMM_ENGINE_FACTORY_H_
#define QUORRA_ENGINE_HMM_ENGINE_HMM_ENGINE_FACTORY_H_

#include <string>

namespace quorra {
namespace engine {
namespace hmm {

class DataManager;
class SettingManager;
class HmmEngineInterface;
class MutableDictionaryAccessorInterface;

class __attribute__((visibility("default"))) HmmEngineFactory {
 public:
  HmmEngineFactory();
  HmmEngineFactory(const HmmEngineFactory&) = delete;
  HmmEngineFactory& operator=(const HmmEngineFactory&) = delete;
  // Destroys the setting manager, then the data manager.
  virtual ~HmmEngineFactory();

  // A new engine that has read its settings and data once, owned by the
  // caller. Without complete decoder settings for the scheme it stays inert.
  virtual HmmEngineInterface* CreateEngine(const std::string& scheme_id,
                                           const std::string& user_id);
  // A new accessor of the user dictionary `data_id`, owned by the caller
  // (not loaded while the id holds no user dictionary).
  virtual MutableDictionaryAccessorInterface* CreateDictionaryAccessor(
      const std::string& scheme_id, const std::string& user_id, const std::string& data_id);
  // The same over a new empty dictionary of the accessor's own.
  virtual MutableDictionaryAccessorInterface* CreateDictionaryAccessor(
      const std::string& scheme_id, const std::string& user_id);

  // Borrowed, valid while the factory lives.
  virtual DataManager* GetDataManager();
  virtual SettingManager* GetSettingManager();

  class Impl;

 private:
  Impl* const impl_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ENGINE_HMM_ENGINE_FACTORY_H_
