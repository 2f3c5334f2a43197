/*
 * Tests the reserved-term functions and the default methods of the lexicon and language model
 * interfaces. The interface tests use small subclasses that override the pure virtual functions
 * and leave the defaults alone, so each call under test runs the base class's own code. A log
 * capture shows that a bad id costs exactly one error line.
 */
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/language_model_interface.h"
#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"
#include "inputmethod/keyboard/decoder/internal/reserved_terms.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace {

constexpr int kError = 6;

// Ids 0 to 3 belong to the reserved terms, and 4 is the shared answer for any other string. The
// match is exact: a different case, a leading space, a missing bracket or an extra letter all give
// 4.
TEST(ReservedTermsTest, IdsAndStrings) {
  const struct {
    const char* term;
    int id;
  } kCases[] = {
      {"<S>", 0}, {"</S>", 1}, {"<UNK>", 2}, {"<NONE>", 3}, {"<S>x", 4},
      {"<s>", 4}, {"", 4},     {"hello", 4}, {" <S>", 4},   {"<NONE", 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(c.id, lm::ReservedTermId(c.term));
    EXPECT_EQ(c.id < 4, lm::IsReservedTerm(c.term));
    if (c.id < 4) {
      EXPECT_EQ(c.term, lm::ReservedTermString(c.id));
    }
  }
}

// 4 is tried because ReservedTermId returns it for ordinary terms, yet no string belongs to it.
// The capture is created inside the loop so that each id starts from zero logged lines.
TEST(ReservedTermsTest, StringOfOtherIdIsEmptyWithOneError) {
  for (int id : {7, 4, -1}) {
    testing_util::ScopedLogCapture capture;
    EXPECT_EQ("", lm::ReservedTermString(id));
    ASSERT_EQ(1u, capture.lines().size());
    EXPECT_EQ(kError, capture.lines()[0].priority);
    EXPECT_NE(std::string::npos,
              capture.lines()[0].text.find("Not a reserved termid: " +
                                           std::to_string(id)));
  }
}

// A lexicon of the single word "a" (root -> node 1).
class OneWordLexicon : public decoder::LexiconInterface {
 public:
  decoder::LexiconNode GetRoot() const override { return {0, 0}; }
  std::string GetNodeString(const decoder::LexiconNode& node) const override {
    return node.id == 1 ? "a" : "";
  }
  void GetChildren(const decoder::LexiconNode& node,
                   std::vector<decoder::LexiconNode>* children) const override {
    if (node.id == 0) children->push_back({'a', 1});
  }
  bool GetTerminalValue(const decoder::LexiconNode& node,
                        float* value) const override {
    // Counted before the node test, so calls that answer false count too. The counter is mutable
    // because this function is const.
    ++terminal_calls;
    if (node.id != 1) return false;
    *value = -1.5f;
    return true;
  }
  bool GetPrefixLogProb(const decoder::LexiconNode&, float*) const override {
    return false;
  }
  bool HasPrefixLogProbs() const override { return false; }
  bool HasCodepointLabels() const override { return false; }

  mutable int terminal_calls = 0;
};

TEST(LexiconInterfaceTest, DefaultIsTerminalAsksForTheTerminalValue) {
  OneWordLexicon lexicon;
  std::vector<decoder::LexiconNode> children;
  lexicon.GetChildren(lexicon.GetRoot(), &children);
  ASSERT_EQ(1u, children.size());
  EXPECT_TRUE(lexicon.IsTerminal(children[0]));
  EXPECT_FALSE(lexicon.IsTerminal(lexicon.GetRoot()));
  // One call for the child and one for the root: IsTerminal must ask GetTerminalValue each time,
  // even for a node that is not terminal.
  EXPECT_EQ(2, lexicon.terminal_calls);
}

class MinimalScorer : public decoder::LanguageModelScorerInterface {
 public:
  float DecodedTermsLogProb(const std::vector<std::string_view>&) override {
    return 0.0f;
  }
  float TermsLogProb(const std::vector<std::string_view>&) override {
    return 0.0f;
  }
};

class MinimalModel : public decoder::LanguageModelInterface {
 public:
  std::unique_ptr<decoder::LanguageModelScorerInterface> NewScorerOrNull(
      std::string_view, std::string_view) const override {
    return std::make_unique<MinimalScorer>();
  }
  bool SupportsNextTermLogProbs() const override { return false; }
};

TEST(LanguageModelInterfaceTest, Defaults) {
  MinimalModel model;
  EXPECT_FALSE(model.ContainsTerm("anything"));
  std::unique_ptr<decoder::LanguageModelScorerInterface> scorer =
      model.NewScorerOrNull("<S>", "");
  // Starts with an entry so that a default which cleared or appended to the vector would be
  // noticed; an empty vector would hide the clearing.
  std::vector<std::pair<std::string, float>> out = {{"kept", -2.0f}};
  scorer->NextTermLogProbs({}, 10, &out);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ("kept", out[0].first);
  EXPECT_EQ(-2.0f, out[0].second);
}

}  // namespace
}  // namespace keyboard
