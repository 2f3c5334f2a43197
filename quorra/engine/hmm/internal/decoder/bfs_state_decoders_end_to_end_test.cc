// The best-first, confident and completion state decoders over a real
// generation model of one static dictionary.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/auto_completion_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/bfs_dictionary_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/confident_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/sub_state_decoder_test_util.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/generation_model.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/lib/storage_persister.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  if (!bytes.empty() && chunk.Resize(static_cast<uint32_t>(bytes.size()))) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// A static dictionary of (key, value) pairs, every value of score byte 51
// (-4.0) and word id 7, no payload score.
std::string StaticImage(const std::vector<std::pair<std::string, std::string>>& pairs) {
  const std::string record("\x33\x07\x00\x00\x00\x00\x00\x00", 8);
  std::vector<DictionaryBuilderEntry> entries(pairs.size());
  for (size_t i = 0; i < pairs.size(); ++i) {
    entries[i].key = pairs[i].first.data();
    entries[i].key_length = static_cast<int32_t>(pairs[i].first.size());
    entries[i].value = pairs[i].second.data();
    entries[i].value_length = static_cast<int32_t>(pairs[i].second.size());
    entries[i].payload = ChunkOf(std::string(1, '\0'));
    entries[i].value_data = ChunkOf(record);
  }
  DictionaryBuildOptions options;
  options.value_data_size = 8;
  options.with_fingerprint = true;
  options.option_b = false;
  options.token_category = 0;
  std::unique_ptr<DictionaryInterface> d(StaticDictionaryBuilder().Build(options, &entries));
  EXPECT_NE(d, nullptr);
  if (d == nullptr) return "";
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(d->Save(&persister));
  return std::string(out.data(), out.size());
}

class BFSStateDecodersEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(data_.AddData(
        "sys", DataInfo(1, ChunkOf(StaticImage({{"a", "A"}, {"ab", "AB"}, {"abc", "ABC"}})))));
    proto::DictionaryDataSetting setting;
    auto* item = setting.add_item();
    item->set_data_id("sys");
    item->set_dictionary_type(proto::DictionaryDataSetting::Item::DictionaryType(1));
    ASSERT_TRUE(settings_.Set("ko", kDefaultUserId, 22, setting.SerializeAsString()));
    model_ = std::make_unique<GenerationModel>(&data_, &settings_, "ko", kDefaultUserId, 22);
    model_->ReloadOnDataOrSettingChanged();
    ASSERT_EQ(model_->GetDictionaryCount(), 1);
    h_.context.conversion_model = model_.get();
    h_.context.token_path_beam_width = 5.0f;
    h_.AddToken(0, 1, "a", -1.0f);
    h_.AddToken(1, 2, "b", -1.0f);
  }

  DataManager data_;
  SettingManager settings_;
  std::unique_ptr<GenerationModel> model_;
  SubStateDecoderHarness h_;
};

TEST_F(BFSStateDecodersEndToEndTest, WordsAndCompletionsOfTheBestFirstWalk) {
  proto::SubStateDecoderSetting setting;
  setting.set_bfs_mode(proto::SubStateDecoderSetting::BFS_MODE_LIMITED);
  setting.set_prefix_penalty(-2.0f);
  BFSDictionaryStateDecoder decoder(&h_.context, setting);
  decoder.SetGenerationModel(model_.get());
  for (int round = 0; round < 2; ++round) {
    // The second round decodes vertex 2 again over a truncated walk.
    if (round == 1) {
      h_.states.Truncate(2);
      h_.paths.resize(2);
      h_.from_start.Truncate(2);
      h_.to_end.Reset(1);
    }
    for (int v = round == 0 ? 0 : 2; v <= 2; ++v) decoder.DecodeVertex(v);
    std::vector<std::string> found;
    for (const DecodingState& s : h_.states.Edges(2)) {
      std::string value;
      ASSERT_TRUE(decoder.GetValue(s, &value));
      found.push_back(value + (decoder.GetStateType(s) == 2 ? "" : "...") + " " + h_.PathText(s));
      EXPECT_EQ(s.word_id, 7);
      EXPECT_EQ(decoder.GetDictionaryIndex(s), 0);
      EXPECT_FLOAT_EQ(s.score, decoder.GetStateType(s) == 2 ? -2.0f : -4.0f);
      EXPECT_GT(s.dictionary_score, kUnsetWordScore);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"AB ab", "ABC... ab"})) << round;
  }
  EXPECT_EQ(h_.Values(1).size(), 3u);  // A, and AB and ABC begun
  decoder.SetGenerationModel(nullptr);
}

TEST_F(BFSStateDecodersEndToEndTest, TheConfidentWordKeepsItsEntry) {
  ConfidentStateDecoder decoder(&h_.context, proto::SubStateDecoderSetting());
  decoder.SetGenerationModel(model_.get());
  for (int v = 0; v <= 2; ++v) decoder.DecodeVertex(v);
  ASSERT_EQ(h_.states.EdgeCount(2), 1);
  const DecodingState& state = h_.states.Edges(2)[0];
  std::string value;
  ASSERT_TRUE(decoder.GetValue(state, &value));
  EXPECT_EQ(value, "AB");
  uint16_t fingerprint = 0;
  EXPECT_TRUE(decoder.GetFingerprint(state, &fingerprint));
  EXPECT_EQ(decoder.GetDictionaryIndex(state), 0);
  EXPECT_EQ(h_.PathText(state), "ab");
}

TEST_F(BFSStateDecodersEndToEndTest, TheConfidentWordIsCompleted) {
  h_.context.prediction_model = model_.get();
  ConfidentStateDecoder confident(&h_.context, proto::SubStateDecoderSetting());
  confident.SetGenerationModel(model_.get());
  for (int v = 0; v <= 2; ++v) confident.DecodeVertex(v);
  AutoCompletionStateDecoder completion(&h_.context, proto::SubStateDecoderSetting());
  int changed = 0;
  completion.Decode(0, &changed);
  EXPECT_EQ(changed, 2);
  std::vector<std::string> found;
  for (const DecodingState& s : h_.states.Edges(2)) {
    if (s.provider != &completion) continue;
    std::string value;
    ASSERT_TRUE(completion.GetValue(s, &value));
    found.push_back(value + " " + h_.PathText(s));
  }
  EXPECT_EQ(found, std::vector<std::string>{"ABC ab"});
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
