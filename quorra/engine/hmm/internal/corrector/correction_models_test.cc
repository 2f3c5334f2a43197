/*
 * Calls the Korean and Latin correction models directly on a small input lattice, without a
 * corrector or dictionary, and checks the hypotheses they append and the input edges those cover.
 * The tests do the corrector's part themselves: they provide correction vertex 0, record mappings
 * and cut the lattice when input is deleted. That bookkeeping has to match the input, since the
 * models take start vertices from the map.
 */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/corrector/korean_correction_model.h"
#include "quorra/engine/hmm/internal/corrector/latin_correction_model.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

proto::DecoderSetting InputSetting() {
  proto::DecoderSetting s;
  s.set_input_capacity(100);
  s.set_input_lattice_max_edges_per_vertex(32);
  return s;
}

// A multiset, so a hypothesis proposed twice makes the comparison fail instead of vanishing.
std::multiset<std::string> Texts(const CorrectionLattice& lattice, int vertex) {
  std::multiset<std::string> out;
  for (const CorrectionEdge& e : lattice[vertex]) out.insert(e.text);
  return out;
}

TEST(KoreanCorrectionModelTest, InsertsEachCorrectableCharacterAfterTheInput) {
  InputDecoder input;
  input.SetSetting(InputSetting());
  // Two alternatives for one key, both ending at vertex 1. The better one is confident and costs
  // nothing; choosing the other counts as a correction.
  input.Append({{"\xe3\x84\xb1", -1.0f, 0.0f}, {"\xe3\x84\xb4", -2.0f, 0.0f}}, 0);
  proto::CorrectionModelSetting setting;
  setting.set_correction_penalty(-7.0f);
  setting.set_correctable_characters("\xe3\x85\x8f\xe3\x85\x93");  // two vowels
  KoreanCorrectionModel model(setting);
  CorrectionVertexMap map;
  CorrectionLattice lattice(1);
  SeparatorManager separators;
  model.Correct(input.lattice(), separators, map, 1, &lattice);
  // Vertex 0 plus the two the model adds for one input vertex: the typed alternatives end at 1,
  // the skip and the insertions at 2.
  ASSERT_EQ(lattice.size(), 3u);
  ASSERT_EQ(lattice[1].size(), 2u);
  for (const CorrectionEdge& e : lattice[1]) {
    EXPECT_EQ(e.start, 0);
    EXPECT_TRUE(e.on_input);
    EXPECT_EQ(e.cost, e.text == "\xe3\x84\xb1" ? 0.0f : 1.0f);
  }
  // One empty hypothesis that passes on without a correction, then one insertion for each of the
  // two characters.
  ASSERT_EQ(lattice[2].size(), 3u);
  EXPECT_EQ(lattice[2][0].text, "");
  EXPECT_EQ(lattice[2][0].cost, 0.0f);
  EXPECT_EQ(lattice[2][0].score, 0.0f);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(lattice[2][i].score, -7.0f);
    EXPECT_EQ(lattice[2][i].cost, 1.0f);
    EXPECT_FALSE(lattice[2][i].on_input);
    EXPECT_EQ(lattice[2][i].language, 9);
  }
  std::vector<std::pair<int, int>> covered;
  // An insertion matches no typed key, so it reports no coverage. The second alternative below
  // reports input vertex 1 and edge index 1.
  EXPECT_FALSE(model.GetInputEdges(input.lattice(), separators, lattice[2][1], &covered));
  EXPECT_TRUE(model.GetInputEdges(input.lattice(), separators, lattice[1][1], &covered));
  EXPECT_EQ(covered, (std::vector<std::pair<int, int>>{{1, 1}}));
}

class LatinCorrectionModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_.SetSetting(InputSetting());
    setting_.set_correction_penalty(-5.0f);
    setting_.set_correctable_characters("xy");
  }
  // Appends one key with a single alternative scored -1, so typing "a" then "b" makes input
  // vertices 1 and 2.
  void Type(const std::string& key) { input_.Append({{key, -1.0f, 0.0f}}, 0); }

  InputDecoder input_;
  SeparatorManager separators_;
  proto::CorrectionModelSetting setting_;
};

TEST_F(LatinCorrectionModelTest, HypothesesAtOneVertex) {
  Type("a");
  Type("b");
  LatinCorrectionModel model(setting_);
  CorrectionVertexMap map;
  // Takes the place of a Correct call for vertex 1: the map and a lattice of two vertices look as
  // if "a" had been handled, so hypotheses at 2 have somewhere to start.
  map.Map(1, 1);
  CorrectionLattice lattice(2);
  model.Correct(input_.lattice(), separators_, map, 2, &lattice);
  ASSERT_EQ(lattice.size(), 3u);
  // Deletion of "b" (reads "a"), transposition "ba", insertions "xb" and
  // "yb", substitutions "ax" and "ay" (after the best edge before).
  EXPECT_EQ(Texts(lattice, 2),
            (std::multiset<std::string>{"a", "ba", "xb", "yb", "ax", "ay"}));
  for (const CorrectionEdge& e : lattice[2]) {
    EXPECT_TRUE(e.on_input);
    EXPECT_EQ(e.cost, 1.0f);
    // The transposition covers both keys, -1 each, and takes a further -3 instead of the full -5
    // penalty. The insertion before "b" covers that key alone, so it scores -1 - 5 = -6.
    if (e.text == "ba") EXPECT_FLOAT_EQ(e.score, -2.0f - 3.0f);
    if (e.text == "xb") EXPECT_FLOAT_EQ(e.score, -6.0f);
    std::vector<std::pair<int, int>> covered;
    EXPECT_TRUE(model.GetInputEdges(input_.lattice(), separators_, e, &covered));
    ASSERT_FALSE(covered.empty());
    // Coverage is listed latest first, so whichever edit was made, the first entry is the edge for
    // "b" at vertex 2.
    EXPECT_EQ(covered[0], (std::pair<int, int>{2, 0}));
  }
}

TEST_F(LatinCorrectionModelTest, RecasingAfterDeleteAndRetypeIsAsTypingAfresh) {
  setting_.set_flag_3(false);
  setting_.set_flag_4(true);
  setting_.set_float_5(-1.0f);
  setting_.set_correctable_characters("");
  // Ends with "a" and "c" typed either way; with `retype` a "b" is typed, corrected and deleted in
  // between. The same model object sees both letters, so anything it wrongly kept from "b" would
  // change the result.
  auto run = [&](bool retype) {
    input_.Truncate(0);
    LatinCorrectionModel model(setting_);
    CorrectionVertexMap map;
    CorrectionLattice lattice(1);
    Type("a");
    model.Correct(input_.lattice(), separators_, map, 1, &lattice);
    map.Map(1, 1);
    Type(retype ? "b" : "c");
    model.Correct(input_.lattice(), separators_, map, 2, &lattice);
    if (retype) {
      // Input and correction lattice both go back to vertices 0 and 1. The map needs no cut
      // because vertex 2 was not mapped.
      input_.Truncate(2);
      lattice.resize(2);
      Type("c");
      model.Correct(input_.lattice(), separators_, map, 2, &lattice);
    }
    // Reads the last correction vertex, where the hypotheses for the final letter end.
    return Texts(lattice, static_cast<int>(lattice.size()) - 1);
  };
  const std::multiset<std::string> fresh = run(false);
  // The word re-cased, the letter re-cased, and the deletion and
  // transposition that every confident letter gets.
  EXPECT_EQ(fresh, (std::multiset<std::string>{"AC", "C", "a", "ca"}));
  EXPECT_EQ(run(true), fresh);
}

TEST_F(LatinCorrectionModelTest, TheBestChainStopsWhereNoBestEdgeEnds) {
  Type("a");
  LatinCorrectionModel model(setting_);
  CorrectionEdge chain;
  chain.input_vertex = 3;  // beyond the input
  chain.input_reference = 0;
  std::vector<std::pair<int, int>> covered;
  // Success with an empty list: the chain finds no edge at vertex 3 to begin from, and that is not
  // reported as a failure. From vertex 1 it yields the single edge for "a".
  EXPECT_TRUE(model.GetInputEdges(input_.lattice(), separators_, chain, &covered));
  EXPECT_TRUE(covered.empty());
  chain.input_vertex = 1;
  EXPECT_TRUE(model.GetInputEdges(input_.lattice(), separators_, chain, &covered));
  EXPECT_EQ(covered, (std::vector<std::pair<int, int>>{{1, 0}}));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
