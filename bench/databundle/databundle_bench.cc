// Enrolling both built-in data schemes over the real bundle and creating all
// nine of their models (the aim: 50 ms or less), each iteration with a fresh data
// manager, so the bundle is opened and closed every time. Counters: the
// bundle's size (bundle_kib), the models' blob bytes, and the resident growth
// of one enrol-and-create from cold with the models held (resident_kib, from
// /proc/self/statm): the models view the mapped bundle, so it should stay
// within a tenth of the blob bytes (resident_share). The growth is split
// into heap (resident_anon_kib: what the models copy or build) and mapped
// file pages (resident_file_kib, with code run for the first time), of which
// resident_blob_kib lie in the span of the nine blobs. The kernel maps every
// cached page of a window (64 KiB, or a whole large page-cache folio) around
// a touched page, and opening the library reads the file ahead, so each
// header a load reads costs such a window: nine models cost nine windows at
// least, whatever they read. The bundle's pages are first dropped from the
// page cache, so that the figure does not depend on the folios the build's
// writes left there. A second cold run counts the blob pages the loads touch
// themselves (touched_blob_kib, touched_share): the bundle is opened ahead,
// advised for random reads (no read-ahead) and dropped from the page cache
// again, so that a read maps just its own page.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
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

struct Resident {
  long pages = 0;
  long file_pages = 0;  // file-backed (and shared memory) pages
};

Resident ResidentPages() {
  Resident r;
  long size = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return r;
  if (std::fscanf(f, "%ld %ld %ld", &size, &r.pages, &r.file_pages) != 3) r = Resident();
  std::fclose(f);
  return r;
}

// The pages of [begin, end) mapped into this process (/proc/self/pagemap's
// present bit), in bytes.
double PresentBytes(const char* begin, const char* end) {
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(begin) / page;
  const uintptr_t last = (reinterpret_cast<uintptr_t>(end) + page - 1) / page;
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0 || last <= first) {
    if (fd >= 0) close(fd);
    return 0;
  }
  std::vector<uint64_t> entries(last - first);
  const ssize_t want = static_cast<ssize_t>(entries.size() * sizeof(uint64_t));
  const bool read_all = pread(fd, entries.data(), want, first * sizeof(uint64_t)) == want;
  close(fd);
  if (!read_all) return 0;
  double present = 0;
  for (uint64_t e : entries) present += (e >> 63) != 0 ? page : 0;
  return present;
}

// Drops the file's clean pages from the page cache (after writing back any
// the build left dirty).
void DropFromPageCache(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

// The span of the nine blobs in `library`; false when a stem is missing.
bool BlobSpan(const BundleLibrary& library, const char** begin, const char** end) {
  *begin = *end = nullptr;
  for (const char* stem : kStems) {
    BundleBlob blob;
    if (!FindBundleBlob(library, stem, &blob)) return false;
    if (*begin == nullptr || blob.data < *begin) *begin = blob.data;
    if (*end == nullptr || blob.data + blob.size > *end) *end = blob.data + blob.size;
  }
  return true;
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
  // The bundle's size from its file: reading it would leave heap pages that
  // hide what the loads allocate.
  std::string scheme[2];
  struct stat bundle;
  if (!ReadFileToString(std::string(KE_SCHEME_DIR) + "/data_scheme", &scheme[0]) ||
      !ReadFileToString(std::string(KE_SCHEME_DIR) + "/gesture_data_scheme", &scheme[1]) ||
      stat(KE_BUNDLE_FILE, &bundle) != 0) {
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
  // From cold: one enrol-and-create with the models held, measured on the
  // first run only (the benchmark runs this function several times, and the
  // heap keeps the pages an earlier run freed).
  static bool measured = false;
  static long growth = 0, file_growth = 0;
  static double bundle_present = 0, touched_present = 0;
  if (!measured) {
    DropFromPageCache(KE_BUNDLE_FILE);
    DataManager manager;
    std::vector<RefCountedDataModel*> held;
    const Resident before = ResidentPages();
    if (!EnrolAndCreate(&manager, scheme, &held)) {
      state.SkipWithError("the data schemes do not enrol");
      return;
    }
    const Resident after = ResidentPages();
    growth = after.pages - before.pages;
    file_growth = after.file_pages - before.file_pages;
    // The manager holds the library open: the same handle, the same blobs.
    BundleLibrary library = OpenBundleLibrary(kDataBundleLibraryName, nullptr);
    const char* begin = nullptr;
    const char* end = nullptr;
    BlobSpan(library, &begin, &end);
    bundle_present = PresentBytes(begin, end);
    for (RefCountedDataModel* holder : held) RefCountedDataModel::Unref(holder);
  }
  if (!measured) {
    // The manager above closed the library; the manager here finds it open.
    DropFromPageCache(KE_BUNDLE_FILE);
    BundleLibrary library = OpenBundleLibrary(kDataBundleLibraryName, nullptr);
    const char* begin = nullptr;
    const char* end = nullptr;
    if (library == nullptr || !BlobSpan(library, &begin, &end)) {
      state.SkipWithError("no blobs in the bundle");
      return;
    }
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), reinterpret_cast<uintptr_t>(end) - first,
            MADV_RANDOM);
    DropFromPageCache(KE_BUNDLE_FILE);
    const double present_before = PresentBytes(begin, end);
    DataManager manager;
    std::vector<RefCountedDataModel*> held;
    if (!EnrolAndCreate(&manager, scheme, &held)) {
      state.SkipWithError("the data schemes do not enrol");
      return;
    }
    touched_present = PresentBytes(begin, end) - present_before;
    for (RefCountedDataModel* holder : held) RefCountedDataModel::Unref(holder);
    measured = true;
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
  const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
  const double resident = static_cast<double>(growth) * page;
  state.counters["bundle_kib"] = static_cast<double>(bundle.st_size) / 1024;
  state.counters["blob_kib"] = blob_bytes / 1024;
  state.counters["resident_kib"] = resident / 1024;
  state.counters["resident_anon_kib"] = static_cast<double>(growth - file_growth) * page / 1024;
  state.counters["resident_file_kib"] = static_cast<double>(file_growth) * page / 1024;
  state.counters["resident_blob_kib"] = bundle_present / 1024;
  state.counters["resident_share"] = blob_bytes > 0 ? resident / blob_bytes : 0;
  state.counters["touched_blob_kib"] = touched_present / 1024;
  state.counters["touched_share"] = blob_bytes > 0 ? touched_present / blob_bytes : 0;
}
BENCHMARK(BM_EnrolDataSchemesAndCreateModels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
