// The state decoder over a real generation model: a static dictionary
// enrolled in the data manager and named by the conversion setting.
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/generation_model.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "testing/static_dictionary_image.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  // The copy is skipped for an empty string and when Resize fails, so memcpy runs only on a chunk
  // that was given room for the bytes.
  if (!bytes.empty() && chunk.Resize(static_cast<uint32_t>(bytes.size()))) {
    std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  }
  return chunk;
}

// The value record: score byte, word id (24 bits), flags, second id.
std::string Record(uint8_t score, uint32_t word_id) {
  // Eight zero bytes, of which the first four are then filled: the score, then the id with its low
  // byte first. Id 101 becomes 0x65, 0, 0. Flags and second id stay zero.
  std::string r(8, '\0');
  r[0] = static_cast<char>(score);
  for (int i = 0; i < 3; ++i) r[1 + i] = static_cast<char>(word_id >> (8 * i));
  return r;
}

// Keys are the token texts of a word, last token first.
std::string StaticImage(const std::vector<std::pair<std::string, std::string>>& words) {
  std::vector<std::string> records;
  // Ids follow the position in `words`, starting at 100, and the score byte is the same for all.
  // In the test below "c" gets 100, "c%at" 101 and "at" 102.
  for (size_t i = 0; i < words.size(); ++i) records.push_back(Record(51, 100 + i));
  return testing_util::StaticDictionaryImage(words, records);
}

TokenEdge Token(int start, int end, const std::string& text, float score) {
  TokenEdge e;
  e.start_vertex = static_cast<int16_t>(start);
  e.end_vertex = static_cast<int16_t>(end);
  e.score = score;
  e.token.text = text;
  // The cast to unsigned char keeps a first byte of 0x80 or more from being sign-extended over the
  // upper bits of the id.
  e.token.id = 0x01000000u | static_cast<unsigned char>(text[0]);
  e.source_token = e.token;
  e.flags = TokenEdge::kAllBest;
  return e;
}

// Takes words from a dictionary image through the data manager, the settings and the model to
// decoded states. The word "c" has a purpose of its own: it ends at vertex 1, which lets "at"
// start there.
TEST(StateDecoderEndToEndTest, TypedDictionaryWordsBecomeStatesWithTheModelsScores) {
  DataManager data;
  SettingManager settings;
  ASSERT_TRUE(data.AddData(
      "sys", DataInfo(1, ChunkOf(StaticImage({{"c", "c"}, {"tac", "c%at"}, {"ta", "at"}})))));
  proto::DictionaryDataSetting dictionaries;
  auto* item = dictionaries.add_item();
  // Has to equal the name given to AddData above, as this is how the setting refers to the data.
  item->set_data_id("sys");
  item->set_dictionary_type(proto::DictionaryDataSetting::Item::DictionaryType(1));
  ASSERT_TRUE(settings.Set("en", kDefaultUserId, GenerationModel::kConversionSettingType,
                           dictionaries.SerializeAsString()));
  GenerationModel model(&data, &settings, "en", kDefaultUserId,
                        GenerationModel::kConversionSettingType);
  // Data and setting are both in place before the reload; the count after it shows that the model
  // has picked the dictionary up.
  model.ReloadOnDataOrSettingChanged();
  ASSERT_EQ(model.GetDictionaryCount(), 1);

  TokenLattice tokens(8);
  tokens.AddEdge(Token(0, 1, "c", -1.0f));
  tokens.AddEdge(Token(1, 2, "a", -1.0f));
  tokens.AddEdge(Token(2, 3, "t", -1.0f));
  SeparatorManager separators;
  TokenSelectionTable selections(&tokens);
  LatticeBestPathFromStartRecorder from_start;
  LatticeBestPathToEndRecorder to_end, second_to_end;
  to_end.SetCapacity(16);
  // One model serves as both conversion and prediction model. SetGenerationModel is not called:
  // SetSetting hands the sub decoder the conversion model that the constructor put into the
  // context.
  StateDecoder decoder(&tokens, &model, &model, &separators, nullptr, &selections, &from_start,
                       &to_end, &second_to_end);
  proto::DecoderSetting setting;
  setting.set_state_lattice_max_edges_per_vertex(16);
  setting.add_sub_state_decoder()->set_decoder_type(
      proto::SubStateDecoderSetting::T13N_DICTIONARY_STATE_DECODER);
  decoder.SetSetting(setting);
  decoder.Decode(0);

  const auto at_end = decoder.state_lattice().Edges(3);
  std::vector<std::string> values;
  for (const DecodingState& s : at_end) {
    std::string value;
    ASSERT_TRUE(s.provider->GetValue(s, &value));
    values.push_back(value);
    uint16_t fingerprint = 0;
    EXPECT_TRUE(s.provider->GetFingerprint(s, &fingerprint));
    EXPECT_EQ(s.provider->GetDictionaryIndex(s), 0);
    EXPECT_EQ(s.provider->GetStateType(s), 2);
    // A stored score byte of 51 is a value score of -4.
    EXPECT_NEAR(s.dictionary_score, -4.0f - 0.18236156f, 1e-3) << value;
    EXPECT_NE(s.flags & DecodingState::kExact, 0) << value;
  }
  // Paths are followed back from vertex 3, so the shorter "at" is met before "cat". The stored
  // value "c%at" has lost its percent sign. The lookup of `at_end[1]` below relies on this order.
  EXPECT_EQ(values, std::vector<std::string>({"at", "cat"}));
  const DecodingState& cat = at_end[1];
  EXPECT_EQ(cat.start_vertex, 0);
  // The second word in the image: 100 + 1.
  EXPECT_EQ(cat.word_id, 101);
  // The sum of three token scores of -1; the dictionary score is held in its own field and is not
  // part of it.
  EXPECT_FLOAT_EQ(cat.score, -3.0f);
  std::vector<const TokenEdge*> edges;
  ASSERT_TRUE(decoder.GetTokenEdges(cat, &edges));
  // The path is stored last edge first, so "c" in front and "t" at the back show that the edges
  // were put back into reading order.
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0]->token.text, "c");
  EXPECT_EQ(edges[2]->token.text, "t");
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
