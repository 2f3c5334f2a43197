// Feeds arbitrary bytes to a gesture decoder manager: the first part as the
// serialized gesture configuration, the second as a keyboard layout, the
// rest as touch data; the manager decodes over a small forward lexicon and an
// n-gram double, and filters its results. The touch bytes are also cut as
// a word spelled in jamo.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./gesture_fuzzer -max_len=4096 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "quorra/engine/gesture/internal/fake_ngram_reader.h"
#include "quorra/engine/gesture/internal/gesture_decoder_manager.h"
#include "quorra/engine/gesture/internal/jamo_syllables.h"
#include "quorra/engine/hmm/internal/storage/forward_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "tools/tokens/token_writers.h"

namespace {

namespace gesture = quorra::engine::gesture;
namespace hmm = quorra::engine::hmm;

class Models : public hmm::DataManagerInterface {
 public:
  Models() {
    hmm::proto::ForwardTokenDictionaryMetaData m;
    m.set_int_1(1);
    m.set_int_4(9);
    m.set_flag_5(true);
    m.set_flag_11(true);
    m.set_string_2("*");
    std::vector<hmm::ForwardToken> tokens;
    const std::vector<std::string> words = {"dig", "dog", "hello", "\xed\x95\x9c"};
    for (const std::string& w : words) tokens.push_back({w, 0x800000, 10, 1});
    const std::string image =
        hmm::WriteForwardTokenDictionary(tokens, m.SerializeAsString(), std::string(256, '\x05'));
    quorra::engine::MemoryChunk chunk;
    chunk.Resize(static_cast<uint32_t>(image.size()));
    std::memcpy(chunk.mutable_data(), image.data(), image.size());
    auto* dict = new hmm::ForwardTokenDictionary;
    (void)dict->LoadFromMemoryChunk(chunk, "");
    models_["lexicon"] = new hmm::RefCountedDataModel(dict);
    models_["lm"] = new hmm::RefCountedDataModel(new gesture::FakeNgramReader(words, 3));
  }

  bool AddData(const std::string&, const hmm::DataInfo&) override { return false; }
  bool LoadDataScheme(const std::string&) override { return false; }
  bool InstallData(const std::string&) override { return false; }
  bool HasData(const std::string& id) override { return models_.count(id) != 0; }
  bool RemoveData(const std::string&) override { return false; }
  bool UnloadDataScheme(const std::string&) override { return false; }
  std::unique_ptr<hmm::DataInfo> GetDataInfo(const std::string&) override { return nullptr; }
  hmm::RefCountedDataModel* GetModel(const std::string& id) override {
    auto it = models_.find(id);
    if (it == models_.end()) return nullptr;
    it->second->AddRef();
    return it->second;
  }

 private:
  std::map<std::string, hmm::RefCountedDataModel*> models_;
};

// Two length bytes split the input.
std::string Take(const uint8_t** data, size_t* size) {
  if (*size == 0) return std::string();
  size_t n = **data;
  ++*data;
  --*size;
  if (n > *size) n = *size;
  std::string out(reinterpret_cast<const char*>(*data), n);
  *data += n;
  *size -= n;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Models* const models = new Models;
  const std::string config = Take(&data, &size);
  const std::string layout_bytes = Take(&data, &size);
  const std::string touch_bytes(reinterpret_cast<const char*>(data), size);
  // The same bytes as a candidate's word, cut into jamo syllables.
  std::vector<std::string> syllables;
  gesture::SplitJamoSyllables(touch_bytes, &syllables);

  hmm::SettingManager settings;
  settings.Set("s", "u", gesture::GestureDecoderManager::kSettingType, config);
  gesture::GestureDecoderManager manager(&settings, models, "s", "u");
  keyboard::decoder::KeyboardLayout layout;
  if (layout.ParseFromString(layout_bytes)) manager.SetKeyboardLayout(26, layout);
  keyboard::decoder::TouchData touch;
  if (!touch.ParseFromString(touch_bytes)) return 0;
  std::vector<gesture::ScoredTokenSequence> out;
  manager.Decode(touch, &out);
  if (!out.empty() && !out[0].tokens.empty()) {
    manager.GetFilteredResults({out[0].tokens[0].first}, &out);
  }
  return 0;
}
