// Resolving handles: every HMM native does one lookup.
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/android/jni/handle_registry.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Times Find for a registered handle, the middle one of 4 or 1000, and for an unregistered one;
// addresses of local ints act as the objects, so the vector gets its full size before the first
// Add and must not grow afterwards.
void BM_FindLive(benchmark::State& state) {
  HandleRegistry registry;
  std::vector<int> objects(static_cast<size_t>(state.range(0)));
  for (int& object : objects) registry.Add(&object, HandleKind::kEngine);
  const int64_t handle = HandleOf(&objects[objects.size() / 2]);
  for (auto _ : state) benchmark::DoNotOptimize(registry.Find(handle, HandleKind::kEngine));
}
BENCHMARK(BM_FindLive)->Arg(4)->Arg(1000);

void BM_FindUnknown(benchmark::State& state) {
  HandleRegistry registry;
  int object = 0;
  registry.Add(&object, HandleKind::kEngine);
  // Only one object is registered, so the shifted handle matches no entry.
  const int64_t handle = HandleOf(&object) + 8;
  for (auto _ : state) benchmark::DoNotOptimize(registry.Find(handle, HandleKind::kEngine));
}
BENCHMARK(BM_FindUnknown);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
