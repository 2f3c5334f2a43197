// Engine reads through a user dictionary of 1,000 entries, each benchmark
// run with the read locking off (/0: no lock, no restart check, as before
// the dictionary was shared) and on (/1) side by side: a prefix walk by two
// letters with the value and score of every entry, a best-first walk of a
// three-letter lattice with the same reads, and value lookups by entry id;
// then the same prefix and best-first walks through a generation model that
// holds the dictionary as its user dictionary, as the engine reads it.
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/generation_model.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"
#include "quorra/engine/hmm/proto/setting.pb.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Fills a dictionary with random words and times reads that start from those same words, so the
// lookups have something to find. Two fixtures, each built on first use and then shared, hold the
// data: one a bare dictionary with its entry ids, the other a dictionary owned by a data manager
// and read through a generation model. Each benchmark sets the read locking from its argument,
// walks or looks up in a loop with one reused iterator or none, and turns the locking back on at
// the end. Both runs of a pair therefore read the same entries.
constexpr int kEntries = 1000;

// Words of 3 to 6 letters a-p, stored with counts 1 to 9.
void Fill(UserDictionary* dictionary, std::vector<std::string>* words) {
  std::mt19937 random(5);
  while (static_cast<int>(words->size()) < kEntries) {
    std::string w(3 + random() % 4, 'a');
    for (char& c : w) c = static_cast<char>('a' + random() % 16);
    UserEntryFields fields;
    // A word drawn twice is skipped and drawn again, so the list holds distinct words and the loop
    // ends at kEntries of them, not after that many draws.
    if (dictionary->LookupEntry(w, w, &fields)) continue;
    dictionary->InsertOrUpdate(w, w, 1 + random() % 9, false, false, false, 0);
    words->push_back(w);
  }
}

// Makes the one-byte edge from vertex v to v + 1. It points into the word instead of holding a
// copy, so the word must outlive the edge's use and be longer than v. Only the edge at vertex 0
// may start a match, which ties matches to the beginning of the word.
BFSInputEdge Letter(const std::string& word, uint32_t v) {
  BFSInputEdge edge;
  edge.start = v;
  edge.end = v + 1;
  edge.text = &word[v];
  edge.text_length = 1;
  edge.may_start = v == 0;
  return edge;
}

// Looks up each stored word once after filling, to collect the entry ids that the lookup benchmark
// needs.
struct Fixture {
  Fixture() {
    dictionary.LoadFromMemoryChunk(MemoryChunk(), "");
    Fill(&dictionary, &words);
    DictionaryInterface::Iterator* it = dictionary.CreateKeyIterator(0);
    for (const std::string& w : words) {
      DictionaryEntryId id;
      it->Reset();
      // An id is kept only if the whole word is matched and has an entry, so ids need not line up
      // with words by index.
      if (it->Extend(w.data(), static_cast<int>(w.size())) && it->GetEntryId(&id)) {
        ids.push_back(id);
      }
    }
    it->Release();
  }

  DoubleTrieUserDictionary dictionary;
  std::vector<std::string> words;
  std::vector<DictionaryEntryId> ids;
};

// Allocated once and never deleted, so the benchmarks share one fill and no destructor runs at
// exit.
Fixture& Shared() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

void BM_UserDictionaryPrefixWalk(benchmark::State& state) {
  Fixture& f = Shared();
  f.dictionary.set_read_locking_for_benchmark(state.range(0) != 0);
  DictionaryInterface::Iterator* it = f.dictionary.CreateKeyIterator(1);
  std::string value;
  MemoryChunk score;
  size_t i = 0;
  int64_t entries = 0;
  for (auto _ : state) {
    const std::string& w = f.words[i++ % f.words.size()];
    it->Reset();
    // The two steps narrow the walk to the word's first two letters. With 16 letters there are 256
    // such prefixes, so a walk meets the word itself and about 999 / 256 = 3.9 others, close to
    // five entries.
    it->Extend(w.data(), 1);
    it->Extend(w.data() + 1, 1);
    for (; !it->IsEnd(); it->Next()) {
      benchmark::DoNotOptimize(it->GetValue(&value));
      benchmark::DoNotOptimize(it->GetPayload(&score));
      ++entries;
    }
  }
  it->Release();
  // The iteration count is read after the loop, when it is final.
  state.counters["entries/walk"] =
      benchmark::Counter(static_cast<double>(entries) / static_cast<double>(state.iterations()));
  // The switch belongs to the shared dictionary, not to this run, so leaving it off would carry
  // over to the next user of the fixture.
  f.dictionary.set_read_locking_for_benchmark(true);
}
BENCHMARK(BM_UserDictionaryPrefixWalk)->ArgName("locked")->Arg(0)->Arg(1);

void BM_UserDictionaryBestFirstWalk(benchmark::State& state) {
  Fixture& f = Shared();
  f.dictionary.set_read_locking_for_benchmark(state.range(0) != 0);
  DictionaryInterface::BFSIteratorOptions options;
  options.type = 1;
  DictionaryInterface::BFSIterator* it = f.dictionary.CreateBFSKeyIterator(options);
  std::string value;
  MemoryChunk score;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& w = f.words[i++ % f.words.size()];
    // Takes the lattice back to its start, so that edges of the previous word don't mix with the
    // three added next.
    it->Truncate(0);
    for (uint32_t v = 0; v < 3; ++v) it->AddEdge(Letter(w, v));
    // Vertex 3 is the end of the last edge, 2 to 3, so the matches read here have used all three
    // letters. Each word has at least three, which keeps the edges inside it.
    for (it->Seek(3); !it->IsDone(); it->Next()) {
      DictionaryEntryId id;
      benchmark::DoNotOptimize(it->GetEntryId(&id));
      benchmark::DoNotOptimize(it->GetValue(&value));
      benchmark::DoNotOptimize(it->GetPayload(&score));
    }
  }
  it->Release();
  f.dictionary.set_read_locking_for_benchmark(true);
}
BENCHMARK(BM_UserDictionaryBestFirstWalk)->ArgName("locked")->Arg(0)->Arg(1);

void BM_UserDictionaryLookupById(benchmark::State& state) {
  Fixture& f = Shared();
  f.dictionary.set_read_locking_for_benchmark(state.range(0) != 0);
  std::string value;
  MemoryChunk score;
  size_t i = 0;
  for (auto _ : state) {
    // Needs at least one collected id, since the list's size is the divisor.
    const DictionaryEntryId id = f.ids[i++ % f.ids.size()];
    benchmark::DoNotOptimize(f.dictionary.GetValue(id, &value));
    benchmark::DoNotOptimize(f.dictionary.GetPayload(id, &score));
  }
  f.dictionary.set_read_locking_for_benchmark(true);
}
BENCHMARK(BM_UserDictionaryLookupById)->ArgName("locked")->Arg(0)->Arg(1);

// The data manager's user dictionary under a generation model.
struct ModelFixture {
  // The order matters: the dictionary is registered and filled, the setting that names it is
  // stored, and only then is the model created and told to reload, so that it finds both.
  ModelFixture() {
    DataInfo info(2, MemoryChunk());
    data.AddData("user", info);
    holder = data.GetModel("user");
    // Points at the dictionary inside the held model, so Fill writes to the data that the manager
    // has under "user".
    dictionary = holder->model_as<UserDictionary>();
    Fill(dictionary, &words);
    proto::DictionaryDataSetting setting;
    auto* item = setting.add_item();
    // Must equal the id given to AddData above, as it is the link from the setting to the
    // dictionary.
    item->set_data_id("user");
    item->set_dictionary_type(proto::DictionaryDataSetting::Item::DictionaryType(2));
    // Scheme, user and type here have to match the arguments of the model below, or it would look
    // for its setting under another key.
    settings.Set("ko", kDefaultUserId, GenerationModel::kConversionSettingType,
                 setting.SerializeAsString());
    model = std::make_unique<GenerationModel>(&data, &settings, "ko", kDefaultUserId,
                                              GenerationModel::kConversionSettingType);
    model->ReloadOnDataOrSettingChanged();
  }

  DataManager data;
  SettingManager settings;
  // Held for the fixture's whole life, as the dictionary pointer below is taken from it.
  RefCountedDataModel* holder = nullptr;
  UserDictionary* dictionary = nullptr;
  std::vector<std::string> words;
  // Declared last, so it would be destroyed before the data and settings it was given pointers to.
  std::unique_ptr<GenerationModel> model;
};

ModelFixture& SharedModel() {
  static ModelFixture* fixture = new ModelFixture();
  return *fixture;
}

void BM_GenerationModelPrefixWalk(benchmark::State& state) {
  ModelFixture& f = SharedModel();
  // Switches the dictionary underneath; the model itself is used the same way in both runs.
  f.dictionary->set_read_locking_for_benchmark(state.range(0) != 0);
  GenerationModelInterface::TokenIterator* it = f.model->CreateTokenIterator(1);
  std::string value;
  WordInfo info;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& w = f.words[i++ % f.words.size()];
    // The same two-letter walk as on the bare dictionary, so the difference in time shows what the
    // model layer adds.
    it->Reset();
    it->Extend(-1, w.data(), 1);
    it->Extend(-1, w.data() + 1, 1);
    for (; !it->IsEnd(); it->Next()) {
      benchmark::DoNotOptimize(it->GetValue(&value));
      benchmark::DoNotOptimize(it->GetWordInfo(&info));
    }
  }
  it->Release();
  f.dictionary->set_read_locking_for_benchmark(true);
}
BENCHMARK(BM_GenerationModelPrefixWalk)->ArgName("locked")->Arg(0)->Arg(1);

void BM_GenerationModelBestFirstWalk(benchmark::State& state) {
  ModelFixture& f = SharedModel();
  f.dictionary->set_read_locking_for_benchmark(state.range(0) != 0);
  DictionaryInterface::BFSIteratorOptions options;
  options.type = 1;
  GenerationModelInterface::BFSIterator* it = f.model->CreateBFSKeyIterator(options);
  std::string value;
  WordInfo info;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& w = f.words[i++ % f.words.size()];
    it->Truncate(0);
    for (uint32_t v = 0; v < 3; ++v) it->AddEdge(-1, Letter(w, v));
    // Ends on IsEnd, where the bare dictionary's best-first iterator uses IsDone.
    for (it->Seek(3); !it->IsEnd(); it->Next()) {
      benchmark::DoNotOptimize(it->GetValue(&value));
      benchmark::DoNotOptimize(it->GetWordInfo(&info));
    }
  }
  it->Release();
  f.dictionary->set_read_locking_for_benchmark(true);
}
BENCHMARK(BM_GenerationModelBestFirstWalk)->ArgName("locked")->Arg(0)->Arg(1);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
