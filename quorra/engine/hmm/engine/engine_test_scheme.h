// The scheme the engine factory's tests enrol: letters a-z through a token
// dictionary into a system dictionary holding "cat" and an empty user
// dictionary, with the helpers that type into an engine and read its
// candidates. For tests only.
#ifndef QUORRA_ENGINE_HMM_ENGINE_ENGINE_TEST_SCHEME_H_
#define QUORRA_ENGINE_HMM_ENGINE_ENGINE_TEST_SCHEME_H_

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/engine/hmm_engine_factory.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary_accessor.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/proto/data.pb.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "quorra/engine/hmm/public/hmm_engine_interface.h"
#include "testing/log_capture.h"
#include "testing/static_dictionary_image.h"
#include "testing/temp_dir.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace engine_test {

inline constexpr char kScheme[] = "ko";
inline constexpr char kUser[] = "u";
inline constexpr char kNotInitialized[] =
    "Engine not initialized. Check whether decoder settings are specified completely.";

inline MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// A static dictionary of one word, "cat", stored under its letters last
// first as the engine walks them.
inline std::string CatDictionary() { return testing_util::StaticDictionaryImage({{"tac", "cat"}}); }

// A scheme that decodes letters a-z through a token dictionary into the
// words of a system dictionary ("sys") and a user dictionary ("user").
// `user` is the user dictionary's item (an empty image unless given).
inline void EnrollScheme(HmmEngineFactory* factory, const DataInfo* user = nullptr) {
  DataManager* data = factory->GetDataManager();
  SettingManager* settings = factory->GetSettingManager();
  auto set = [&](int type, const std::string& value) {
    ASSERT_TRUE(settings->Set(kScheme, kDefaultUserId, type, value));
  };
  ASSERT_TRUE(data->AddData(
      "tokens", DataInfo(4, ChunkOf(WithDataFileHead(
                                "DirectTokenDictionary",
                                WriteDirectTokenDictionary(0, 9, true, false, {{'a', 26}}))))));
  ASSERT_TRUE(data->AddData("sys", DataInfo(1, ChunkOf(CatDictionary()))));
  DataInfo empty(2, MemoryChunk());
  proto::LoadOption option;
  option.set_token_category(0);
  empty.params = option.SerializeAsString();
  ASSERT_TRUE(data->AddData("user", user != nullptr ? *user : empty));

  proto::TokenDictionaryDataSetting tokens;
  tokens.add_data_id("tokens");
  set(20, tokens.SerializeAsString());
  set(21, proto::DataIdList().SerializeAsString());
  proto::DictionaryDataSetting dictionaries;
  for (const auto& id_type : {std::make_pair("sys", 1), std::make_pair("user", 2)}) {
    auto* item = dictionaries.add_item();
    item->set_data_id(id_type.first);
    item->set_dictionary_type(
        proto::DictionaryDataSetting::Item::DictionaryType(id_type.second));
  }
  set(22, dictionaries.SerializeAsString());
  // The accessor stores keys last letter first, as the engine walks them
  // back from a word's end: forward keys over letters without reversed
  // tokens.
  proto::MutableDictionaryAccessorSetting accessor;
  accessor.set_forward_token_order(true);
  set(31, accessor.SerializeAsString());

  proto::DecoderSetting decoder;
  decoder.set_input_capacity(16);
  decoder.set_input_lattice_max_edges_per_vertex(4);
  decoder.set_viterbi_num_best_paths(2);
  decoder.mutable_token_decoder()->set_token_decoder_name("TokenDecoder");
  decoder.set_token_lattice_max_edges_per_vertex(8);
  decoder.set_state_lattice_max_edges_per_vertex(16);
  decoder.set_state_best_count(8);
  decoder.add_sub_state_decoder()->set_decoder_type(
      proto::SubStateDecoderSetting::T13N_DICTIONARY_STATE_DECODER);
  set(28, decoder.SerializeAsString());
}

inline bool Type(HmmEngineInterface* engine, const std::string& word) {
  for (char c : word) {
    if (engine->Append({{std::string(1, c), -0.1f, 0.0f}}, 2) <= 0) return false;
  }
  return true;
}

inline std::vector<std::string> Candidates(HmmEngineInterface* engine) {
  std::vector<std::string> out;
  if (!engine->FillCandidateList({0, 0x7fff})) return out;
  for (int i = 0; i < engine->GetCandidateCount(); ++i) {
    out.push_back(engine->GetCandidateString(i));
  }
  return out;
}

}  // namespace engine_test
}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_ENGINE_ENGINE_TEST_SCHEME_H_
