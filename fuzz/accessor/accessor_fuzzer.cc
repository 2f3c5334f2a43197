// Fuzzer bytes become the accessor's setting, then a run of edits with
// arbitrary tokens, languages, values and counts, and exports: nothing may
// crash, and no export of all entries may show a presence-only entry.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/lib/storage_persister.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Runs input-chosen edits on a MutableDictionaryAccessor and exports its entries after each step.
// World holds the fixed part, a data manager and a setting manager filled with small letter
// tables; it is built once and shared by the inputs of a process. The setting at 31, the "user"
// data and the accessor are set up again for each input, in that order, since the accessor is
// built on both managers. Tokens supplies arguments for the edits, and CheckExport traps on an
// entry that must stay hidden.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

uint32_t T(char c) { return static_cast<uint32_t>(c) | kCompleteTokenBit; }

// The members are constructed before the constructor's body runs, so the body can fill both. The
// data ids written into the settings have to match those given to AddData, or the settings would
// name data that was not enrolled.
struct World {
  World() {
    data.AddData("letters", DataInfo(4, ChunkOf(WithDataFileHead(
                                            "DirectTokenDictionary",
                                            WriteDirectTokenDictionary(0, 9, true, false,
                                                                       {{'a', 26}})))));
    std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, float>>>> value, variant;
    // Ends at 'y' because each row also names the next letter: 'a' maps to itself at 0 and to 'b'
    // at -1 in value or -0.5 in variant, and 'z' appears only as a target of 'y'.
    for (char c = 'a'; c <= 'y'; ++c) {
      value.push_back({T(c), {{T(c), 0.0f}, {T(c + 1), -1.0f}}});
      variant.push_back({T(c), {{T(c), 0.0f}, {T(c + 1), -0.5f}}});
    }
    Add("value", 3, value);
    Add("variant", 4, variant);
    proto::TokenDictionaryDataSetting dictionaries;
    dictionaries.add_data_id("letters");
    settings.Set("ko", kDefaultUserId, 20, dictionaries.SerializeAsString());
    proto::DataIdList expanders;
    expanders.add_data_id("value");
    expanders.add_data_id("variant");
    settings.Set("ko", kDefaultUserId, 21, expanders.SerializeAsString());
  }
  void Add(const std::string& id, int type,
           const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, float>>>>& e) {
    DataInfo info(35, ChunkOf(WriteInMemoryTokenExpander(type, -1, 9, false, e)));
    // WithDataFileHead is not applied to these bytes, as it is to those of "letters", so the class
    // is named here instead.
    info.type_name = "InMemoryTokenExpander";
    data.AddData(id, info);
  }
  DataManager data;
  SettingManager settings;
};

std::vector<std::string> Tokens(FuzzedDataProvider* in) {
  std::vector<std::string> tokens(in->ConsumeIntegralInRange<size_t>(0, 4));
  for (auto& token : tokens) token = in->ConsumeRandomLengthString(4);
  return tokens;
}

void CheckExport(MutableDictionaryAccessor* accessor) {
  std::vector<DictionaryAccessorEntry> entries;
  accessor->ExportAllEntries(&entries);
  for (const auto& entry : entries) {
    if (entry.category == 2) __builtin_trap();
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using namespace quorra::engine::hmm;
  // Never deleted, so the managers live on from one input to the next.
  static World* const world = new World;
  FuzzedDataProvider in(bytes, size);
  world->settings.Set("ko", kDefaultUserId, 31, in.ConsumeRandomLengthString(64));
  world->data.AddData("user", DataInfo(2, quorra::engine::MemoryChunk()));
  MutableDictionaryAccessor accessor("ko", "u", "user", &world->data, &world->settings);
  // A step begun on the last bytes still finishes: an exhausted provider returns the low end of a
  // range and empty strings, so the switch then takes case 0.
  for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step) {
    const std::vector<std::string> tokens = Tokens(&in);
    std::vector<int> languages(tokens.size());
    for (int& language : languages) language = in.ConsumeIntegralInRange<int>(-3, 30);
    if (in.ConsumeBool()) languages.pop_back();  // a mismatch now and then
    const std::string value = in.ConsumeRandomLengthString(8);
    const int count = in.ConsumeIntegral<int>();
    const bool strict = in.ConsumeBool();
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0: accessor.InsertOrUpdate(tokens, languages, value, count, strict, strict); break;
      case 1: accessor.InsertOrUpdate(value, count, strict); break;
      case 2: accessor.AddCount(tokens, languages, value, count, strict); break;
      case 3: accessor.DecreaseCount(tokens, languages, value, count); break;
      case 4: accessor.RemoveByTokenAndValue(tokens, languages, value); break;
      case 5: accessor.MarkAsUnmodified(tokens, languages, value); break;
      case 6: accessor.Compact(count); break;
      default: {
        // The image is dropped when the case ends; later steps go on with the same accessor.
        quorra::engine::MemoryChunk image;
        quorra::engine::MemoryChunkStoragePersister persister(&image);
        accessor.Persist(&persister);
        if (in.ConsumeBool()) accessor.DuplicateDictionary();
        break;
      }
    }
    // Checked after each step and not once at the end, so a trap follows directly on the step that
    // led to it.
    CheckExport(&accessor);
  }
  return 0;
}
