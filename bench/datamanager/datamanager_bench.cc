// The data manager's hot and cold roads: GetModel of a cached id (alone and
// on four threads; the aim is 100 ns or less), LoadDataScheme of an
// eight-blob scheme over the test bundle (200 us or less, the bundle opened
// and closed each time), and the first GetModel of a 1 MiB file item, which
// maps the file without reading it (the counter resident_kib, from
// /proc/self/statm, stays under 64; the kernel updates that count in
// batches, so a few pages may read as 0).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/file_util.h"
#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/lib/data_bundle_loader.h"
#include "testing/temp_dir.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kBundle[] = "libketestbundle.so";

MemoryChunk Image(const std::string& payload) {
  MemoryChunk chunk;
  const uint32_t n = payload.size();
  chunk.Resize(4 + n);
  std::memcpy(chunk.mutable_data(), &n, 4);
  std::memcpy(chunk.mutable_data() + 4, payload.data(), n);
  return chunk;
}

DataManager* CachedManager() {
  static DataManager* const manager = [] {
    auto* m = new DataManager;
    for (int i = 0; i < 64; ++i) {
      const std::string id = "ko_t_i0_und_android_model_" + std::to_string(i);
      m->AddData(id, DataInfo(1, Image(id)));
      RefCountedDataModel::Unref(m->GetModel(id));
    }
    return m;
  }();
  return manager;
}

void BM_GetModelCached(benchmark::State& state) {
  DataManager* manager = CachedManager();
  const std::string id = "ko_t_i0_und_android_model_" + std::to_string(state.thread_index() * 7);
  for (auto _ : state) {
    RefCountedDataModel* holder = manager->GetModel(id);
    benchmark::DoNotOptimize(holder);
    RefCountedDataModel::Unref(holder);
  }
}
BENCHMARK(BM_GetModelCached);
BENCHMARK(BM_GetModelCached)->Threads(4);
// All four threads on one id: its holder's count is one contended word.
void BM_GetModelCachedSameId(benchmark::State& state) {
  DataManager* manager = CachedManager();
  for (auto _ : state) {
    RefCountedDataModel* holder = manager->GetModel("ko_t_i0_und_android_model_0");
    benchmark::DoNotOptimize(holder);
    RefCountedDataModel::Unref(holder);
  }
}
BENCHMARK(BM_GetModelCachedSameId)->Threads(4);

void BM_LoadDataSchemeOfEightBlobs(benchmark::State& state) {
  AllowBundleLibraryName(kBundle);
  proto::DataScheme scheme;
  scheme.set_bundle_library(kBundle);
  for (int i = 0; i < 8; ++i) {
    proto::DataInfo* item = scheme.add_data();
    item->set_id("ko_t_i0_und_android_blob_" + std::to_string(i));
    item->set_data_type(i % 2 == 0 ? proto::DataInfo::TOKEN_DICTIONARY
                                   : proto::DataInfo::STATIC_DICTIONARY);
    item->set_location_type(proto::DataInfo::DATA_BUNDLE);
    item->set_location(i % 2 == 0 ? "bundle_alpha" : "bundle_beta");
  }
  const std::string bytes = scheme.SerializeAsString();
  for (auto _ : state) {
    DataManager manager;
    if (!manager.LoadDataScheme(bytes)) state.SkipWithError("the scheme did not load");
  }
}
BENCHMARK(BM_LoadDataSchemeOfEightBlobs)->Unit(benchmark::kMicrosecond);

long ResidentPages() {
  long size = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident;
}

void BM_FirstGetModelOfMiBFile(benchmark::State& state) {
  testing_util::ScopedTempDir dir;
  std::string bytes(1 << 20, '\x5a');
  const uint32_t n = 8;
  std::memcpy(&bytes[0], &n, 4);
  const std::string path = dir.File("big.bin");
  WriteFileAtomically(path, bytes.data(), bytes.size());
  bytes.clear();
  bytes.shrink_to_fit();
  long growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto manager = std::make_unique<DataManager>();
    manager->AddData("big", DataInfo(1, path));
    const long before = ResidentPages();
    state.ResumeTiming();
    RefCountedDataModel* holder = manager->GetModel("big");
    state.PauseTiming();
    growth = std::max(growth, ResidentPages() - before);
    if (holder == nullptr) state.SkipWithError("no model");
    RefCountedDataModel::Unref(holder);
    manager.reset();
    state.ResumeTiming();
  }
  state.counters["resident_kib"] = static_cast<double>(growth * sysconf(_SC_PAGESIZE) / 1024);
}
BENCHMARK(BM_FirstGetModelOfMiBFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
