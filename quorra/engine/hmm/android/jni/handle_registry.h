// The native objects that the HMM bindings have handed to Java, each with its
// kind. A handle crosses as the object's full address in a jlong (zero-
// extended on 32-bit targets); a handle that is not registered under the
// kind a native expects acts as the null handle, so a stale, forged or
// mistyped handle never reaches an object.
//
//   HandleRegistry& registry = HandleRegistry::Get();
//   registry.AddOwner(factory, {{dm, HandleKind::kDataManager}, ...});
//   auto* dm = registry.Find<DataManager>(handle, HandleKind::kDataManager);
//
// Objects made over a factory's managers (engines, accessors, gesture
// decoders) are registered as the factory's dependents. A factory deleted
// while dependents are open is unregistered at once and destroyed when its
// last dependent goes (RemoveDependent hands it back then).
//
// Any thread may call the registry; it has one lock of its own and calls
// nothing while holding it.
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_HANDLE_REGISTRY_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_HANDLE_REGISTRY_H_

#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <utility>

#include "base/mutex.h"

namespace quorra {
namespace engine {
namespace hmm {

enum class HandleKind : int32_t {
  kEngineFactory = 1,
  kDataManager = 2,
  kSettingManager = 3,
  kEngine = 4,
  kDictionaryAccessor = 5,
  kGestureDecoderManager = 6,
  kGestureResults = 7,
};

// The handle of an object: its address, zero-extended to 64 bits.
int64_t HandleOf(const void* object);

class HandleRegistry {
 public:
  static HandleRegistry& Get();

  HandleRegistry() = default;
  HandleRegistry(const HandleRegistry&) = delete;
  HandleRegistry& operator=(const HandleRegistry&) = delete;

  // Registers an owner (a factory) and the members it owns (its managers),
  // which resolve to it through OwnerOf. False, nothing registered, when any
  // of the addresses is null or registered already.
  bool AddOwner(void* owner, HandleKind owner_kind,
                std::initializer_list<std::pair<void*, HandleKind>> members);
  // Registers an object with no owner (a gesture result vector).
  bool Add(void* object, HandleKind kind);
  // Registers an object that borrows `owner`'s members; false when the owner
  // is not registered or the object is null or registered already.
  bool AddDependent(void* object, HandleKind kind, void* owner);

  // The object registered under `handle` with `kind`, else null.
  void* Find(int64_t handle, HandleKind kind) const;
  template <typename T>
  T* Find(int64_t handle, HandleKind kind) const {
    return static_cast<T*>(Find(handle, kind));
  }
  // The owner of the member or dependent registered under `handle` with
  // `kind`, else null.
  void* OwnerOf(int64_t handle, HandleKind kind) const;

  enum class OwnerRemoval { kUnknown, kDestroyNow, kDeferred };
  // Unregisters an owner and its members. kDeferred when dependents are
  // open: the caller must not destroy it; RemoveDependent returns it later.
  OwnerRemoval RemoveOwner(int64_t handle, HandleKind kind);
  // Unregisters an object without owner; false when it is not registered.
  bool Remove(int64_t handle, HandleKind kind);
  // Unregisters a dependent and returns true; *release is set to its owner
  // when that owner was removed and this was its last dependent (the caller
  // destroys it), else to null. False when it is not registered.
  bool RemoveDependent(int64_t handle, HandleKind kind, void** release);

  // Open dependents of the owner under `handle`; -1 for an unknown owner.
  int DependentCountForTesting(int64_t handle, HandleKind kind) const;

 private:
  struct Record {
    HandleKind kind;
    void* owner;  // null for owners and objects without one
    bool is_member;
  };
  struct OwnerState {
    int dependents = 0;
    bool removed = false;
  };

  mutable Mutex mu_;
  std::unordered_map<uint64_t, Record> records_;
  std::unordered_map<void*, OwnerState> owners_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_HANDLE_REGISTRY_H_
