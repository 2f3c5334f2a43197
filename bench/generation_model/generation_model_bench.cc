// The generation model's best-first walk over one static dictionary of
// 10,000 words (Debian's wamerican), per input vertex, beside the same walk
// of the dictionary's own BFS iterator reading what the model reads of each
// result (entry id, result id, origin and score per match, payload, value
// data, fingerprint, value). Each typed word is fed as a lattice of three
// letters per key (the typed one and its two alphabet neighbours) to an
// exact and to a prefix walk, seeking every vertex.
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/generation_model.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Lower-case words of wamerican, every n-th so that all letters start some;
// made-up words when the list is missing.
std::vector<std::string> Words(size_t count) {
  std::vector<std::string> all;
  std::ifstream in("/usr/share/dict/american-english");
  for (std::string line; std::getline(in, line);) {
    bool plain = !line.empty();
    for (char c : line) plain = plain && c >= 'a' && c <= 'z';
    if (plain) all.push_back(line);
  }
  std::vector<std::string> words;
  if (all.size() >= count) {
    const size_t step = all.size() / count;
    for (size_t i = 0; i < count; ++i) words.push_back(all[i * step]);
    return words;
  }
  uint32_t x = 12345;
  for (size_t i = 0; i < count; ++i) {
    std::string w;
    for (int j = 0; j < 7; ++j) {
      x = x * 1103515245 + 12345;
      w.push_back(static_cast<char>('a' + (x >> 16) % 26));
    }
    words.push_back(w);
  }
  return words;
}

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Keys are the words, values the capitalised words, with a score byte and
// a word id in the value data.
std::string Image(const std::vector<std::string>& words, std::vector<std::string>* values) {
  values->clear();
  for (const std::string& w : words) {
    std::string v = w;
    v[0] = static_cast<char>(v[0] - 'a' + 'A');
    values->push_back(v);
  }
  std::vector<std::string> data(words.size());
  std::vector<DictionaryBuilderEntry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    data[i] = std::string(8, '\0');
    data[i][0] = static_cast<char>(i % 200);
    data[i][1] = static_cast<char>(i & 0xff);
    data[i][2] = static_cast<char>(i >> 8);
    entries[i].key = words[i].data();
    entries[i].key_length = static_cast<int32_t>(words[i].size());
    entries[i].value = (*values)[i].data();
    entries[i].value_length = static_cast<int32_t>((*values)[i].size());
    entries[i].payload = ChunkOf(std::string(1, static_cast<char>(i % 50)));
    entries[i].value_data = ChunkOf(data[i]);
  }
  DictionaryBuildOptions options;
  options.with_fingerprint = true;
  options.value_data_size = 8;
  std::unique_ptr<DictionaryInterface> d(StaticDictionaryBuilder().Build(options, &entries));
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  d->Save(&persister);
  return std::string(out.data(), out.size());
}

struct Fixture {
  Fixture() {
    words = Words(10000);
    data.AddData("sys", DataInfo(1, ChunkOf(Image(words, &values))));
    proto::DictionaryDataSetting setting;
    auto* item = setting.add_item();
    item->set_data_id("sys");
    item->set_dictionary_type(proto::DictionaryDataSetting::Item::SYSTEM_DICTIONARY);
    settings.Set("b", kDefaultUserId, 22, setting.SerializeAsString());
    model = std::make_unique<GenerationModel>(&data, &settings, "b", kDefaultUserId, 22);
    model->ReloadOnDataOrSettingChanged();
    holder = data.GetModel("sys");
    dictionary = holder->model_as<DictionaryInterface>();
    for (char c = 'a'; c <= 'z'; ++c) letters[c - 'a'] = std::string(1, c);
  }
  ~Fixture() { RefCountedDataModel::Unref(holder); }

  // The three edges of key position i of `typed`.
  template <typename Add>
  void Feed(const std::string& typed, size_t i, Add add) const {
    const int c = typed[i] - 'a';
    for (int d : {0, 1, 25}) {
      BFSInputEdge edge;
      edge.start = static_cast<uint32_t>(i);
      edge.end = static_cast<uint32_t>(i + 1);
      edge.text = letters[(c + d) % 26].data();
      edge.text_length = 1;
      edge.weight = 1;
      edge.score = d == 0 ? -0.1f : -2.0f;
      add(edge);
    }
  }

  std::vector<std::string> words, values;
  DataManager data;
  SettingManager settings;
  std::unique_ptr<GenerationModel> model;
  RefCountedDataModel* holder = nullptr;
  DictionaryInterface* dictionary = nullptr;
  std::string letters[26];
};

Fixture& Shared() {
  static Fixture* fixture = new Fixture();
  return *fixture;
}

// Arg 0: an exact walk, 1: a prefix walk.
DictionaryInterface::BFSIteratorOptions Options(const benchmark::State& state) {
  DictionaryInterface::BFSIteratorOptions options;
  options.type = static_cast<int32_t>(state.range(0));
  options.pass_empty_edges = true;
  return options;
}

void BM_GenerationModelBFSSeekPerVertex(benchmark::State& state) {
  Fixture& f = Shared();
  GenerationModelInterface::BFSIterator* it = f.model->CreateBFSKeyIterator(Options(state));
  size_t w = 0, vertices = 0, words = 0;
  for (auto _ : state) {
    const std::string& typed = f.words[(w++ * 37) % f.words.size()];
    it->Truncate(0);
    for (size_t i = 0; i < typed.size(); ++i) {
      f.Feed(typed, i, [&](const BFSInputEdge& edge) { it->AddEdge(-1, edge); });
      it->Seek(static_cast<int>(i + 1));
      for (; !it->IsEnd(); it->Next()) {
        WordInfo info;
        it->GetWordInfo(&info);
        benchmark::DoNotOptimize(info);
        ++words;
      }
      ++vertices;
    }
  }
  it->Release();
  state.SetItemsProcessed(static_cast<int64_t>(vertices));
  state.counters["words_per_vertex"] = static_cast<double>(words) / vertices;
}
BENCHMARK(BM_GenerationModelBFSSeekPerVertex)->Arg(0)->Arg(1);

void BM_DictionaryBFSSeekPerVertex(benchmark::State& state) {
  Fixture& f = Shared();
  DictionaryInterface::BFSIterator* it = f.dictionary->CreateBFSKeyIterator(Options(state));
  size_t w = 0, vertices = 0, results = 0;
  for (auto _ : state) {
    const std::string& typed = f.words[(w++ * 37) % f.words.size()];
    it->Truncate(0);
    for (size_t i = 0; i < typed.size(); ++i) {
      f.Feed(typed, i, [&](const BFSInputEdge& edge) { it->AddEdge(edge); });
      it->Seek(static_cast<uint32_t>(i + 1));
      uint32_t last = ~0u;
      for (; !it->IsDone(); it->Next()) {
        DictionaryEntryId id = 0;
        uint32_t result = 0;
        it->GetEntryId(&id);
        it->GetResultId(&result);
        if (result != last) {
          int32_t origin[2];
          float score;
          it->GetOrigin(result, origin);
          it->GetScore(result, &score);
          benchmark::DoNotOptimize(score);
          last = result;
        }
        MemoryChunk payload, data;
        std::string value;
        uint16_t fingerprint;
        it->GetPayload(&payload);
        it->GetValueData(&data);
        it->GetFingerprint(&fingerprint);
        it->GetValue(&value);
        benchmark::DoNotOptimize(value);
        ++results;
      }
      ++vertices;
    }
  }
  it->Release();
  state.SetItemsProcessed(static_cast<int64_t>(vertices));
  state.counters["results_per_vertex"] = static_cast<double>(results) / vertices;
}
BENCHMARK(BM_DictionaryBFSSeekPerVertex)->Arg(0)->Arg(1);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
