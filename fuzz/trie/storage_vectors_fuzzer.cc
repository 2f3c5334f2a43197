// Reads fuzzer input as one of the small storage images, chosen by the
// first byte: a fixed phrase table, a packed vector of 64- or 32-bit words,
// a marisa bit vector or a sparse vector. Whatever loads is read at every
// index it claims and a little beyond. A damaged image must fail to load,
// never crash.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./storage_vectors_fuzzer -max_len=4096 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>

#include "fuzz/trie/fuzz_util.h"
#include "quorra/engine/hmm/internal/storage/fixed_phrase_table.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/mapped_bit_vector.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/public/sparse_vector.h"

using quorra::engine::FixedPhraseTable;
using quorra::engine::MemoryChunk;
using quorra::engine::SparseVector;
using quorra::engine::hmm::FlatVector;
using quorra::engine::hmm::MappedBitVector;

namespace {

template <uint32_t W>
void ReadFlat(const MemoryChunk& chunk) {
  FlatVector<W> v;
  if (v.Load(chunk) == 0) return;
  uint32_t sum = 0, value = 0;
  for (uint32_t i = 0; i < v.size() && i < 100000; ++i) sum += v.Get(i);
  v.Get(v.size(), &value);
  v.Get(0xFFFFFFFFu, &value);
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const MemoryChunk chunk = trie_fuzz::ChunkOf(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0: {
      FixedPhraseTable table;
      if (table.Load(chunk) == 0) break;
      const uint32_t step = table.GetCount() > 0 ? table.GetSerializedSize() : 1;
      for (uint32_t offset = 0; offset < table.GetSerializedSize() + 16; offset += 1) {
        const char* record;
        int length;
        if (table.Get(offset, &record, &length)) {
          volatile char first = record[0];
          volatile char last = record[length - 1];
          (void)first;
          (void)last;
        }
      }
      (void)step;
      table.Append("abcd", 4, nullptr);
      break;
    }
    case 1:
      ReadFlat<64u>(chunk);
      break;
    case 2:
      ReadFlat<32u>(chunk);
      break;
    case 3: {
      MappedBitVector v;
      uint32_t cursor = 0;
      if (v.Load(chunk, &cursor) == 0) break;
      for (size_t i = 0; i <= v.size() + 1 && i < 100000; ++i) {
        v.Get(i);
        v.Rank1(i);
        v.Select0(i);
        v.Select1(i);
      }
      break;
    }
    case 4: {
      SparseVector v;
      if (v.Load(chunk) == 0) break;
      MemoryChunk record;
      uint16_t fingerprint;
      for (uint64_t id = 0; id < 4096; ++id) {
        if (v.Get(id, &record) && record.size() > 0) {
          volatile char last = record.data()[record.size() - 1];
          (void)last;
        }
        v.GetUint16(id, &fingerprint);
      }
      break;
    }
  }
  return 0;
}
