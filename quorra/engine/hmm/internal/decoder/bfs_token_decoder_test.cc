#include "quorra/engine/hmm/internal/decoder/bfs_token_decoder.h"

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
#include "testing/fake_token_dictionary.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// A cursor that records what it is fed and, at Start, plays four states:
// one without node id, one without path, one without token, one good.
class ScriptedCursor : public TokenDictionaryBFSIterator {
 public:
  explicit ScriptedCursor(std::vector<TokenBFSInputEdge>* fed, std::vector<std::string>* texts)
      : fed_(fed), texts_(texts) {}
  void Extend(const TokenBFSInputEdge& edge) override {
    fed_->push_back(edge);
    texts_->emplace_back(edge.text == nullptr ? "" : edge.text, edge.text_length);
  }
  void Start(int vertex) override {
    vertex_ = vertex;
    state_ = 0;
  }
  void Truncate(int) override {}
  bool GetNodeId(uint64_t* out) override {
    if (state_ == 0) return false;
    *out = state_;
    return true;
  }
  bool GetInputPath(uint64_t node, std::vector<std::pair<int32_t, int32_t>>* out) override {
    if (node == 1) return false;
    out->assign(1, {vertex_, 0});
    return true;
  }
  bool GetInputRange(uint64_t, int32_t range[2]) override {
    range[0] = vertex_ - 1;
    range[1] = vertex_;
    return true;
  }
  bool GetInputScore(uint64_t, float*) override { return true; }
  bool GetToken(TokenInfo* out) override {
    if (state_ == 2) return false;
    out->id = 0x00800000u | 5;
    out->text = "t";
    return true;
  }
  bool GetTokenId(TokenInfo* out) override {
    if (!GetToken(out)) return false;
    out->text.clear();
    return true;
  }
  bool TokenIdsApart() const override { return apart_; }
  bool apart_ = false;
  float GetScore() override { return -1.0f; }
  void Next() override { ++state_; }
  bool IsDone() override { return state_ > 3; }
  void SetPruner(BFSPrunerInterface*) override {}

 private:
  std::vector<TokenBFSInputEdge>* fed_;
  std::vector<std::string>* texts_;
  int vertex_ = 0;
  uint64_t state_ = 0;
};

class ScriptedDictionary : public TokenDictionaryInterface {
 public:
  std::string GetClassName() override { return "ScriptedDictionary"; }
  bool Save(StoragePersisterInterface*) override { return false; }
  size_t GetSerializedSize() override { return 0; }
  int GetCategory() override { return 0; }
  int GetLanguageId() override { return 26; }
  TokenDictionaryIterator* CreateIterator() override { return nullptr; }
  TokenDictionaryBFSIterator* CreateBFSIterator() override {
    auto* cursor = new ScriptedCursor(&fed, &texts);
    cursor->apart_ = apart;
    return cursor;
  }
  using TokenDictionaryInterface::CreateBFSIterator;
  bool FillTokenString(TokenInfo*) override { return false; }
  bool GetTokenString(const TokenInfo&, std::string*) override { return false; }
  bool Tokenize(int, const std::string&, size_t*, std::vector<std::string>*,
                std::vector<int>*) override {
    return false;
  }
  std::vector<TokenBFSInputEdge> fed;
  std::vector<std::string> texts;
  bool apart = false;
};

class BFSTokenDecoderCursorTest : public ::testing::TestWithParam<bool> {};

// With the cursor reading token ids apart from their texts or not: the
// same lattice and the same log lines.
TEST_P(BFSTokenDecoderCursorTest, FeedsEdgesAndSkipsStatesTheCursorCannotDescribe) {
  proto::DecoderSetting setting;
  setting.set_input_capacity(10);
  setting.set_input_lattice_max_edges_per_vertex(4);
  setting.set_token_lattice_max_edges_per_vertex(8);
  InputDecoder input;
  input.SetSetting(setting);
  input.Append({{"<epsilon>", -1.0f, -0.5f}, {"a", -2.0f, -0.25f}}, 0);
  input.Append({{"b", -1.0f, 0.0f}}, 0);
  SeparatorManager separators;
  LatticeBestPathToEndRecorder second, score;
  proto::TokenDecoderSetting token_setting;
  token_setting.set_flag_2(true);  // tokens start only at separators
  BFSTokenDecoder decoder(input.mutable_lattice(), &separators, &second, &score, token_setting);
  decoder.SetSetting(setting);
  ScriptedDictionary dictionary;
  dictionary.apart = GetParam();
  decoder.SetTokenDictionary(&dictionary);

  testing_util::ScopedLogCapture log;
  decoder.Decode(0);
  // Vertices 0, 1 and 2 are searched; at vertex 0 no path names a live
  // edge, so every state with a node id fails there.
  EXPECT_EQ(log.Count(6, "Error to get status id;"), 3);
  EXPECT_EQ(log.Count(6, "Fail to get path."), 3 + 1 + 1);
  EXPECT_EQ(log.Count(6, "Failed to get token value."), 2);

  ASSERT_EQ(dictionary.fed.size(), 3u);
  // "<epsilon>" is fed as the empty text, with the edge's second score.
  EXPECT_EQ(dictionary.texts[0], "");
  EXPECT_EQ(dictionary.fed[0].score, -0.5f);
  EXPECT_EQ(dictionary.fed[0].tag, 0);
  EXPECT_EQ(dictionary.fed[1].tag, 1);
  EXPECT_TRUE(dictionary.fed[0].may_start);  // from vertex 0
  // Vertex 1 is reachable but no separator: with the flag, nothing starts.
  EXPECT_EQ(dictionary.texts[2], "b");
  EXPECT_FALSE(dictionary.fed[2].may_start);
  EXPECT_TRUE(dictionary.fed[2].may_continue);
  EXPECT_FALSE(dictionary.fed[0].may_continue);  // vertex 0 is a separator

  // Each vertex got its one good state.
  ASSERT_EQ(decoder.token_lattice().EdgeCount(1), 1);
  const TokenEdge& e = decoder.token_lattice().Edges(1)[0];
  EXPECT_FLOAT_EQ(e.score, -1.0f - 1.0f);
  EXPECT_EQ(e.input_path_length, 1);
  EXPECT_EQ(e.token.text, "t");
}

INSTANTIATE_TEST_SUITE_P(IdsApart, BFSTokenDecoderCursorTest, ::testing::Bool());

// Every edge of the token lattice, with its texts and input path.
std::vector<std::string> LatticeDump(const BFSTokenDecoder& decoder,
                                     LatticeBestPathToEndRecorder& second) {
  std::vector<std::string> out;
  const TokenLattice& lattice = decoder.token_lattice();
  for (int v = 0; v < lattice.vertex_count(); ++v) {
    out.push_back("vertex " + std::to_string(v) + " best " +
                  std::to_string(second.GetBestScore(v)));
    for (const TokenEdge& e : lattice.Edges(v)) {
      std::string line = std::to_string(e.start_vertex) + "-" + std::to_string(e.end_vertex) +
                         " " + std::to_string(e.score) + " " + std::to_string(e.second_score) +
                         " " + std::to_string(e.token.id) + " '" + e.token.text + "' " +
                         std::to_string(e.source_token.id) + " '" + e.source_token.text + "' " +
                         std::to_string(e.flags) + " :";
      std::vector<const InputEdge*> path;
      if (!decoder.GetInputPath(e).GetEdges(&path)) line += " broken";
      for (const InputEdge* in : path) {
        line += " " + std::to_string(in->start_vertex) + ">" + in->input_string;
      }
      out.push_back(line);
    }
  }
  return out;
}

TEST(BFSTokenDecoderTest, ReadingTokenTextsApartKeepsTheSameLattice) {
  // Many results per vertex over short lists: most edges fall out, and
  // only those kept get their texts and input paths in a second pass. A
  // result without a token sends its vertex the plain way, which logs it.
  const std::vector<std::string> letters = {"a", "b", "c", "ab"};
  std::mt19937 rng(5);
  for (int round = 0; round < 6; ++round) {
    std::vector<std::vector<ScoredInput>> keys;
    for (int k = 0; k < 6; ++k) {
      std::vector<ScoredInput> alternatives;
      for (const std::string& letter : letters) {
        const float score = -0.5f * static_cast<float>(rng() % 5);  // ties
        alternatives.push_back({letter, score, score * 0.5f});
      }
      keys.push_back(alternatives);
    }
    std::vector<std::vector<std::string>> dumps;
    std::vector<int> logged;
    for (int mode = 0; mode < 4; ++mode) {
      testing_util::FakeTokenDictionary dictionary;
      uint32_t id = 0x00800000u;
      for (const char* key : {"a", "b", "c", "aa", "ab", "ba", "bc", "cab", "abc", "bab", "ccc"}) {
        dictionary.Add(key, std::string("T") + key, id++, -0.25f * static_cast<float>(id % 3));
      }
      dictionary.SetTokenIdsApart(mode % 2 == 1);
      dictionary.SetFailingResult(mode < 2 ? -1 : 1);
      proto::DecoderSetting setting;
      setting.set_input_capacity(64);
      setting.set_input_lattice_max_edges_per_vertex(8);
      setting.set_token_lattice_max_edges_per_vertex(3 + round % 3);
      InputDecoder input;
      input.SetSetting(setting);
      SeparatorManager separators;
      LatticeBestPathToEndRecorder second, score;
      second.SetCapacity(64);
      BFSTokenDecoder decoder(input.mutable_lattice(), &separators, &second, &score,
                              proto::TokenDecoderSetting());
      decoder.SetSetting(setting);
      decoder.SetTokenDictionary(&dictionary);
      testing_util::ScopedLogCapture log;
      for (size_t k = 0; k < keys.size(); ++k) {
        input.Append(keys[k], 0);
        decoder.Decode(static_cast<int>(k));
      }
      dumps.push_back(LatticeDump(decoder, second));
      logged.push_back(log.Count(6, "Failed to get token value."));
      // Decoding again from the middle gives the same lattice.
      decoder.Decode(3);
      EXPECT_EQ(LatticeDump(decoder, second), dumps.back());
    }
    EXPECT_EQ(dumps[1], dumps[0]) << "round " << round;
    EXPECT_EQ(dumps[3], dumps[2]) << "round " << round;
    EXPECT_NE(dumps[2], dumps[0]);
    EXPECT_EQ(logged[0], 0);
    EXPECT_GT(logged[2], 0);
    EXPECT_EQ(logged[3], logged[2]);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
