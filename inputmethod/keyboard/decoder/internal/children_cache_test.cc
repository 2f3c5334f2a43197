/*
 * Checks grouping, score inheritance, UTF-8 assembly and reuse after Clear, using small in-memory
 * lexicons whose words determine the expected groups. Most tests look up the children of a root
 * cursor and inspect the returned list. A hand-written lexicon supplies byte labels that no valid
 * word list would contain.
 */
#include "inputmethod/keyboard/decoder/internal/children_cache.h"

#include "gtest/gtest.h"
#include "testing/fake_language_model.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace {

using testing_util::WordListLexicon;

// The cursor points at the lexicon, which therefore has to outlive it and the cache lookups made
// with it.
CodepointNode Root(const LexiconInterface& lexicon, int8_t index) {
  CodepointNode root;
  root.node = lexicon.GetRoot();
  root.lexicon = &lexicon;
  root.lexicon_index = index;
  return root;
}

TEST(ChildrenCacheTest, GroupsChildrenOfSeveralLexiconsByCodepoint) {
  WordListLexicon first({{"ba", -1.0f}, {"ab", -2.0f}});
  WordListLexicon second({{"bc", -0.5f}, {"cd", -3.0f}});
  // The roots offer b and a, then b and c, so only b is shared and three groups result.
  const CodepointNode roots[] = {Root(first, 0), Root(second, 1)};
  ChildrenCache cache;
  const ChildList* list = cache.Get(roots, 2);
  ASSERT_EQ(3, list->num_groups);
  EXPECT_EQ('a', list->groups[0].code_point);
  EXPECT_EQ('b', list->groups[1].code_point);
  EXPECT_EQ('c', list->groups[2].code_point);
  // The shared letter holds both cursors, in the order of their parents.
  ASSERT_EQ(2, list->groups[1].num_cursors);
  EXPECT_EQ(&first, list->groups[1].cursors[0].lexicon);
  EXPECT_EQ(&second, list->groups[1].cursors[1].lexicon);
  EXPECT_EQ(1, list->groups[1].cursors[1].lexicon_index);
  // Prefix scores come from the lexicons.
  EXPECT_FLOAT_EQ(-1.0f, list->groups[1].cursors[0].prefix_score);
  // The best word below b in the second lexicon is its only one, bc at -0.5.
  EXPECT_FLOAT_EQ(-0.5f, list->groups[1].cursors[1].prefix_score);
  // Asked again, the same list; one cursor alone is a different set.
  EXPECT_EQ(list, cache.Get(roots, 2));
  const ChildList* alone = cache.Get(roots, 1);
  EXPECT_NE(list, alone);
  // Only the first lexicon's letters remain, a and b.
  EXPECT_EQ(2, alone->num_groups);
}

TEST(ChildrenCacheTest, PrefixScoreIsInheritedWithoutLexiconPrefixes) {
  WordListLexicon::Options options;
  options.prefix_log_probs = false;
  WordListLexicon lexicon({{"ab", -1.0f}}, options);
  CodepointNode root = Root(lexicon, 0);
  // Differs from the word's own -1.0, so the expected score can only have come from the parent.
  root.prefix_score = -7.0f;
  ChildrenCache cache;
  const ChildList* list = cache.Get(&root, 1);
  ASSERT_EQ(1, list->num_groups);
  EXPECT_FLOAT_EQ(-7.0f, list->groups[0].cursors[0].prefix_score);
  // The lexicon reports no prefix scores, so it is not asked for one.
  EXPECT_EQ(0, lexicon.prefix_calls());
}

TEST(ChildrenCacheTest, AssemblesUtf8BytesIntoCodepoints) {
  WordListLexicon::Options options;
  // Makes the lexicon label its nodes with single UTF-8 bytes, which sends the lookup through the
  // assembling path.
  options.codepoint_labels = false;
  // ä (2 bytes), € (3 bytes), 😀 (4 bytes), and a plain letter.
  WordListLexicon lexicon(
      {{"\xC3\xA4x", -1.0f}, {"\xE2\x82\xAC", -2.0f}, {"\xF0\x9F\x98\x80", -3.0f}, {"z", -4.0f}},
      options);
  const CodepointNode root = Root(lexicon, 0);
  ChildrenCache cache;
  const ChildList* list = cache.Get(&root, 1);
  ASSERT_EQ(4, list->num_groups);
  // Listed last in the lexicon but first here, because groups are ordered by code point.
  EXPECT_EQ('z', list->groups[0].code_point);
  // From C3 A4: 0xC3 & 0x1F is 3, shifted left by six it is 0xC0, and the low six bits of 0xA4 add
  // 0x24, giving 0xE4.
  EXPECT_EQ(0xE4, list->groups[1].code_point);
  EXPECT_EQ(0x20AC, list->groups[2].code_point);
  EXPECT_EQ(0x1F600, list->groups[3].code_point);
  // The cursor sits at the node of the character's last byte.
  const CodepointNode& a_umlaut = list->groups[1].cursors[0];
  EXPECT_EQ("\xC3\xA4", lexicon.GetNodeString(a_umlaut.node));
  EXPECT_EQ(0xE4, a_umlaut.code_point);
  // A cursor from a returned list can be passed straight back to Get. Had it stopped at the lead
  // byte, the next child would be the byte A4 and not x.
  const ChildList* below = cache.Get(&a_umlaut, 1);
  ASSERT_EQ(1, below->num_groups);
  EXPECT_EQ('x', below->groups[0].code_point);
  // A leaf yields a list with zero groups, not a null pointer.
  EXPECT_TRUE(cache.Get(&list->groups[0].cursors[0], 1)->num_groups == 0);
}

TEST(ChildrenCacheTest, ClearKeepsWorking) {
  WordListLexicon lexicon({{"ab", -1.0f}});
  const CodepointNode root = Root(lexicon, 0);
  ChildrenCache cache;
  cache.Get(&root, 1);
  EXPECT_EQ(1u, cache.num_cursors());
  cache.Clear();
  EXPECT_EQ(0u, cache.num_cursors());
  // Computed afresh after Clear. The list returned by the first Get is no longer valid and is not
  // touched again.
  EXPECT_EQ(1, cache.Get(&root, 1)->num_groups);
}

// A byte lexicon that breaks the UTF-8 rules below its root.
class BrokenByteLexicon : public LexiconInterface {
 public:
  explicit BrokenByteLexicon(int32_t first_byte) : first_byte_(first_byte) {}
  LexiconNode GetRoot() const override { return LexiconNode{0, 0}; }
  std::string GetNodeString(const LexiconNode&) const override { return ""; }
  void GetChildren(const LexiconNode& node, std::vector<LexiconNode>* children) const override {
    // The root has the broken child and a plain letter; neither has children.
    if (node.id == 0) {
      // The label comes first and the id second. Both children have ids other than 0, so asking
      // for their children adds nothing.
      children->push_back(LexiconNode{first_byte_, 1});
      children->push_back(LexiconNode{'a', 2});
    }
  }
  bool GetTerminalValue(const LexiconNode&, float*) const override { return false; }
  bool GetPrefixLogProb(const LexiconNode&, float*) const override { return false; }
  bool HasPrefixLogProbs() const override { return false; }
  bool HasCodepointLabels() const override { return false; }

 private:
  int32_t first_byte_;
};

// Malformed byte labels come from data: the child is dropped with a warning
// and its well-formed siblings stay.
TEST(ChildrenCacheTest, SkipsMalformedUtf8Children) {
  // 0x80 and 0xBF are the two ends of the continuation range, which cannot start a character. 0xC3
  // and 0xF0 start two-byte and four-byte characters, but nothing follows them here.
  struct Case {
    int32_t first_byte;
    const char* warning;
  } const cases[] = {
      {0x80, "Skipping a child whose first utf8 byte is between 0x80 and 0xbf."},
      {0xBF, "Skipping a child whose first utf8 byte is between 0x80 and 0xbf."},
      {0xC3, "Skipping a utf8 lead byte without continuation bytes."},
      {0xF0, "Skipping a utf8 lead byte without continuation bytes."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_byte);
    BrokenByteLexicon lexicon(c.first_byte);
    const CodepointNode root = Root(lexicon, 0);
    // Each case needs its own cache. The root has the same id and lexicon index every time, so a
    // shared cache would return the first case's list without reading the new lexicon.
    ChildrenCache cache;
    testing_util::ScopedLogCapture capture;
    const ChildList* list = cache.Get(&root, 1);
    ASSERT_EQ(1, list->num_groups);
    EXPECT_EQ('a', list->groups[0].code_point);
    // 5 is the severity number under which LOG(WARNING) lines are counted.
    EXPECT_EQ(1, capture.Count(5, c.warning));
  }
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
