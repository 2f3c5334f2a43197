// Enrolling both built-in data schemes over the real bundle and creating all
// nine of their models (the aim: 50 ms or less), each iteration with a fresh data
// manager, so the bundle is opened and closed every time. Counters: the
// bundle's size (bundle_kib), the models' blob bytes, and the resident growth
// of one enrol-and-create from cold with the models held (resident_kib, from
// /proc/self/statm): the models view the mapped bundle, so it should stay
// within a tenth of the blob bytes (resident_share).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/storage/composed_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/direct_mapping_token_expander.h"
#include "quorra/engine/hmm/internal/storage/forward_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/korean_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/louds_ngram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary.h"
#include "quorra/engine/lib/data_bundle_loader.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const char* const kIds[] = {"token_dictionary", "forward_token_dictionary",
                            "system_nano_word_dictionary", "system_word_dictionary",
                            "system_syllable_dictionary", "reconversion_expansion_dictionary",
                            "bigram_model", "char_ngram_model", "korean_gesture_lexicon"};
const char* const kStems[] = {"tokens", "forward_tokens", "system_nano_word_dictionary",
                              "system_word_dictionary", "system_syllable_dictionary",
                              "reconversion_expansion", "bigram", "char_ngram",
                              "korean_gesture_lexicon"};

long ResidentPages() {
  long size = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
  std::fclose(f);
  return resident;
}

// Enrols the scheme and creates every model; the holders go to *held.
bool EnrolAndCreate(DataManager* manager, const std::string schemes[2],
                    std::vector<RefCountedDataModel*>* held) {
  if (!manager->LoadDataScheme(schemes[0]) || !manager->LoadDataScheme(schemes[1])) return false;
  for (const char* id : kIds) {
    const std::string name = id;
    RefCountedDataModel* holder = manager->GetModel(
        name == "korean_gesture_lexicon" ? name : "ko_t_i0_und_android_" + name);
    if (holder == nullptr) return false;
    held->push_back(holder);
  }
  // The classes the items' types imply (checked casts, as consumers do).
  const auto& h = *held;
  return h[0]->model_as<KoreanTokenDictionary>() != nullptr &&
         h[1]->model_as<KoreanTokenDictionary>() != nullptr &&
         h[2]->model_as<StaticDictionary>() != nullptr &&
         h[3]->model_as<StaticDictionary>() != nullptr &&
         h[4]->model_as<StaticDictionary>() != nullptr &&
         h[5]->model_as<DirectMappingTokenExpander>() != nullptr &&
         h[6]->model_as<ComposedNGramModelReader>() != nullptr &&
         h[7]->model_as<Louds16NgramModelReader>() != nullptr &&
         h[8]->model_as<ForwardTokenDictionary>() != nullptr;
}

void BM_EnrolDataSchemesAndCreateModels(benchmark::State& state) {
  std::string scheme[2], bundle;
  if (!ReadFileToString(std::string(KE_SCHEME_DIR) + "/data_scheme", &scheme[0]) ||
      !ReadFileToString(std::string(KE_SCHEME_DIR) + "/gesture_data_scheme", &scheme[1]) ||
      !ReadFileToString(KE_BUNDLE_FILE, &bundle)) {
    state.SkipWithError("no bundle or data schemes");
    return;
  }
  double blob_bytes = 0;
  {
    BundleLibrary library = OpenBundleLibrary(kDataBundleLibraryName, nullptr);
    for (const char* stem : kStems) {
      BundleBlob blob;
      if (FindBundleBlob(library, stem, &blob)) blob_bytes += blob.size;
    }
  }
  // From cold: one enrol-and-create with the models held.
  long growth = 0;
  {
    DataManager manager;
    std::vector<RefCountedDataModel*> held;
    const long before = ResidentPages();
    if (!EnrolAndCreate(&manager, scheme, &held)) {
      state.SkipWithError("the data schemes do not enrol");
      return;
    }
    growth = ResidentPages() - before;
    for (RefCountedDataModel* holder : held) RefCountedDataModel::Unref(holder);
  }
  for (auto _ : state) {
    DataManager manager;
    std::vector<RefCountedDataModel*> held;
    if (!EnrolAndCreate(&manager, scheme, &held)) {
      state.SkipWithError("the data schemes do not enrol");
      return;
    }
    for (RefCountedDataModel* holder : held) RefCountedDataModel::Unref(holder);
  }
  const double resident = static_cast<double>(growth) * sysconf(_SC_PAGESIZE);
  state.counters["bundle_kib"] = static_cast<double>(bundle.size()) / 1024;
  state.counters["blob_kib"] = blob_bytes / 1024;
  state.counters["resident_kib"] = resident / 1024;
  state.counters["resident_share"] = blob_bytes > 0 ? resident / blob_bytes : 0;
}
BENCHMARK(BM_EnrolDataSchemesAndCreateModels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
