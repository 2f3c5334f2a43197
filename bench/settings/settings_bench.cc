// The setting manager's lookups (an exact key and one that falls back to
// "default_user", alone and from four threads), a client's reload when
// nothing changed (no manager call, so no lock), and the load of the built-in
// scheme. Targets: Get 150 ns exact, 300 ns with fallback; reload 30 ns per
// subscription; LoadSettingScheme of the built-in scheme 20 us.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/storage/setting_client.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"

namespace {

using quorra::engine::hmm::kDefaultUserId;
using quorra::engine::hmm::SettingClient;
using quorra::engine::hmm::SettingDelegate;
using quorra::engine::hmm::SettingEntry;
using quorra::engine::hmm::SettingManager;

const char kScheme[] = "ko-t-i0-und";

std::string BuiltInScheme() {
  std::ifstream in(KE_SETTING_SCHEME, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (bytes.str().empty()) std::abort();
  return bytes.str();
}

// A manager holding the built-in scheme under "default_user" and values of
// one user, as an engine factory has them after enrolment.
SettingManager* Manager() {
  static SettingManager* manager = [] {
    auto* m = new SettingManager();
    m->LoadSettingScheme(kScheme, kDefaultUserId, BuiltInScheme());
    m->LoadSettingScheme("ko-t-i0-und-android-mutable-dictionary-accessor", kDefaultUserId,
                         "\x0a\x01x");
    for (int type = 20; type < 40; ++type) m->Set(kScheme, "user_0", type, "value");
    return m;
  }();
  return manager;
}

void BM_GetExact(benchmark::State& state) {
  SettingManager* manager = Manager();
  const std::string scheme = kScheme;
  const std::string user = "user_0";
  for (auto _ : state) {
    SettingEntry* entry = manager->Get(scheme, user, 28);
    benchmark::DoNotOptimize(entry);
    entry->Unref();
  }
}
BENCHMARK(BM_GetExact);
BENCHMARK(BM_GetExact)->Threads(4);

void BM_GetWithFallback(benchmark::State& state) {
  SettingManager* manager = Manager();
  const std::string scheme = kScheme;
  const std::string user = "user_1";
  for (auto _ : state) {
    SettingEntry* entry = manager->Get(scheme, user, 28);
    benchmark::DoNotOptimize(entry);
    entry->Unref();
  }
}
BENCHMARK(BM_GetWithFallback);
BENCHMARK(BM_GetWithFallback)->Threads(4);

class NullDelegate : public SettingDelegate {
 public:
  void OnSettingChanged(int, const std::string&) override {}
};

// The engine's subscriptions, all holding values: a reload only reads the
// cached entries' states. Items are subscriptions.
void BM_ReloadNothingChanged(benchmark::State& state) {
  static const int kTypes[] = {28, 24, 26, 27, 29, 34};
  NullDelegate delegate;
  SettingClient client(Manager(), kScheme, "user_0", kTypes, 6, &delegate);
  client.ReloadOnDataOrSettingChanged();
  for (auto _ : state) benchmark::DoNotOptimize(client.ReloadOnDataOrSettingChanged());
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_ReloadNothingChanged);

void BM_LoadBuiltInScheme(benchmark::State& state) {
  const std::string scheme = BuiltInScheme();
  SettingManager manager;
  for (auto _ : state) benchmark::DoNotOptimize(manager.LoadSettingScheme(kScheme, "u", scheme));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(scheme.size()));
}
BENCHMARK(BM_LoadBuiltInScheme);

}  // namespace
