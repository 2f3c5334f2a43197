/*
 * Keeps live lattices in a map from address to shared pointer, so a handle from Java is looked up
 * and not dereferenced. Changes take the mutex exclusively, lookups share it.
 */
#include "quorra/engine/hmm/android/jni/handwriting_lattice.h"

#include <utility>

#include "quorra/engine/hmm/android/jni/handle_registry.h"

namespace quorra {
namespace engine {
namespace hmm {

HandwritingLatticeRegistry& HandwritingLatticeRegistry::Get() {
  // Allocated once and never destroyed, so threads still running at exit can use it.
  static auto* const registry = new HandwritingLatticeRegistry;
  return *registry;
}

int64_t HandwritingLatticeRegistry::Register(
    std::shared_ptr<const HandwritingLatticeInterface> lattice) {
  if (lattice == nullptr) return 0;
  // Taken before the pointer is moved into the map.
  const int64_t handle = HandleOf(lattice.get());
  MutexLock lock(&mu_);
  return lattices_.emplace(handle, std::move(lattice)).second ? handle : 0;
}

bool HandwritingLatticeRegistry::Unregister(int64_t handle) {
  // Declared before the lock, hence destroyed after it: a lattice's destructor may run here
  // without holding the mutex.
  std::shared_ptr<const HandwritingLatticeInterface> last;  // released unlocked
  MutexLock lock(&mu_);
  auto it = lattices_.find(handle);
  if (it == lattices_.end()) return false;
  last = std::move(it->second);
  lattices_.erase(it);
  return true;
}

std::shared_ptr<const HandwritingLatticeInterface> HandwritingLatticeRegistry::Find(
    int64_t handle) const {
  if (handle == 0) return nullptr;
  ReaderMutexLock lock(&mu_);
  auto it = lattices_.find(handle);
  return it == lattices_.end() ? nullptr : it->second;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
