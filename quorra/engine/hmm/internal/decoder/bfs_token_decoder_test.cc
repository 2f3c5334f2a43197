#include "quorra/engine/hmm/internal/decoder/bfs_token_decoder.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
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
    return new ScriptedCursor(&fed, &texts);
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
};

TEST(BFSTokenDecoderTest, FeedsEdgesAndSkipsStatesTheCursorCannotDescribe) {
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
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
