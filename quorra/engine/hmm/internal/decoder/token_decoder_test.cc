/*
 * Runs the plain and best-first token decoders over small hand-built input lattices and checks the
 * token edges they produce. The fixture owns the input, separators, recorders and dictionary; Make
 * builds a decoder by name around pointers to them, and Decode(0) then fills that decoder's token
 * lattice. Most cases loop over decoder names with the same expectations, so both implementations
 * are held to one behaviour. The randomized case flattens whole lattices with Keys and compares
 * them, both between decoders and between a full decode and a partial one.
 */
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/bfs_token_decoder.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
#include "quorra/engine/hmm/internal/decoder/token_decoder.h"
#include "testing/fake_token_dictionary.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Bit 23 of a token id. The tests OR small numbers into the low bits, so kComplete | 7 still reads
// as 7 under a 0xff mask.
constexpr uint32_t kComplete = 0x00800000;

// What a token edge says, with its input path resolved to edge texts.
using EdgeKey = std::tuple<int, int, uint32_t, std::string, float, float, int, std::string>;

// Flattens the lattice into sorted tuples, so two lattices compare equal even when a vertex lists
// its edges in another order. The floats are compared exactly, with no tolerance for rounding.
std::vector<EdgeKey> Keys(const TokenDecoderBase& decoder) {
  std::vector<EdgeKey> keys;
  const TokenLattice& lattice = decoder.token_lattice();
  for (int v = 0; v < lattice.vertex_count(); ++v) {
    for (const TokenEdge& e : lattice.Edges(v)) {
      std::vector<const InputEdge*> path;
      EXPECT_TRUE(decoder.GetInputPath(e).GetEdges(&path));
      std::string spelled;
      // GetEdges gives the latest edge first, so each string goes in front of what is already
      // there: a path of "b" then "a" becomes "a|b|".
      for (const InputEdge* in : path) spelled = in->input_string + "|" + spelled;
      keys.emplace_back(e.start_vertex, e.end_vertex, e.token.id, e.token.text, e.score,
                        e.second_score, e.flags, spelled);
    }
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Decoders from Make are given raw pointers to the members, so a decoder must not be used after
// the fixture is gone. Within one test, decoders made in turn share the same input lattice,
// separators and recorders.
class TokenDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proto::DecoderSetting setting;
    setting.set_input_capacity(100);
    setting.set_input_lattice_max_edges_per_vertex(32);
    setting.set_token_lattice_max_edges_per_vertex(128);
    input_.SetSetting(setting);
    setting_ = setting;
    second_.SetCapacity(128);
    score_.SetCapacity(128);
  }

  // Passes on setting_ and dictionary_ as they stand, so a test that changes setting_ has to do it
  // before calling this.
  std::unique_ptr<TokenDecoderBase> Make(const std::string& name) {
    std::unique_ptr<TokenDecoderBase> d(CreateTokenDecoder(name, input_.mutable_lattice(),
                                                           &separators_, &second_, &score_,
                                                           proto::TokenDecoderSetting()));
    d->SetSetting(setting_);
    d->SetTokenDictionary(&dictionary_);
    return d;
  }

  InputDecoder input_;
  SeparatorManager separators_;
  LatticeBestPathToEndRecorder second_, score_;
  testing_util::FakeTokenDictionary dictionary_;
  proto::DecoderSetting setting_;
};

TEST_F(TokenDecoderTest, NamesAreLookedUpSafely) {
  for (const char* name : {"TokenDecoder", "BFSTokenDecoder", "KoreanSMBFSTokenDecoder"}) {
    std::unique_ptr<TokenDecoderBase> d(CreateTokenDecoder(
        name, input_.mutable_lattice(), &separators_, &second_, &score_, {}));
    EXPECT_NE(d, nullptr) << name;
  }
  // Capturing starts after the valid lookups, so the count below covers the unknown name alone.
  testing_util::ScopedLogCapture log;
  EXPECT_EQ(CreateTokenDecoder("NoSuchDecoder", input_.mutable_lattice(), &separators_, &second_,
                               &score_, {}),
            nullptr);
  EXPECT_EQ(log.Count(6, "Unknown token decoder name: NoSuchDecoder"), 1);
}

TEST_F(TokenDecoderTest, EmptyInputOrNoDictionaryMakesNoTokens) {
  dictionary_.Add("a", "A", kComplete | 1, 0.0f);
  for (const char* name : {"TokenDecoder", "BFSTokenDecoder"}) {
    auto d = Make(name);
    d->Decode(0);
    EXPECT_TRUE(d->token_lattice().empty()) << name;
    // The input now matches the dictionary's "a", which leaves the null dictionary as the only
    // reason for an empty lattice.
    input_.Append({{"a", -1.0f, 0.0f}}, 0);
    d->SetTokenDictionary(nullptr);
    d->Decode(0);
    EXPECT_TRUE(d->token_lattice().empty()) << name;
    // The next decoder name expects to start without input, and input_ is shared by both rounds.
    input_.Truncate(0);
  }
}

TEST_F(TokenDecoderTest, ATokenOverTwoInputEdges) {
  dictionary_.Add("ab", "AB", kComplete | 7, -0.5f);
  // "x" and "y" begin or continue no dictionary key; they are there so that the path has to pick
  // the right edge at each vertex.
  input_.Append({{"x", -3.0f, 0.0f}, {"a", -1.0f, -0.1f}}, 0);
  input_.Append({{"b", -2.0f, -0.2f}, {"y", -4.0f, 0.0f}}, 0);
  for (const char* name : {"TokenDecoder", "BFSTokenDecoder"}) {
    auto d = Make(name);
    d->Decode(0);
    // Edges are listed under their end vertex, so the token from 0 to 2 is found at 2.
    const auto edges = d->token_lattice().Edges(2);
    ASSERT_EQ(edges.size(), 1) << name;
    const TokenEdge& e = edges[0];
    EXPECT_EQ(e.start_vertex, 0);
    EXPECT_EQ(e.input_path_length, 2);
    // Input scores -1.0 and -2.0 plus the dictionary's -0.5 make -3.5. The second score sums the
    // inputs alone: -0.1 and -0.2 make -0.3.
    EXPECT_FLOAT_EQ(e.score, -3.5f);
    EXPECT_FLOAT_EQ(e.second_score, -0.3f);
    EXPECT_EQ(e.flags & TokenEdge::kAllBest, TokenEdge::kAllBest);
    EXPECT_EQ(e.token.text, "AB");
    EXPECT_EQ(e.source_token.id, e.token.id);
    // The later edge first.
    std::vector<const InputEdge*> path;
    ASSERT_TRUE(d->GetInputPath(e).GetEdges(&path));
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[0]->input_string, "b");
    EXPECT_EQ(path[1]->input_string, "a");
    // The recorders heard of it.
    EXPECT_FLOAT_EQ(second_.GetBestScore(0), -0.3f);
  }
}

TEST_F(TokenDecoderTest, TokensStartOnlyWhereEarlierTokensEnd) {
  // "a" is deliberately left out of the dictionary, so the first input yields no token.
  dictionary_.Add("b", "B", kComplete | 2, 0.0f);
  input_.Append({{"a", 0.0f, 0.0f}}, 0);
  input_.Append({{"b", 0.0f, 0.0f}}, 0);
  for (const char* name : {"TokenDecoder", "BFSTokenDecoder"}) {
    auto d = Make(name);
    d->Decode(0);
    // No token ends at vertex 1, so "b" from 1 to 2 has nowhere to start.
    EXPECT_EQ(d->token_lattice().EdgeCount(2), 0) << name;
  }
}

// Expansion: alternatives of a token replace it; targets with bit 25 are
// never added.
class ListExpander : public TokenExpanderInterface::Iterator {
 public:
  // Offers three targets for each source token: the source itself at no cost, token 99 at -1, and
  // token 98 carrying kExpandedBit. Both the list and the index are reset, because one iterator
  // serves many source tokens.
  bool Reset(const TokenInfo& source) override {
    list_.clear();
    index_ = 0;
    TokenInfo same = source;
    list_.push_back({same, 0.0f});
    // Only the id is set. The test expects "NINETYNINE" as the text of the resulting edge, so the
    // decoder has to get it from the dictionary.
    TokenInfo other;
    other.id = kComplete | 99;
    list_.push_back({other, -1.0f});
    TokenInfo owned;
    owned.id = kComplete | TokenDecoderBase::kExpandedBit | 98;
    list_.push_back({owned, -1.0f});
    return true;
  }
  bool Get(TokenInfo* target, float* score) override {
    *target = list_[index_].first;
    *score = list_[index_].second;
    return true;
  }
  void Next() override { ++index_; }
  bool IsDone() override { return index_ >= list_.size(); }

 private:
  std::vector<std::pair<TokenInfo, float>> list_;
  size_t index_ = 0;
};

TEST_F(TokenDecoderTest, ExpansionAddsAlternativesButNotOwnedTokens) {
  dictionary_.Add("a", "A", kComplete | 1, 0.0f);
  dictionary_.Add("zz", "NINETYNINE", kComplete | 99, 0.0f);
  input_.Append({{"a", -1.0f, 0.0f}}, 0);
  for (const char* name : {"TokenDecoder", "BFSTokenDecoder"}) {
    auto d = Make(name);
    d->SetTokenExpanderIterator(new ListExpander);
    d->Decode(0);
    const auto edges = d->token_lattice().Edges(1);
    // Three targets are offered but two edges remain, since token 98 has the expanded bit set.
    ASSERT_EQ(edges.size(), 2) << name;
    for (const TokenEdge& e : edges) {
      EXPECT_EQ(e.source_token.id, kComplete | 1);
      if (e.token.id == (kComplete | 99)) {
        EXPECT_EQ(e.token.text, "NINETYNINE");
        // The input's -1.0 and the expander's -1.0 add up to -2.0; both dictionary entries score
        // 0.
        EXPECT_FLOAT_EQ(e.score, -2.0f);
      } else {
        EXPECT_EQ(e.token.text, "A");
      }
    }
  }
}

// On lattices of ordinary input without empty edges, the backward walk and
// the best-first search find the same tokens; and decoding again from a
// vertex after truncating there gives what a full decode gives.
TEST_F(TokenDecoderTest, PlainAndBestFirstDecodersAgree) {
  // The fixed seed makes every run draw the same lattices, so a failing round can be reproduced.
  std::mt19937 rng(17);
  const std::string letters = "abc";
  for (int round = 0; round < 30; ++round) {
    testing_util::FakeTokenDictionary dict;
    for (int k = 0; k < 12; ++k) {
      std::string key;
      const int n = 1 + rng() % 3;
      for (int i = 0; i < n; ++i) key += letters[rng() % 3];
      // Random keys may repeat, but the ids 1 to 12 do not, so tokens that share a key stay
      // distinct in the comparison.
      dict.Add(key, "T" + key, kComplete | static_cast<uint32_t>(k + 1), -0.1f * (rng() % 10));
    }
    input_.Truncate(0);
    separators_.Truncate(1);
    const int keys = 2 + rng() % 5;
    for (int v = 0; v < keys; ++v) {
      std::vector<ScoredInput> inputs;
      const int n = 1 + rng() % 3;
      for (int i = 0; i < n; ++i) {
        inputs.push_back({std::string(1, letters[i]), -0.5f * (rng() % 5), -0.25f * i});
      }
      input_.Append(inputs, 0);
      // The two-key edge starts at v - 1, so it needs v > 0, and it is added after Append so that
      // its end vertex v + 1 exists.
      if (v > 0 && rng() % 3 == 0) {
        input_.AddInputEdge(v - 1, v + 1, {"ab", -1.0f, 0.0f}, 0, false, nullptr);
      }
      if (rng() % 4 == 0) separators_.Set(v + 1, 1);
    }
    std::vector<std::vector<EdgeKey>> results;
    for (const char* name : {"TokenDecoder", "BFSTokenDecoder"}) {
      // Make is not used here because it would attach the fixture's dictionary instead of this
      // round's.
      std::unique_ptr<TokenDecoderBase> d(CreateTokenDecoder(
          name, input_.mutable_lattice(), &separators_, &second_, &score_, {}));
      d->SetSetting(setting_);
      d->SetTokenDictionary(&dict);
      d->Decode(0);
      results.push_back(Keys(*d));
      // The cut lies between 1 and keys, and each decoder draws its own. Only the tokens are cut
      // while the input stays whole, so Decode(cut) has to rebuild the same edges from what was
      // kept before the cut.
      const int cut = 1 + rng() % keys;
      d->Truncate(cut);
      d->Decode(cut);
      EXPECT_EQ(Keys(*d), results.back()) << name << " round " << round << " cut " << cut;
    }
    EXPECT_EQ(results[0], results[1]) << "round " << round;
  }
}

TEST_F(TokenDecoderTest, TheLeastInitialFilterRunsOverEachVertex) {
  constexpr uint32_t kInitial = 0x00200000;
  // "ab" whole, or "a" + "b" as two initial tokens.
  dictionary_.Add("ab", "AB", kComplete | 1, 0.0f, 9);
  dictionary_.Add("a", "A", kInitial | 2, 0.0f, 9);
  dictionary_.Add("b", "B", kInitial | 3, 0.0f, 9);
  dictionary_.Add("b", "b", kInitial | 4, 0.0f, 5);
  input_.Append({{"a", 0.0f, 0.0f}}, 0);
  input_.Append({{"b", 0.0f, 0.0f}}, 0);
  setting_.set_enable_least_initial_filter(true);
  setting_.set_language(9);
  for (const char* name : {"TokenDecoder", "BFSTokenDecoder"}) {
    auto d = Make(name);
    d->Decode(0);
    std::vector<uint32_t> ids;
    // The mask drops the kComplete and kInitial bits and leaves the small numbers 1 to 4.
    for (const TokenEdge& e : d->token_lattice().Edges(2)) ids.push_back(e.token.id & 0xff);
    std::sort(ids.begin(), ids.end());
    // The initial "b" after "a" loses to the whole "ab"; the other
    // language's "b" stays.
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 4})) << name;
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
