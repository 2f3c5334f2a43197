// Loads a "P-TABLE" image from fuzzer input (its checksum re-stamped so
// that the free-list checks are reached), then reads every slot and runs
// list edits on ranges taken from the input. A damaged table must fail to
// load, never crash; whatever loads stays consistent under edits.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./range_table_fuzzer -max_len=4096 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/trie/fuzz_util.h"
#include "quorra/engine/hmm/internal/storage/range_table.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

using quorra::engine::MemoryChunk;
using quorra::engine::MemoryChunkStoragePersister;
using quorra::engine::hmm::RangeTable;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte splits the input: a table image, then an edit script.
  const size_t split = std::min<size_t>(size - 1, 24 + 4 * static_cast<size_t>(data[0]) * 4);
  std::string image(reinterpret_cast<const char*>(data + 1), split);
  trie_fuzz::Restamp(&image, image.size());
  RangeTable table;
  if (table.Load(trie_fuzz::ChunkOf(reinterpret_cast<const uint8_t*>(image.data()),
                                    image.size())) == 0) {
    if (!table.Init()) return 0;
  }
  for (uint32_t s = 0; s < table.slot_count() + 2; ++s) table.Get(static_cast<int>(s), nullptr);
  std::vector<RangeTable::Range> ranges;
  for (size_t i = 1 + split; i + 3 < size; i += 4) {
    const uint8_t op = data[i];
    const int value = data[i + 1] | data[i + 2] << 8;
    const int position = data[i + 3] & 7;
    RangeTable::Range range;
    if (op % 4 == 0 || ranges.empty()) {
      if (table.Add(value, &range)) ranges.push_back(range);
      // Ranges straight from the input, valid or not.
      range.start = data[i + 1];
      range.length = data[i + 2] & 15;
      table.InsertAt(value, position, &range);
      table.RemoveAt(position, &range);
    } else {
      RangeTable::Range& r = ranges[op % ranges.size()];
      if (op % 4 == 1) {
        table.InsertAt(value, position % (r.length + 1), &r);
      } else {
        table.RemoveAt(r.length > 0 ? position % r.length : 0, &r);
      }
    }
  }
  MemoryChunk written;
  MemoryChunkStoragePersister persister(&written);
  if (!table.Write(&persister)) return 0;
  RangeTable again;
  // Every state the operations reach must load again.
  if (again.Load(written) != written.size()) __builtin_trap();
  return 0;
}
