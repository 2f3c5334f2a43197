// Builds a tiny static and a tiny user dictionary from the input (arbitrary
// keys, values, payloads and value data), enrols them, applies arbitrary or
// structured dictionary and generation-model settings, and drives every
// iterator of the model and its entry operations with input-chosen steps:
// nothing may crash, and every word a walk yields must name an entry whose
// value the model gives back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/generation_model.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace qe = quorra::engine;
namespace hmm = quorra::engine::hmm;

namespace {

// Sets up a generation model over two small dictionaries and runs random steps on its iterators.
// AddStatic and AddUser enrol the dictionaries in the data manager, and DictionarySetting and
// ModelSetting produce the settings, all before the model is created and reloaded. One token, one
// word and one BFS iterator then stay alive through the steps, and ReadWords reads what they yield
// and has CheckWord compare it with the model. A step may also replace a setting or the user
// dictionary and reload the model under the live iterators.
qe::MemoryChunk ChunkOf(const std::string& bytes) {
  qe::MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(static_cast<uint32_t>(bytes.size()))) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// Owns the bytes of one entry. The builder's entries hold bare pointers to key and value, so the
// pairs must stay alive and unchanged until Build has returned.
struct Pair {
  std::string key, value, payload, data;
};

void AddStatic(FuzzedDataProvider* in, hmm::DataManager* data) {
  std::vector<Pair> pairs(in->ConsumeIntegralInRange<int>(1, 6));
  for (Pair& p : pairs) {
    p.key = in->ConsumeRandomLengthString(4);
    p.value = in->ConsumeRandomLengthString(4);
    // Empty keys and values are replaced, so the builder gets none; nothing prevents two pairs
    // from being equal.
    if (p.key.empty()) p.key = "a";
    if (p.value.empty()) p.value = "A";
    // One byte, or none once the input has run out, so payload lengths can differ within one
    // build.
    p.payload = in->ConsumeBytesAsString(1);
    p.data = in->ConsumeRandomLengthString(10);
  }
  std::vector<hmm::DictionaryBuilderEntry> entries(pairs.size());
  // The vector of pairs is not resized from here on, which keeps the pointers taken below valid.
  for (size_t i = 0; i < pairs.size(); ++i) {
    entries[i].key = pairs[i].key.data();
    entries[i].key_length = static_cast<int32_t>(pairs[i].key.size());
    entries[i].value = pairs[i].value.data();
    entries[i].value_length = static_cast<int32_t>(pairs[i].value.size());
    entries[i].payload = ChunkOf(pairs[i].payload);
    entries[i].value_data = ChunkOf(pairs[i].data);
  }
  hmm::DictionaryBuildOptions options;
  options.with_fingerprint = in->ConsumeBool();
  options.option_b = in->ConsumeBool();
  options.token_category = in->ConsumeIntegralInRange<int>(-1, 2);
  std::unique_ptr<hmm::DictionaryInterface> d(
      hmm::StaticDictionaryBuilder().Build(options, &entries));
  // The builder may refuse the entries. "static" is then not enrolled, and a setting that lists it
  // names missing data, just as "nowhere" does.
  if (d == nullptr) return;
  qe::MemoryChunk out;
  qe::MemoryChunkStoragePersister persister(&out);
  if (!d->Save(&persister)) return;
  data->AddData("static", hmm::DataInfo(1, out));
}

// Enrols an empty user dictionary with an input-chosen token category and then fills it through
// its model. It is called once at the start and again from the steps, to enrol "user" anew while
// iterators are alive.
void AddUser(FuzzedDataProvider* in, hmm::DataManager* data) {
  hmm::DataInfo info(2, qe::MemoryChunk());
  hmm::proto::LoadOption option;
  option.set_token_category(in->ConsumeIntegralInRange<int>(0, 2));
  info.params = option.SerializeAsString();
  if (!data->AddData("user", info)) return;
  hmm::RefCountedDataModel* holder = data->GetModel("user");
  if (holder == nullptr) return;
  if (auto* user = holder->model_as<hmm::UserDictionary>()) {
    // Empty keys and values are passed on here, unlike in AddStatic.
    for (int n = in->ConsumeIntegralInRange<int>(0, 4); n > 0; --n) {
      const std::string key = in->ConsumeRandomLengthString(4);
      const std::string value = in->ConsumeRandomLengthString(4);
      user->InsertOrUpdate(key, value, in->ConsumeIntegralInRange<int>(0, 1000), false,
                           in->ConsumeBool(), false, in->ConsumeIntegralInRange<int>(0, 2));
    }
  }
  // Gives back the reference obtained from GetModel; each path that got a holder must come through
  // here.
  hmm::RefCountedDataModel::Unref(holder);
}

// Half of the settings are raw bytes, which test the parsing, and half are well-formed messages,
// which get past it. The well-formed ones may list an id twice or name data that is not enrolled.
std::string DictionarySetting(FuzzedDataProvider* in) {
  if (in->ConsumeBool()) return in->ConsumeRandomLengthString(32);
  static const char* const kIds[] = {"static", "user", "nowhere"};
  hmm::proto::DictionaryDataSetting setting;
  for (int n = in->ConsumeIntegralInRange<int>(0, 5); n > 0; --n) {
    auto* item = setting.add_item();
    item->set_data_id(kIds[in->ConsumeIntegralInRange<int>(0, 2)]);
    item->set_dictionary_type(static_cast<hmm::proto::DictionaryDataSetting::Item::DictionaryType>(
        in->ConsumeIntegralInRange<int>(0, 3)));
  }
  return setting.SerializeAsString();
}

std::string ModelSetting(FuzzedDataProvider* in) {
  if (in->ConsumeBool()) return in->ConsumeRandomLengthString(32);
  static const char* const kIds[] = {"static", "user", ""};
  hmm::proto::GenerationModelSetting setting;
  for (int n = in->ConsumeIntegralInRange<int>(0, 3); n > 0; --n) {
    auto* options = setting.add_dictionary_setting();
    const char* id = kIds[in->ConsumeIntegralInRange<int>(0, 2)];
    // The empty id stands for leaving the field unset, so options without a data id are covered
    // too.
    if (*id != '\0') options->set_data_id(id);
    // Set only half of the time, so the model meets both a missing option and arbitrary 32-bit
    // values.
    if (in->ConsumeBool()) options->set_dictionary_option(in->ConsumeIntegral<int32_t>());
    options->set_bfs_minimum(in->ConsumeIntegralInRange<int>(-2, 4));
    options->set_user_weight(in->ConsumeFloatingPoint<float>());
  }
  setting.set_type2_word_id(in->ConsumeIntegral<uint32_t>());
  return setting.SerializeAsString();
}

// Every word names an entry of the model with the word's value.
void CheckWord(hmm::GenerationModel* model, const std::string& value, const hmm::WordInfo& info) {
  std::string by_id;
  if (!model->GetValue(info.entry_id, &by_id) || by_id != value) __builtin_trap();
  std::vector<int> tokens;
  uint16_t fingerprint;
  model->GetTokens(info.entry_id, &tokens);
  model->GetFingerprint(info.entry_id, &fingerprint);
}

// A template because the three iterator types are read through the same four calls. While an
// iterator is not at its end, both its value and its word info must be available, or the run
// traps. At most 64 words are read in one go.
template <typename It>
void ReadWords(hmm::GenerationModel* model, It* it, bool check) {
  for (int n = 0; !it->IsEnd() && n < 64; ++n, it->Next()) {
    std::string value;
    hmm::WordInfo info;
    if (!it->GetValue(&value) || !it->GetWordInfo(&info)) __builtin_trap();
    if (check) CheckWord(model, value, info);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider in(bytes, size);
  hmm::DataManager data;
  hmm::SettingManager settings;
  AddStatic(&in, &data);
  AddUser(&in, &data);
  // The 22 has to be the same number that the model's constructor gets below, since that is how
  // the model is told which dictionary setting to use.
  settings.Set("s", hmm::kDefaultUserId, 22, DictionarySetting(&in));
  settings.Set("s", hmm::kDefaultUserId, 30, ModelSetting(&in));
  // Held by pointer so that it can be destroyed before its iterators at the end. The managers are
  // declared earlier and therefore outlive it.
  auto model = std::make_unique<hmm::GenerationModel>(&data, &settings, "s",
                                                      hmm::kDefaultUserId, 22);
  model->ReloadOnDataOrSettingChanged();

  hmm::GenerationModelInterface::TokenIterator* tokens =
      model->CreateTokenIterator(in.ConsumeIntegralInRange<int>(-1, 2));
  hmm::GenerationModelInterface::WordIterator* words = model->CreateWordIterator(in.ConsumeBool());
  hmm::DictionaryInterface::BFSIteratorOptions options;
  options.type = in.ConsumeIntegralInRange<int>(0, 1);
  options.min_weight = in.ConsumeIntegralInRange<int>(0, 3);
  hmm::GenerationModelInterface::BFSIterator* bfs =
      in.ConsumeBool() ? model->CreateBFSKeyIterator(options) : model->CreateBFSValueIterator(options);
  std::vector<std::string> texts;  // alive while the walk may read them
  // Once set, it stays set for the rest of the input: after a reload a word may come from a
  // dictionary the model no longer holds, so its id cannot be checked against the model. The words
  // are still read.
  bool reloaded = false;
  // The loop ends after 48 steps or when the input is used up. The order of steps is free, so a
  // Pop may come before the first Extend and a Seek before the first edge.
  for (int step = 0; step < 48 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange<int>(0, 7)) {
      case 0: {
        const std::string text = in.ConsumeRandomLengthString(3);
        tokens->Extend(in.ConsumeIntegralInRange<int>(-1, 2), text.data(),
                       static_cast<int>(text.size()));
        ReadWords(model.get(), tokens, !reloaded);
        break;
      }
      case 1:
        tokens->Pop();
        if (in.ConsumeBool()) tokens->Reset();
        break;
      case 2: {
        const std::string text = in.ConsumeRandomLengthString(3);
        words->Extend(text.data(), static_cast<int>(text.size()));
        ReadWords(model.get(), words, !reloaded);
        // Half of the time the text stays, so later steps extend a longer prefix.
        if (in.ConsumeBool()) words->Pop();
        break;
      }
      case 3: {
        texts.push_back(in.ConsumeRandomLengthString(3));
        hmm::BFSInputEdge edge;
        // An edge may start and end at the same position. The furthest end is 4 + 2 = 6, which is
        // also the highest position that Seek and Truncate are given; their -1 lies before the
        // first.
        edge.start = in.ConsumeIntegralInRange<uint32_t>(0, 4);
        edge.end = edge.start + in.ConsumeIntegralInRange<uint32_t>(0, 2);
        edge.text = texts.back().data();
        edge.text_length = static_cast<int32_t>(texts.back().size());
        // One edge weighs at most 2, while min_weight above can be 3.
        edge.weight = in.ConsumeIntegralInRange<int>(0, 2);
        edge.score = -in.ConsumeFloatingPointInRange<float>(0.0f, 5.0f);
        // The type may be -1 or 2, although the iterator was created with type 0 or 1.
        bfs->AddEdge(in.ConsumeIntegralInRange<int>(-1, 2), edge);
        break;
      }
      case 4: {
        bfs->Seek(in.ConsumeIntegralInRange<int>(-1, 6));
        ReadWords(model.get(), bfs, !reloaded);
        hmm::WordInfo info;
        if (bfs->GetWordInfo(&info)) {
          std::vector<std::pair<uint32_t, int32_t>> path;
          float score;
          // Path and score are looked up by second_entry_id, not by the entry_id that CheckWord
          // uses.
          bfs->GetPath(info.second_entry_id, &path);
          bfs->GetScore(info.second_entry_id, &score);
        }
        break;
      }
      case 5:
        bfs->Truncate(in.ConsumeIntegralInRange<int>(-1, 6));
        break;
      case 6: {
        // Any 64-bit number, so the lookups must cope with ids that the model did not give out.
        // Their results are ignored.
        const uint64_t id = in.ConsumeIntegral<uint64_t>();
        std::string value;
        std::vector<int> ids;
        uint16_t fingerprint;
        model->GetValue(id, &value);
        model->GetTokens(id, &ids);
        model->GetFingerprint(id, &fingerprint);
        model->GetDataId(in.ConsumeIntegralInRange<int>(-1, 6), &value);
        break;
      }
      case 7:
        // A new dictionary setting, or a replaced dictionary, under live
        // iterators (whose words then name entries of old dictionaries).
        if (in.ConsumeBool()) {
          settings.Set("s", hmm::kDefaultUserId, 22, DictionarySetting(&in));
        } else {
          AddUser(&in, &data);
        }
        // Needed after either change, so that the model looks at its settings and dictionaries
        // again.
        model->ReloadOnDataOrSettingChanged();
        reloaded = true;
        break;
    }
  }
  // In half of the runs the model goes first, so releasing an iterator must not depend on the
  // model being alive.
  if (in.ConsumeBool()) model.reset();
  // Each iterator is released exactly once, while the data and setting managers still exist.
  tokens->Release();
  words->Release();
  bfs->Release();
  return 0;
}
