// ClassRegisterer: process-wide tables from class names to factories, one
// pair of tables per created interface.
//
// Load-time initialisers register classes; lookups come later, from any
// thread, without a lock:
//
//   Model* CreateBigram() { return new BigramModel; }
//   static const auto kBigram = ClassRegisterer<Model>::Register(
//       "BigramModel", "./models/bigram_model.h", &CreateBigram);
//   static const auto kBigramAlias = ClassRegisterer<Model>::RegisterAlias(
//       "BigramModel", "./models/bigram_model.h", "SimpleBigram");
//   ...
//   if (ClassRegisterer<Model>::IsRegistered(name))
//     model = ClassRegisterer<Model>::GetFactory(name)->Run();
//
// An interface whose factories take arguments names their types after it:
// ClassRegisterer<Decoder, Lattice*, const Setting&> keeps factories of type
// ResultCallback2<Decoder*, Lattice*, const Setting&>.
//
// The same name registered again from the same header (a registration in a
// header that several files include) is ignored; from another header it ends
// the process, as do aliases defined twice in conflict and lookups of names
// that nobody registered. The tables are created on first use and never
// destroyed, so lookups are safe at any time, also during process exit. The
// handle of the registration that made an entry removes it when destroyed
// (at exit, for a static handle); the handle of an ignored repeat does not.
#ifndef UTIL_REGISTRATION_REGISTERER_H_
#define UTIL_REGISTRATION_REGISTERER_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/callback.h"
#include "base/logging.h"
#include "util/gtl/lockfree_hashmap.h"
#include "util/hash/hash.h"

template <typename Interface, typename... Args>
class ClassRegisterer {
 public:
  using Factory = base::callback_internal::CallbackInterface<Interface*, Args...>;
  using FactoryFunction = Interface* (*)(Args...);

  // Removes a name (or alias) from its table when destroyed.
  class Registration {
   public:
    Registration(Registration&& other) noexcept
        : name_(std::move(other.name_)), is_alias_(other.is_alias_) {
      other.name_.clear();
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    ~Registration() {
      if (name_.empty()) return;
      ClassRegisterer* r = Instance();
      if (is_alias_) {
        r->aliases_->erase(name_);
      } else {
        r->objects_->erase(name_);
      }
    }

   private:
    friend class ClassRegisterer;
    Registration(std::string name, bool is_alias) : name_(std::move(name)), is_alias_(is_alias) {}

    std::string name_;
    bool is_alias_;
  };

  // Registers `factory` (taking ownership) under `name`, defined in the
  // header `filename`.
  static Registration Register(const std::string& name, const std::string& filename,
                               Factory* factory) {
    return Instance()->DoRegister(name, filename, factory);
  }
  static Registration Register(const char* name, const char* filename, FactoryFunction function) {
    return Register(std::string(name), std::string(filename), NewPermanentCallback(function));
  }

  // Makes `alias` another name of `name`. An empty alias does nothing.
  static Registration RegisterAlias(const std::string& name, const std::string& filename,
                                    const std::string& alias) {
    return Instance()->DoRegisterAlias(name, filename, alias);
  }

  static bool IsRegistered(std::string_view name) {
    ClassRegisterer* r = Instance();
    return r->objects_->find(name) != r->objects_->end();
  }

  // The factory of `name`; a name nobody registered is fatal.
  static Factory* GetFactory(std::string_view name) { return Instance()->DoGetFactory(name); }

  // Whether `alias` is defined.
  static bool FindAlias(std::string_view alias) {
    ClassRegisterer* r = Instance();
    return r->aliases_->find(alias) != r->aliases_->end();
  }

  // The class name of `alias`; an alias nobody defined is fatal.
  static const std::string& GetNameForAlias(std::string_view alias) {
    return Instance()->DoGetNameForAlias(alias);
  }

  // A new object of the class that `alias` names; fatal when the alias or
  // its class is missing.
  static Interface* CreateByAlias(std::string_view alias, Args... args) {
    return GetFactory(GetNameForAlias(alias))->Run(std::forward<Args>(args)...);
  }

  // A factory function for a concrete class constructed from the arguments:
  //   Register("Foo", "./foo.h", &ClassRegisterer<Base>::Construct<Foo>);
  template <typename Concrete>
  static Interface* Construct(Args... args) {
    return new Concrete(std::forward<Args>(args)...);
  }

 private:
  using ObjectMap =
      gtl::LockFreeHashMap<std::pair<std::unique_ptr<Factory>, std::string>, StringHash>;
  using AliasMap = gtl::LockFreeHashMap<std::pair<std::string, std::string>, SeededStringHash>;

  ClassRegisterer() : objects_(new ObjectMap(4)), aliases_(new AliasMap(4)) {}

  // Created on first use, thread-safely, and never destroyed.
  static ClassRegisterer* Instance() {
    static ClassRegisterer* const instance = new ClassRegisterer();
    return instance;
  }

  Registration DoRegister(const std::string& name, const std::string& filename,
                          Factory* factory) {
    auto p = objects_->insert(name, {std::unique_ptr<Factory>(factory), filename});
    // When the name was already there, the new factory is gone with the
    // refused value.
    CHECK(p.first->second.second == filename)
        << ": Object " << name << " is defined in different files. Please fix the name conflict.";
    // Only the registration that made the entry removes it again.
    return Registration(p.second ? name : std::string(), false);
  }

  Registration DoRegisterAlias(const std::string& name, const std::string& filename,
                               const std::string& alias) {
    if (alias.empty()) return Registration(std::string(), true);
    auto p = aliases_->insert(alias, {name, filename});
    CHECK(p.first->second.second == filename)
        << ": Alias " << alias
        << " is defined in two different files. . Please fix the alias conflict.";
    CHECK(p.first->second.first == name)
        << ": Alias " << alias
        << " was defined for two different names . Please fix the alias conflict.";
    return Registration(p.second ? alias : std::string(), true);
  }

  Factory* DoGetFactory(std::string_view name) const {
    auto item = objects_->find(name);
    CHECK(item != objects_->end())
        << ": Object \"" << name << "\" hasn't been "
        << "defined; maybe you forgot to link the library containing this class, "
        << "or it was linked without --whole-archive, which drops load-time registrations.";
    return item->second.first.get();
  }

  const std::string& DoGetNameForAlias(std::string_view alias) const {
    auto item = aliases_->find(alias);
    CHECK(item != aliases_->end())
        << ": Alias " << alias
        << " hasn't been defined; maybe you forgot to link the library containing"
        << " its class, or it was linked without --whole-archive, which drops load-time"
        << " registrations.";
    return item->second.first;
  }

  ObjectMap* const objects_;  // class name -> {factory, defining header}
  AliasMap* const aliases_;   // alias -> {class name, defining header}
};

#endif  // UTIL_REGISTRATION_REGISTERER_H_
