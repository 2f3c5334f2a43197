// A handwriting recognizer's result lattice as the HMM binding reads it:
// columns of cells, column i holding the cells whose text ends at offset i
// of the import. The recognizer itself lives outside this library; an
// adapter over its lattice implements HandwritingLatticeInterface and
// registers each live lattice, so that the native pointer Java passes is
// resolved through the registry and never dereferenced unchecked.
//
//   int64_t handle = HandwritingLatticeRegistry::Get().Register(lattice);
//   ... Java passes `handle` to the engine ...
//   HandwritingLatticeRegistry::Get().Unregister(handle);
//
// Everything a lattice reports is outside input: counts may be negative,
// offsets anything, texts null, values not finite.
#ifndef QUORRA_ENGINE_HMM_ANDROID_JNI_HANDWRITING_LATTICE_H_
#define QUORRA_ENGINE_HMM_ANDROID_JNI_HANDWRITING_LATTICE_H_

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/mutex.h"

namespace quorra {
namespace engine {
namespace hmm {

// One recognized piece of text between two offsets from the start vertex.
struct HandwritingCell {
  int32_t start_offset = 0;
  int32_t end_offset = 0;
  float value = 0.0f;  // a cost: the edge score is its negation
  bool unchanged = false;  // the same as in the lattice imported before
  std::vector<int32_t> strokes;  // indices of the strokes it covers, ascending
  // UTF-8, owned by the lattice: when not null, `text_length` bytes at
  // `text` are readable (a pointer and length cannot be checked here).
  const char* text = nullptr;
  int32_t text_length = 0;
};

class HandwritingLatticeInterface {
 public:
  virtual ~HandwritingLatticeInterface() = default;
  virtual int32_t GetColumnCount() const = 0;
  virtual int32_t GetCellCount(int32_t column) const = 0;
  // False when the cell cannot be read.
  virtual bool GetCell(int32_t column, int32_t cell, HandwritingCell* out) const = 0;
};

// The lattices a recognizer adapter has handed out, by handle (the
// lattice's address). Any thread may call it.
class HandwritingLatticeRegistry {
 public:
  static HandwritingLatticeRegistry& Get();

  HandwritingLatticeRegistry() = default;
  HandwritingLatticeRegistry(const HandwritingLatticeRegistry&) = delete;
  HandwritingLatticeRegistry& operator=(const HandwritingLatticeRegistry&) = delete;

  // The lattice's handle; 0 for null or a lattice registered already.
  int64_t Register(std::shared_ptr<const HandwritingLatticeInterface> lattice);
  bool Unregister(int64_t handle);
  // The live lattice of `handle`, else null; it stays alive while held,
  // even when it is unregistered meanwhile.
  std::shared_ptr<const HandwritingLatticeInterface> Find(int64_t handle) const;

 private:
  mutable Mutex mu_;
  std::unordered_map<int64_t, std::shared_ptr<const HandwritingLatticeInterface>> lattices_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ANDROID_JNI_HANDWRITING_LATTICE_H_
