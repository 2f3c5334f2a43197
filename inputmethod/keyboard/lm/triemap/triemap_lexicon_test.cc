/*
 * Drives a lexicon through its public calls and pins down the term ids, node ids, entry counts and
 * saved bytes that callers can observe. Trees are checked by walking node ids from the root, so
 * the listing of children and the back-links are tested along with the words. Round trips save
 * into a byte vector, read the block in place and then run InitFromTrie, so the vector has to stay
 * alive as long as the lexicon made from it. Damaged input is built directly as a raw map, because
 * adding words cannot be relied on to produce it.
 */
#include "inputmethod/keyboard/lm/triemap/triemap_lexicon.h"

#include <algorithm>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/lm/triemap/error_codes.h"
#include "inputmethod/keyboard/lm/triemap/triemap_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace lm {
namespace triemap {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

constexpr int kError = 6;
// With the 2000 extra ids that are allowed, ids up to 15000 pass validation; the out-of-range case
// below uses 15001.
constexpr int32_t kVocabulary = 13000;

std::vector<uint8_t> SaveLexicon(TrieMapLexicon* lexicon, bool compact) {
  return SavedBytes([&](AtomicFileWriter* w) { return lexicon->Save(w, compact); });
}

// Reads a saved block back and initialises it; the bytes must outlive it.
std::unique_ptr<TrieMapLexicon> Reload(std::vector<uint8_t>* bytes, int32_t vocabulary) {
  size_t position = 0;
  std::unique_ptr<TrieMapLexicon> lexicon = TrieMapLexicon::Read(bytes->data(), bytes->size(),
                                                                 &position);
  // A null result stands for either a refused block or a failed InitFromTrie; a test that must
  // tell them apart calls Read itself.
  if (lexicon == nullptr) return nullptr;
  // The saved block is the whole buffer, so Read has to leave the position exactly at its end.
  EXPECT_EQ(bytes->size(), position);
  if (!lexicon->InitFromTrie(vocabulary)) return nullptr;
  return lexicon;
}

// A saved block of a map built by hand.
std::vector<uint8_t> SaveMap(const TrieMap& map) {
  // Bypasses the lexicon, so the map's content is written as it stands, however inconsistent its
  // levels are.
  return SavedBytes([&](AtomicFileWriter* w) { return map.Save(w); });
}

// n counts pieces, not bytes: 100 times "é" is 100 code points but 200 bytes.
std::string Repeat(const std::string& piece, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += piece;
  return text;
}

// Words below a node, found by walking GetChildren (and so the back-links
// that GetNodeString follows).
std::vector<std::string> AllWords(const TrieMapLexicon& lexicon) {
  std::vector<std::string> words;
  std::vector<uint64_t> pending = {lexicon.GetRootNodeId()};
  while (!pending.empty()) {
    const uint64_t node = pending.back();
    pending.pop_back();
    // The value 2 marks a node that only leads to longer words, so it is walked through but not
    // listed.
    if (node != lexicon.GetRootNodeId() && lexicon.GetNodeTermId(node) != 2) {
      words.push_back(lexicon.GetNodeString(node));
    }
    // Relies on GetChildren appending: the siblings still waiting in the same vector would be lost
    // if it were cleared.
    lexicon.GetChildren(node, &pending);
  }
  // The stack yields nodes in no useful order. Sorting compares bytes, so words starting with a
  // non-ASCII letter come after the ASCII ones: "über" starts with 0xC3 and follows "z".
  std::sort(words.begin(), words.end());
  return words;
}

TEST(TrieMapLexiconTest, WordsGetStableIdsAndPrefixesBecomeWords) {
  TrieMapLexicon lexicon;
  EXPECT_EQ(3, lexicon.GetMaxTermId());
  EXPECT_EQ(4, lexicon.AddWord("hello"));
  // Adding a known word returns its id and uses up no new one, which is why "hell" gets 5 below.
  EXPECT_EQ(4, lexicon.AddWord("hello"));
  EXPECT_EQ(2, lexicon.GetTermId("hell"));  // only a path node so far
  EXPECT_EQ(5, lexicon.AddWord("hell"));
  EXPECT_EQ(6, lexicon.AddWord("日本語"));
  EXPECT_EQ(4, lexicon.GetTermId("hello"));
  EXPECT_EQ(5, lexicon.GetTermId("hell"));
  EXPECT_EQ(6, lexicon.GetTermId("日本語"));
  EXPECT_EQ("日本語", lexicon.GetWord(6));
  EXPECT_EQ("<UNK>", lexicon.GetWord(7));
  EXPECT_EQ(3, lexicon.GetWordCount());
  EXPECT_EQ(6, lexicon.GetMaxTermId());
  EXPECT_THAT(AllWords(lexicon), ElementsAre("hell", "hello", "日本語"));
}

TEST(TrieMapLexiconTest, ReservedAndInvalidWords) {
  TrieMapLexicon lexicon;
  EXPECT_EQ(0, lexicon.AddWord("<S>"));
  EXPECT_EQ(1, lexicon.AddWord("</S>"));
  EXPECT_EQ(2, lexicon.AddWord("<UNK>"));
  EXPECT_EQ(3, lexicon.AddWord("<NONE>"));
  // Refused text yields 2, the id of "<UNK>", so callers cannot tell it from the reserved word by
  // the result.
  EXPECT_EQ(2, lexicon.AddWord(""));
  EXPECT_EQ(2, lexicon.AddWord("ab\xC3"));  // cut UTF-8
  EXPECT_EQ(2, lexicon.AddWord("\xFF"));
  EXPECT_EQ(0, lexicon.GetWordCount());
  // Nothing was put in the trie, not even the readable "ab" in front of the cut character.
  EXPECT_EQ(0, lexicon.entry_count());
  // "<NONE>" is not reserved for lookups: it is an ordinary, unknown word.
  EXPECT_EQ(2, lexicon.GetTermId("<NONE>"));
  EXPECT_EQ(0, lexicon.GetTermId("<S>"));
  EXPECT_EQ(1, lexicon.GetTermId("</S>"));
  EXPECT_EQ("<S>", lexicon.GetWord(0));
  EXPECT_EQ("</S>", lexicon.GetWord(1));
  EXPECT_EQ("<UNK>", lexicon.GetWord(2));
}

TEST(TrieMapLexiconTest, WordLengthLimit) {
  ErrorCodeCapture errors;
  TrieMapLexicon lexicon;
  // The limit counts code points, so this word passes although it takes 200 bytes.
  const std::string longest = Repeat("é", 100);
  EXPECT_EQ(4, lexicon.AddWord(longest));
  EXPECT_EQ(longest, lexicon.GetWord(4));
  EXPECT_EQ(2, lexicon.AddWord(Repeat("é", 101)));
  EXPECT_THAT(errors.codes(), ElementsAre(kErrorWordTooLong));
  // The refused word shares its first 100 code points with the accepted one and must leave that
  // path unchanged.
  EXPECT_THAT(AllWords(lexicon), ElementsAre(longest));
}

TEST(TrieMapLexiconTest, RemovedIdsAreReusedLastFirst) {
  TrieMapLexicon lexicon;
  for (const char* word : {"a", "b", "c", "d", "e", "f"}) lexicon.AddWord(word);  // 4..9
  EXPECT_EQ(7, lexicon.RemoveWord("d"));
  EXPECT_EQ(9, lexicon.RemoveWord("f"));
  // A second removal must not free the id again: with 9 on the free list twice, "y" would get 9 as
  // well as "x".
  EXPECT_EQ(2, lexicon.RemoveWord("f"));
  EXPECT_EQ(9, lexicon.AddWord("x"));
  EXPECT_EQ(7, lexicon.AddWord("y"));
  // Both freed ids are used up by now, so numbering goes on after the largest id, 9.
  EXPECT_EQ(10, lexicon.AddWord("z"));
}

TEST(TrieMapLexiconTest, RemovingPrunesThePathUpToAnotherWordOrBranch) {
  TrieMapLexicon lexicon;
  lexicon.AddWord("ab");
  // Three entries: 'a' on the top level, then 'b' and the back-link on the level below. "abcde"
  // adds six more and "abxy" three, which makes twelve.
  const int64_t entries_with_ab = lexicon.entry_count();
  lexicon.AddWord("abcde");
  lexicon.AddWord("abxy");
  const int64_t entries_with_all = lexicon.entry_count();
  // Pruning stops at the level below "ab", because 'x' still branches off there.
  EXPECT_EQ(5, lexicon.RemoveWord("abcde"));
  EXPECT_THAT(AllWords(lexicon), ElementsAre("ab", "abxy"));
  EXPECT_EQ(6, lexicon.RemoveWord("abxy"));
  EXPECT_THAT(AllWords(lexicon), ElementsAre("ab"));
  EXPECT_LT(lexicon.entry_count(), entries_with_all);
  // "ab" is a word: it stays, with the emptied level below it.
  EXPECT_EQ(entries_with_ab + 1, lexicon.entry_count());
  // The node "ab" keeps no level below it that leads anywhere.
  std::vector<uint64_t> top;
  lexicon.GetChildren(lexicon.GetRootNodeId(), &top);
  ASSERT_EQ(1u, top.size());
  std::vector<uint64_t> below_a;
  lexicon.GetChildren(top[0], &below_a);
  ASSERT_EQ(1u, below_a.size());
  std::vector<uint64_t> below_ab;
  lexicon.GetChildren(below_a[0], &below_ab);
  // The back-link left on that level is an entry but not a child, so it must not be listed.
  EXPECT_TRUE(below_ab.empty());
  EXPECT_EQ(4, lexicon.RemoveWord("ab"));
  // Removing the last word also takes the emptied level and its back-link, so no entry stays
  // behind.
  EXPECT_EQ(0, lexicon.entry_count());
  EXPECT_FALSE(lexicon.IsCorrupted());
}

TEST(TrieMapLexiconTest, RemovingAPathNodeMarksTheLexiconCorrupted) {
  ErrorCodeCapture errors;
  TrieMapLexicon lexicon;
  lexicon.AddWord("abc");
  // The result is 2, as for an unknown word; the damage shows only in IsCorrupted and the error
  // code.
  EXPECT_EQ(2, lexicon.RemoveWord("ab"));
  EXPECT_TRUE(lexicon.IsCorrupted());
  EXPECT_THAT(errors.codes(), ElementsAre(kErrorRemovedNonWord));
}

TEST(TrieMapLexiconTest, NodesSpellTheirWords) {
  TrieMapLexicon lexicon;
  lexicon.AddWord("añb");
  const uint64_t root = lexicon.GetRootNodeId();
  // A node id holds the key in its high 32 bits and the level in its low 32. The root has key -1
  // on level 0, so it cannot be mistaken for a code point.
  EXPECT_EQ(0xFFFFFFFF00000000u, root);
  EXPECT_EQ("", lexicon.GetNodeString(root));
  EXPECT_EQ(2, lexicon.GetNodeTermId(root));
  std::vector<uint64_t> nodes;
  lexicon.GetChildren(root, &nodes);
  ASSERT_EQ(1u, nodes.size());
  EXPECT_EQ(uint64_t{'a'} << 32, nodes[0]);  // key 'a' on level 0
  std::vector<uint64_t> second;
  lexicon.GetChildren(nodes[0], &second);
  ASSERT_EQ(1u, second.size());
  // "ñ" is one key, U+00F1, although it takes two bytes in UTF-8.
  EXPECT_EQ(0xF1u, second[0] >> 32);
  EXPECT_EQ("añ", lexicon.GetNodeString(second[0]));
  EXPECT_EQ(2, lexicon.GetNodeTermId(second[0]));
  std::vector<uint64_t> third;
  lexicon.GetChildren(second[0], &third);
  ASSERT_EQ(1u, third.size());
  EXPECT_EQ(4, lexicon.GetNodeTermId(third[0]));
  EXPECT_EQ("añb", lexicon.GetNodeString(third[0]));
}

TEST(TrieMapLexiconTest, StaleNodeIdsAreHarmless) {
  TrieMapLexicon lexicon;
  lexicon.AddWord("abcdef");
  std::vector<uint64_t> path = {lexicon.GetRootNodeId()};
  for (int i = 0; i < 6; ++i) {
    std::vector<uint64_t> children;
    lexicon.GetChildren(path.back(), &children);
    ASSERT_EQ(1u, children.size());
    path.push_back(children[0]);
  }
  lexicon.RemoveWord("abcdef");
  // These words need new levels, which may take over the indexes that "abcdef" gave up.
  for (int i = 0; i < 50; ++i) lexicon.AddWord("w" + std::to_string(i * 7919));
  // The old ids name levels that no longer exist (or are reused): no
  // lookup may take them for damage.
  for (uint64_t node : path) {
    // The answers are not checked, since an old id may now name a valid node of another word. What
    // counts is that IsCorrupted stays false at the end.
    std::vector<uint64_t> children;
    lexicon.GetChildren(node, &children);
    lexicon.GetNodeString(node);
    lexicon.GetNodeTermId(node);
  }
  // Key 'a' on the unused level 0x12345, key 'a' on level -1, and key -1 on level -1.
  for (uint64_t bogus : {uint64_t{0x6100012345}, uint64_t{0x61FFFFFFFF}, ~uint64_t{0}}) {
    std::vector<uint64_t> children;
    lexicon.GetChildren(bogus, &children);
    EXPECT_TRUE(children.empty());
    EXPECT_EQ("", lexicon.GetNodeString(bogus));
    EXPECT_EQ(2, lexicon.GetNodeTermId(bogus));
  }
  EXPECT_FALSE(lexicon.IsCorrupted());
}

TEST(TrieMapLexiconTest, SavedLexiconReadsBackWithItsIdsAndGaps) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "plain");
    TrieMapLexicon lexicon;
    for (const char* word : {"the", "then", "they", "über", "x", "y", "z"}) lexicon.AddWord(word);
    lexicon.RemoveWord("then");  // 5
    lexicon.RemoveWord("y");     // 9
    std::vector<uint8_t> bytes = SaveLexicon(&lexicon, compact);
    // A compact save writes a rebuilt copy whose layout may differ from the map in memory, so the
    // two checksums are compared only for a plain save.
    if (!compact) {
      EXPECT_EQ(lexicon.ComputeChecksum(), lexicon.GetSavedChecksum());
    }
    std::unique_ptr<TrieMapLexicon> read = Reload(&bytes, kVocabulary);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(lexicon.GetWordTable(), read->GetWordTable());
    // "z" still holds 10, so the gaps at 5 and 9 do not lower the largest id.
    EXPECT_EQ(10, read->GetMaxTermId());
    EXPECT_EQ(lexicon.entry_count(), read->entry_count());
    EXPECT_EQ(lexicon.GetSavedChecksum(), read->ComputeChecksum());
    EXPECT_THAT(AllWords(*read), ElementsAre("the", "they", "x", "z", "über"));
    // Gaps are reused highest first, then the id after the largest.
    EXPECT_EQ(9, read->AddWord("new1"));
    EXPECT_EQ(5, read->AddWord("new2"));
    EXPECT_EQ(11, read->AddWord("new3"));
    // Removal walks the back-links of the read (or compacted) trie.
    EXPECT_EQ(6, read->RemoveWord("they"));
    EXPECT_EQ(4, read->GetTermId("the"));
    EXPECT_FALSE(read->IsCorrupted());
  }
}

TEST(TrieMapLexiconTest, ReadRefusesABlockThatDoesNotFit) {
  testing_util::ScopedLogCapture log;
  std::vector<uint8_t> bytes = {0x00, 0x00, 0x00, 0x90, 0x00};
  size_t position = 0;
  EXPECT_EQ(nullptr, TrieMapLexicon::Read(bytes.data(), bytes.size(), &position));
  // A length that would wrap a 32-bit sum.
  bytes = {0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00};
  // Adding the 4 length bytes to 0xFFFFFFFE gives 2 in 32 bits, which would seem to fit in this
  // buffer of 6.
  EXPECT_EQ(nullptr, TrieMapLexicon::Read(bytes.data(), bytes.size(), &position));
  bytes = {0x00, 0x00};
  // Too short even for the length itself.
  EXPECT_EQ(nullptr, TrieMapLexicon::Read(bytes.data(), bytes.size(), &position));
  EXPECT_EQ(3, log.Count(kError, "Cannot read TrieMapLexicon, buffer too small."));
}

// Damaged lexicons, each made as a raw map.
TEST(TrieMapLexiconTest, ValidationFailures) {
  struct Case {
    const char* name;
    void (*build)(TrieMap* map);
    int32_t code;        // 0: none expected
    const char* log;     // nullptr: none expected
  };
  // Each build function damages one thing and keeps the rest plausible, so that the check it names
  // is the one that fails.
  const Case cases[] = {
      {"value above the vocabulary", [](TrieMap* map) { map->Put('a', 15001, 0); },
       kErrorLexiconValueOutOfRange, nullptr},
      {"negative key", [](TrieMap* map) { map->Put(-7, 4, 0); }, 0, nullptr},
      {"wrong back-link",
       [](TrieMap* map) {
         map->Put('a', 2, 0);
         const int32_t level = map->GetNextLevelBitmapEntryIndex('a', 0);
         map->Put('b', 4, level);
         // The level hangs below 'a', but its back-link names 'x' on level 0.
         map->Put(-2, (uint64_t{'x'} << 32) | 0, level);
       },
       0, "Invalid parent link"},
      {"missing back-link",
       [](TrieMap* map) {
         map->Put('a', 2, 0);
         map->Put('b', 4, map->GetNextLevelBitmapEntryIndex('a', 0));
       },
       0, "Invalid parent link"},
      {"too deep",
       [](TrieMap* map) {
         int32_t level = 0;
         int32_t parent = -1;
         int32_t parent_key = 0;
         // Puts 'a' on 101 nested levels, one code point more than the longest word. The
         // back-links are right, so depth is the only fault.
         for (int depth = 0; depth < 101; ++depth) {
           // The top level has no back-link, so the initial parent of -1 is never written.
           if (level != 0) map->Put(-2, (uint64_t(parent_key) << 32) | uint32_t(parent), level);
           map->Put('a', depth == 100 ? 4 : 2, level);
           parent = level;
           parent_key = 'a';
           // The last pass asks for no further level, since nothing would be put on it.
           if (depth < 100) level = map->GetNextLevelBitmapEntryIndex('a', level);
         }
       },
       kErrorLexiconTooDeep, "Exceeded max depth."},
      {"two words with one id",
       [](TrieMap* map) {
         // Either entry would be valid alone; the clash shows only when both ids are seen
         // together.
         map->Put('a', 4, 0);
         map->Put('b', 4, 0);
       },
       kErrorWordTableValueOutOfRange, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrieMap map;
    c.build(&map);
    std::vector<uint8_t> bytes = SaveMap(map);
    ErrorCodeCapture errors;
    testing_util::ScopedLogCapture log;
    size_t position = 0;
    std::unique_ptr<TrieMapLexicon> lexicon =
        TrieMapLexicon::Read(bytes.data(), bytes.size(), &position);
    // The block itself is well formed, so Read accepts it; the damage has to be found by
    // InitFromTrie.
    ASSERT_NE(nullptr, lexicon);
    EXPECT_FALSE(lexicon->InitFromTrie(kVocabulary));
    EXPECT_TRUE(lexicon->IsCorrupted());
    // A code of 0 skips this check rather than asserting that no code was reported.
    if (c.code != 0) {
      EXPECT_TRUE(errors.Has(c.code));
    }
    if (c.log != nullptr) {
      EXPECT_EQ(1, log.Count(kError, c.log));
    }
  }
}

TEST(TrieMapLexiconTest, VocabularyBoundOfValidation) {
  TrieMapLexicon lexicon;
  for (int i = 0; i < 10; ++i) lexicon.AddWord("w" + std::to_string(i));  // ids 4..13
  std::vector<uint8_t> bytes = SaveLexicon(&lexicon, false);
  // Ids up to the vocabulary + 2000 pass.
  EXPECT_NE(nullptr, Reload(&bytes, 13 - 2000));
  EXPECT_EQ(nullptr, Reload(&bytes, 12 - 2000));
}

TEST(TrieMapLexiconTest, AReadLexiconGrowsBeyondItsMapLimit) {
  // A map read back may grow by 1 MiB only; the lexicon moves to a new map
  // before it runs out, instead of failing (which would reset the model).
  TrieMapLexicon lexicon;
  lexicon.AddWord("seed");
  std::vector<uint8_t> bytes = SaveLexicon(&lexicon, false);
  std::unique_ptr<TrieMapLexicon> read = Reload(&bytes, 100000);
  ASSERT_NE(nullptr, read);
  std::vector<std::string> words;
  for (int i = 0; i < 30000; ++i) {
    // The product is taken in 64 bits because it passes the 32-bit range: 29999 * 104729 is about
    // 3.1 billion.
    words.push_back("word" + std::to_string(int64_t{i} * 104729));
    // "seed" holds 4, so word i gets 5 + i. The ids must run on without a break when the trie
    // moves to a new map.
    ASSERT_EQ(5 + i, read->AddWord(words.back())) << i;
  }
  EXPECT_FALSE(read->IsCorrupted());
  EXPECT_GT(read->map().buffer().base_size() + read->map().buffer().used_additional_size(),
            int64_t{TrieMap::kLoadedMapMaxAdditionalSize});
  EXPECT_EQ(4, read->GetTermId("seed"));
  for (int i = 0; i < 30000; i += 997) EXPECT_EQ(5 + i, read->GetTermId(words[i]));
  // Checks the rebuilt trie as a whole, including that the back-links name the levels of the new
  // map.
  EXPECT_TRUE(read->Validate(100000));
}

}  // namespace
}  // namespace triemap
}  // namespace lm
}  // namespace keyboard
