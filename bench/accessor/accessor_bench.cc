// The dictionary accessor: one insertion of a three-token entry, and the
// export of a dictionary of 10,000 entries.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/direct_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/in_memory_token_expander.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Copies the bytes, so the argument may be a temporary. The chunk must be resized before the copy,
// which writes straight into its storage.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// The token id of an ASCII letter: its character code with the complete-token bit set.
uint32_t T(char c) { return static_cast<uint32_t>(c) | kCompleteTokenBit; }

// Builds in memory all that the accessor is given: a letter dictionary, two expanders, the
// settings that name them and an empty user dictionary. The data and settings are filled before
// the accessor is constructed.
struct Fixture {
  Fixture() {
    data.AddData("letters", DataInfo(4, ChunkOf(WithDataFileHead(
                                            "DirectTokenDictionary",
                                            WriteDirectTokenDictionary(0, 9, true, false,
                                                                       {{'a', 26}})))));
    std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, float>>>> value, variant;
    for (char c = 'a'; c <= 'z'; ++c) {
      // Each letter expands to itself at 0 and to the next letter at -0.7, with z wrapping round
      // to a; in the variant table a letter expands only to itself.
      value.push_back({T(c), {{T(c), 0.0f}}});
      value.back().second.push_back({T(c == 'z' ? 'a' : c + 1), -0.7f});
      variant.push_back({T(c), {{T(c), 0.0f}}});
    }
    Add("value", 3, value);
    Add("variant", 4, variant);
    proto::TokenDictionaryDataSetting dictionaries;
    dictionaries.add_data_id("letters");
    // The ids listed in these settings must match the names given to AddData, and "ko" must match
    // the language passed to the accessor.
    settings.Set("ko", kDefaultUserId, 20, dictionaries.SerializeAsString());
    proto::DataIdList expanders;
    expanders.add_data_id("value");
    expanders.add_data_id("variant");
    settings.Set("ko", kDefaultUserId, 21, expanders.SerializeAsString());
    data.AddData("user", DataInfo(2, MemoryChunk()));
    accessor = std::make_unique<MutableDictionaryAccessor>("ko", "u", "user", &data, &settings);
  }
  void Add(const std::string& id, int type,
           const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, float>>>>& e) {
    // Unlike the letters blob, these bytes get no data file head, so the class name is set in
    // type_name before the info is added.
    DataInfo info(35, ChunkOf(WriteInMemoryTokenExpander(type, -1, 9, false, e)));
    info.type_name = "InMemoryTokenExpander";
    data.AddData(id, info);
  }
  DirectTokenDictionary linked_dictionary;
  InMemoryTokenExpander linked_expander;
  DataManager data;
  SettingManager settings;
  // Declared last so that it is destroyed first, while the data and settings whose addresses it
  // was given still exist.
  std::unique_ptr<MutableDictionaryAccessor> accessor;
};

// Writes i in base 26 with the lowest digit first, as three letters: 27 gives "bba". Values from 0
// to 17575 give distinct words; from 17576 (26 cubed) on they repeat.
std::string Word(int i) {
  std::string word;
  for (int k = 0; k < 3; ++k, i /= 26) word += static_cast<char>('a' + i % 26);
  return word;
}

void BM_InsertOrUpdateThreeTokens(benchmark::State& state) {
  Fixture fixture;
  const std::vector<int> languages = {9, 9, 9};
  int i = 0;
  for (auto _ : state) {
    // The fixture lives through the whole loop, so after 17,576 iterations the words come round
    // again and the calls repeat earlier entries. Building the word and its tokens is part of the
    // measured time.
    const std::string word = Word(i++ % 17576);
    const std::vector<std::string> tokens = {word.substr(0, 1), word.substr(1, 1),
                                             word.substr(2, 1)};
    benchmark::DoNotOptimize(
        fixture.accessor->InsertOrUpdate(tokens, languages, word, 3, true, true));
  }
}
BENCHMARK(BM_InsertOrUpdateThreeTokens)->Unit(benchmark::kMicrosecond);

void BM_ExportTenThousandEntries(benchmark::State& state) {
  Fixture fixture;
  const std::vector<int> languages = {9, 9, 9};
  // 10,000 is below 17,576, so every word here is different.
  for (int i = 0; i < 10000; ++i) {
    const std::string word = Word(i);
    fixture.accessor->InsertOrUpdate({word.substr(0, 1), word.substr(1, 1), word.substr(2, 1)},
                                     languages, word, 1 + i % 7, true, true);
  }
  size_t exported = 0;
  for (auto _ : state) {
    // A new vector each time, so its growth and release are timed with the export.
    std::vector<DictionaryAccessorEntry> entries;
    fixture.accessor->ExportAllEntries(&entries);
    exported = entries.size();
    benchmark::DoNotOptimize(entries.data());
  }
  // The results of the insertions are not checked above; a count other than 10,000 shows here.
  state.counters["entries"] = static_cast<double>(exported);
}
BENCHMARK(BM_ExportTenThousandEntries)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
