// Memory-chunk handles, views, appends through the memory persister, varint
// lists and file saves. Pairs meant to be compared run side by side:
// GetSubChunkInto against GetSubChunk, persister appends against
// std::string::append, 8-byte file writes against one large write.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/varint.h"
#include "testing/temp_dir.h"

namespace quorra {
namespace engine {
namespace {

// Times the storage primitives on work of equal size, so that the figures of a pair can be set
// side by side. The view benchmarks slide a 16-byte window over one 4096-byte chunk made by this
// helper. The append pair writes the same 8-byte block into a target that starts empty in each
// iteration, and the file pair saves the same 1 MiB to a path in a temporary directory. The source
// chunks, the varint list and the file contents are built before the timed loops.
MemoryChunk Chunk(uint32_t size) {
  MemoryChunk chunk;
  chunk.Resize(size);
  return chunk;
}

void BM_HandleCopyAndDrop(benchmark::State& state) {
  const MemoryChunk chunk = Chunk(4096);
  for (auto _ : state) {
    MemoryChunk copy = chunk;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_HandleCopyAndDrop);

void BM_GetSubChunk(benchmark::State& state) {
  const MemoryChunk chunk = Chunk(4096);
  MemoryChunk view;
  uint32_t offset = 0;
  for (auto _ : state) {
    view = chunk.GetSubChunk(offset, 16);
    benchmark::DoNotOptimize(view.data());
    // The mask works as a wrap because 4096 is a power of two: after 4080 comes 4096 & 4095 = 0.
    // The last window is 4080 to 4096, so no view reaches past the chunk.
    offset = (offset + 16) & 4095;
  }
}
BENCHMARK(BM_GetSubChunk);

// Into a target that nobody else holds: its record is reused.
void BM_GetSubChunkInto(benchmark::State& state) {
  const MemoryChunk chunk = Chunk(4096);
  MemoryChunk view;
  uint32_t offset = 0;
  for (auto _ : state) {
    chunk.GetSubChunkInto(offset, 16, &view);
    benchmark::DoNotOptimize(view.data());
    offset = (offset + 16) & 4095;
  }
}
BENCHMARK(BM_GetSubChunkInto);

// At 8 bytes each this makes 8,000,000 bytes per iteration. Both append benchmarks create their
// target inside the loop, so its growth from empty is timed too.
constexpr int kAppends = 1000000;

void BM_MemoryPersisterAppend(benchmark::State& state) {
  const char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    MemoryChunk image;
    MemoryChunkStoragePersister persister(&image);
    for (int i = 0; i < kAppends; ++i) persister.Write(bytes, 8);
    benchmark::DoNotOptimize(image.data());
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_MemoryPersisterAppend)->Unit(benchmark::kMillisecond);

void BM_StringAppend(benchmark::State& state) {
  const char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (auto _ : state) {
    std::string image;
    for (int i = 0; i < kAppends; ++i) image.append(bytes, 8);
    benchmark::DoNotOptimize(image.data());
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_StringAppend)->Unit(benchmark::kMillisecond);

// Token-id lists as dictionaries keep them: mostly small ids, some large.
void BM_DecodeVarint32List(benchmark::State& state) {
  std::mt19937 random(3);
  std::string bytes;
  constexpr int kValues = 4096;
  for (int i = 0; i < kValues; ++i) {
    const uint32_t kind = random() % 100;
    // About half of the values get up to 7 bits, 35% up to 14, 12% up to 21 and 3% up to 32, which
    // take at most 1, 2, 3 and 5 varint bytes. The shift below keeps the top bits: for 7 it is 25
    // and leaves 0 to 127, for 32 it is 0.
    const int bits = kind < 50 ? 7 : kind < 85 ? 14 : kind < 97 ? 21 : 32;
    AppendVarint32(&bytes, static_cast<uint32_t>(random()) >> (32 - bits));
  }
  std::vector<uint32_t> values;
  values.reserve(kValues);
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeVarint32List(bytes, &values));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_DecodeVarint32List);

constexpr int32_t kFileSize = 1 << 20;

void BM_FileSaveEightByteWrites(benchmark::State& state) {
  testing_util::ScopedTempDir dir;
  const std::string path = dir.File("saved");
  const std::string bytes(kFileSize, 'x');
  for (auto _ : state) {
    FileStoragePersister persister;
    persister.Open(path);
    // Makes 1,048,576 / 8 = 131,072 writes. The file size has to stay a multiple of 8, or the last
    // write would read beyond the string.
    for (int32_t at = 0; at < kFileSize; at += 8) persister.Write(bytes.data() + at, 8);
    if (!persister.Close()) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_FileSaveEightByteWrites)->Unit(benchmark::kMillisecond);

void BM_FileSaveOneWrite(benchmark::State& state) {
  testing_util::ScopedTempDir dir;
  const std::string path = dir.File("saved");
  const std::string bytes(kFileSize, 'x');
  for (auto _ : state) {
    // Opening and closing are timed here as in the 8-byte version, so the gap between the two
    // comes from splitting the writes.
    FileStoragePersister persister;
    persister.Open(path);
    persister.Write(bytes.data(), kFileSize);
    if (!persister.Close()) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_FileSaveOneWrite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace engine
}  // namespace quorra
