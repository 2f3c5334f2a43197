#include "quorra/engine/hmm/android/jni/handle_registry.h"

#include <cstddef>
#include <vector>

namespace quorra {
namespace engine {
namespace hmm {

int64_t HandleOf(const void* object) {
  return static_cast<int64_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)));
}

HandleRegistry& HandleRegistry::Get() {
  static auto* const registry = new HandleRegistry;
  return *registry;
}

bool HandleRegistry::AddOwner(void* owner, HandleKind owner_kind,
                              std::initializer_list<std::pair<void*, HandleKind>> members) {
  if (owner == nullptr) return false;
  MutexLock lock(&mu_);
  std::vector<uint64_t> keys = {static_cast<uint64_t>(HandleOf(owner))};
  for (const auto& member : members) {
    if (member.first == nullptr) return false;
    keys.push_back(static_cast<uint64_t>(HandleOf(member.first)));
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    if (records_.count(keys[i]) != 0) return false;
    for (size_t j = 0; j < i; ++j) {
      if (keys[j] == keys[i]) return false;
    }
  }
  if (owners_.count(owner) != 0) return false;
  records_[keys[0]] = Record{owner_kind, nullptr, false};
  size_t i = 1;
  for (const auto& member : members) records_[keys[i++]] = Record{member.second, owner, true};
  owners_[owner] = OwnerState();
  return true;
}

bool HandleRegistry::Add(void* object, HandleKind kind) {
  if (object == nullptr) return false;
  MutexLock lock(&mu_);
  return records_.emplace(static_cast<uint64_t>(HandleOf(object)), Record{kind, nullptr, false})
      .second;
}

bool HandleRegistry::AddDependent(void* object, HandleKind kind, void* owner) {
  if (object == nullptr || owner == nullptr) return false;
  MutexLock lock(&mu_);
  auto state = owners_.find(owner);
  if (state == owners_.end() || state->second.removed) return false;
  if (!records_.emplace(static_cast<uint64_t>(HandleOf(object)), Record{kind, owner, false})
           .second) {
    return false;
  }
  ++state->second.dependents;
  return true;
}

void* HandleRegistry::Find(int64_t handle, HandleKind kind) const {
  if (handle == 0) return nullptr;
  const uint64_t key = static_cast<uint64_t>(handle);
  if (key > UINTPTR_MAX) return nullptr;  // high bits set on a 32-bit target
  ReaderMutexLock lock(&mu_);
  auto it = records_.find(key);
  if (it == records_.end() || it->second.kind != kind) return nullptr;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(key));
}

void* HandleRegistry::OwnerOf(int64_t handle, HandleKind kind) const {
  ReaderMutexLock lock(&mu_);
  auto it = records_.find(static_cast<uint64_t>(handle));
  if (handle == 0 || it == records_.end() || it->second.kind != kind) return nullptr;
  return it->second.owner;
}

HandleRegistry::OwnerRemoval HandleRegistry::RemoveOwner(int64_t handle, HandleKind kind) {
  if (handle == 0) return OwnerRemoval::kUnknown;
  MutexLock lock(&mu_);
  auto it = records_.find(static_cast<uint64_t>(handle));
  if (it == records_.end() || it->second.kind != kind || it->second.owner != nullptr) {
    return OwnerRemoval::kUnknown;
  }
  void* owner = reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
  auto state = owners_.find(owner);
  if (state == owners_.end()) return OwnerRemoval::kUnknown;
  records_.erase(it);
  for (auto r = records_.begin(); r != records_.end();) {
    if (r->second.is_member && r->second.owner == owner) {
      r = records_.erase(r);
    } else {
      ++r;
    }
  }
  if (state->second.dependents > 0) {
    state->second.removed = true;
    return OwnerRemoval::kDeferred;
  }
  owners_.erase(state);
  return OwnerRemoval::kDestroyNow;
}

bool HandleRegistry::Remove(int64_t handle, HandleKind kind) {
  if (handle == 0) return false;
  MutexLock lock(&mu_);
  auto it = records_.find(static_cast<uint64_t>(handle));
  if (it == records_.end() || it->second.kind != kind || it->second.owner != nullptr ||
      owners_.count(reinterpret_cast<void*>(static_cast<uintptr_t>(handle))) != 0) {
    return false;
  }
  records_.erase(it);
  return true;
}

bool HandleRegistry::RemoveDependent(int64_t handle, HandleKind kind, void** release) {
  if (release != nullptr) *release = nullptr;
  if (handle == 0) return false;
  MutexLock lock(&mu_);
  auto it = records_.find(static_cast<uint64_t>(handle));
  if (it == records_.end() || it->second.kind != kind || it->second.owner == nullptr ||
      it->second.is_member) {
    return false;
  }
  void* owner = it->second.owner;
  records_.erase(it);
  auto state = owners_.find(owner);
  if (state != owners_.end() && --state->second.dependents == 0 && state->second.removed) {
    owners_.erase(state);
    if (release != nullptr) *release = owner;
  }
  return true;
}

int HandleRegistry::DependentCountForTesting(int64_t handle, HandleKind kind) const {
  ReaderMutexLock lock(&mu_);
  auto it = records_.find(static_cast<uint64_t>(handle));
  if (handle == 0 || it == records_.end() || it->second.kind != kind) return -1;
  auto state = owners_.find(reinterpret_cast<void*>(static_cast<uintptr_t>(handle)));
  return state == owners_.end() ? -1 : state->second.dependents;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
