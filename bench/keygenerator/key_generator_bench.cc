// Keys of a three-token entry: the value aligned with the source through
// both expanders and the combinations searched.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/direct_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/in_memory_token_expander.h"
#include "quorra/engine/hmm/internal/storage/key_generator.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_manager.h"
#include "quorra/engine/hmm/internal/storage/token_expander_manager.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Assembles a small token setup in memory and times GenerateKeys on it. The Fixture puts a letter
// dictionary and two expanders into the DataManager under ids, then lists those ids in the
// SettingManager. The two token managers load from both when told to reload, and the KeyGenerator
// works through these managers. Data and settings therefore have to be in place before the
// reloads. The benchmark builds this once and reuses one generator for all iterations.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Expects an ASCII letter: a negative char would sign-extend and set high bits besides the flag.
uint32_t T(char c) { return static_cast<uint32_t>(c) | kCompleteTokenBit; }

// Every letter spelled as itself or the next one; every letter's variants
// are itself and the two letters after it.
struct Fixture {
  Fixture() {
    data.AddData("letters", DataInfo(4, ChunkOf(WithDataFileHead(
                                            "DirectTokenDictionary",
                                            WriteDirectTokenDictionary(0, 9, true, false,
                                                                       {{'a', 26}})))));
    std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, float>>>> value, variant;
    // Stops at 'x' so that the furthest variant, c + 2, is still 'z' and within the alphabet.
    for (char c = 'a'; c <= 'x'; ++c) {
      value.push_back({T(c), {{T(c), 0.0f}, {T(c + 1), -0.7f}}});
      variant.push_back({T(c), {{T(c), 0.0f}, {T(c + 1), -0.3f}, {T(c + 2), -0.9f}}});
    }
    // 'y' and 'z' get themselves as their sole variant, and no entry in `value`.
    for (char c : {'y', 'z'}) variant.push_back({T(c), {{T(c), 0.0f}}});
    Add("value", 3, value);
    Add("variant", 4, variant);
    proto::TokenDictionaryDataSetting dictionaries;
    // Settings refer to data by id, so this string must equal the one given to AddData above.
    dictionaries.add_data_id("letters");
    settings.Set("ko", "u", 20, dictionaries.SerializeAsString());
    proto::DataIdList expanders;
    expanders.add_data_id("value");
    expanders.add_data_id("variant");
    settings.Set("ko", "u", 21, expanders.SerializeAsString());
    token_dictionaries =
        std::make_unique<TokenDictionaryManager>(&data, &settings, "ko", "u", false);
    // The reload comes after every AddData and Set call, since it is the step that picks them up.
    token_dictionaries->ReloadOnDataOrSettingChanged();
    token_expanders = std::make_unique<TokenExpanderManager>(&data, &settings, "ko", "u");
    token_expanders->ReloadOnDataOrSettingChanged();
    // Receives raw pointers, so the two managers must outlive the generator.
    generator = std::make_unique<KeyGenerator>(token_dictionaries.get(), token_expanders.get(),
                                               " '");
  }
  void Add(const std::string& id, int type,
           const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, float>>>>& e) {
    DataInfo info(35, ChunkOf(WriteInMemoryTokenExpander(type, -1, 9, false, e)));
    // The letter dictionary's chunk carries its type name in a data file head. These bytes are
    // added without one, so the name is set on the info itself, before it is handed over.
    info.type_name = "InMemoryTokenExpander";
    data.AddData(id, info);
  }

  DirectTokenDictionary linked_dictionary;
  InMemoryTokenExpander linked_expander;
  // Declaration order matters: members are destroyed in reverse, so the generator goes before the
  // managers it points to, and those go before the data and settings.
  DataManager data;
  SettingManager settings;
  std::unique_ptr<TokenDictionaryManager> token_dictionaries;
  std::unique_ptr<TokenExpanderManager> token_expanders;
  std::unique_ptr<KeyGenerator> generator;
};

void BM_GenerateKeysThreeTokens(benchmark::State& state) {
  Fixture fixture;
  // One language per source token, so both vectors must keep the same length. 'h', 'a' and 'n'
  // have three variants each, which alone makes 3 * 3 * 3 = 27 combinations.
  const std::vector<std::string> source = {"h", "a", "n"};
  const std::vector<int> languages = {9, 9, 9};
  size_t keys = 0;
  for (auto _ : state) {
    keys = fixture.generator->GenerateKeys(source, languages, "han", true).size();
    benchmark::DoNotOptimize(keys);
  }
  // The count from the last iteration, shown beside the time because the work depends on how many
  // keys come out.
  state.counters["keys"] = static_cast<double>(keys);
}
BENCHMARK(BM_GenerateKeysThreeTokens)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
