/*
 * Pins down the behaviour that the search's bookkeeping relies on: how a token key hashes, the
 * order in which the pool hands out tokens, lookup and removal in the recombination table, and
 * word lists stored as parent links. The table test ties these together: tokens come from a pool,
 * are inserted under their keys and are later found through the key kept in their slot.
 */
#include "inputmethod/keyboard/decoder/internal/token.h"

#include <set>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/word_histories.h"

namespace keyboard {
namespace decoder {
namespace {

TEST(TokenKeyTest, HashMatchesTheFormula) {
  // ror((h + 0x58B0F503) * 0x5BD1E995, 11), then the node id, then the
  // signed lexicon position.
  auto ror = [](uint32_t x) { return (x >> 11) | (x << 21); };
  TokenKey key;
  key.lexicon_index = -3;
  key.node_id = 0x1234567890LL;
  key.history_id = 7;
  key.key = 5;
  uint32_t h = ror((7u + 0x58B0F503u) * 0x5BD1E995u);
  // Only the low 32 bits of the node id enter the hash: 0x1234567890 contributes 0x34567890.
  h = ror((0x34567890u + h) * 0x5BD1E995u);
  // The lexicon position is added in unsigned arithmetic, so -3 wraps round and equals subtracting
  // 3.
  EXPECT_EQ(h - 3u, HashTokenKey(key));
  // The key member is not hashed, only compared.
  TokenKey other = key;
  other.key = 6;
  EXPECT_EQ(HashTokenKey(key), HashTokenKey(other));
  EXPECT_NE(key, other);
}

TEST(TokenPoolTest, LastInFirstOutAndResetInPoolOrder) {
  TokenPool pool(3);
  Token* a = pool.Acquire();
  Token* b = pool.Acquire();
  Token* c = pool.Acquire();
  EXPECT_EQ(nullptr, pool.Acquire());
  // After a reset the last token of the pool comes first.
  EXPECT_EQ(b + 1, a);
  EXPECT_EQ(c + 1, b);
  pool.Release(a);
  pool.Release(c);
  // Released tokens are stacked: c went back last and so comes out first, then a.
  EXPECT_EQ(c, pool.Acquire());
  EXPECT_EQ(a, pool.Acquire());
  // All three tokens are handed out here, and b was never released; Reset reclaims them regardless
  // and restores the initial order, so a is first again.
  pool.Reset();
  EXPECT_EQ(3, pool.num_free());
  EXPECT_EQ(a, pool.Acquire());
}

TEST(TokenPoolTest, NegativeSizeIsEmpty) {
  TokenPool pool(-5);
  EXPECT_EQ(0, pool.size());
  EXPECT_EQ(nullptr, pool.Acquire());
}

TEST(RecombinationTableTest, InsertFindRemoveUnderCollisions) {
  constexpr int kTokens = 200;
  TokenPool pool(kTokens);
  RecombinationTable table(kTokens);
  std::vector<Token*> tokens;
  for (int i = 0; i < kTokens; ++i) {
    TokenKey key;
    // Equal node ids and histories collide in the hash but for the lexicon.
    key.node_id = i % 7;
    // The pair (i % 7, i / 7) differs for each i, so no key repeats and the Find before each
    // Insert must miss.
    key.history_id = i / 7;
    key.lexicon_index = 1;
    key.key = static_cast<int16_t>(i % 3);
    Token* t = pool.Acquire();
    ASSERT_EQ(nullptr, table.Find(key));
    table.Insert(key, t);
    tokens.push_back(t);
  }
  EXPECT_EQ(kTokens, table.size());
  // Remove every third token; the others stay reachable.
  for (int i = 0; i < kTokens; i += 3) table.Remove(tokens[i]);
  for (int i = 0; i < kTokens; ++i) {
    // Removal leaves the key in the token's slot, so it can still be looked up; a table index of
    // -1 marks a token that is in no table.
    const Token* found = table.Find(tokens[i]->slot.key);
    if (i % 3 == 0) {
      EXPECT_EQ(-1, tokens[i]->slot.table_index);
    } else {
      EXPECT_EQ(tokens[i], found);
    }
  }
  std::set<Token*> listed;
  // Positions 0 to size() - 1 must stay dense after removals; a token listed twice would make the
  // set smaller than the table.
  for (int i = 0; i < table.size(); ++i) listed.insert(table.at(i));
  EXPECT_EQ(static_cast<size_t>(table.size()), listed.size());
  table.Clear();
  EXPECT_EQ(0, table.size());
  EXPECT_EQ(nullptr, table.Find(tokens[1]->slot.key));
}

TEST(TokenTest, AssignStateKeepsBookkeeping) {
  Token a;
  a.slot.table_index = 4;
  Token b;
  b.score_a = -2.0f;
  b.score_b = -kInfinity;
  b.lm_score = -1.0f;
  b.slot.table_index = 9;
  a.AssignState(b);
  // The table index describes where a itself is stored, so copying b's state must not overwrite
  // it. The total is -2 + -1 = -3: a score_b of minus infinity adds nothing.
  EXPECT_EQ(4, a.slot.table_index);
  EXPECT_FLOAT_EQ(-3.0f, a.Total());
}

TEST(WordHistoriesTest, EqualListsShareAnId) {
  WordHistories histories;
  const int32_t the = histories.Add(WordHistories::kEmpty, "the", -1.0f);
  const int32_t the_cat = histories.Add(the, "cat", -2.0f);
  EXPECT_EQ(1, the);
  EXPECT_EQ(2, the_cat);
  float score = 0;
  EXPECT_EQ(the_cat, histories.Find(the, "cat", &score));
  EXPECT_FLOAT_EQ(-2.0f, score);
  // The parent is part of an entry's identity: "cat" was added after "the", so it is not found as
  // a first word.
  EXPECT_EQ(WordHistories::kEmpty, histories.Find(WordHistories::kEmpty, "cat", &score));
  std::vector<std::string_view> words;
  histories.AppendWords(the_cat, &words);
  ASSERT_EQ(2u, words.size());
  EXPECT_EQ("the", words[0]);
  EXPECT_EQ("cat", words[1]);
  std::string text;
  histories.AppendText(the_cat, &text);
  EXPECT_EQ("the cat", text);
  // Many lists: the index grows and every list stays findable.
  int32_t parent = the_cat;
  // Each new list becomes the parent of the next, giving one chain of 1002 words, which takes the
  // index from 256 slots to 2048.
  for (int i = 0; i < 1000; ++i) parent = histories.Add(parent, std::to_string(i), 0.0f);
  EXPECT_NE(WordHistories::kEmpty, histories.Find(the_cat, "0", &score));
  histories.Clear();
  EXPECT_EQ(0, histories.size());
  EXPECT_EQ(WordHistories::kEmpty, histories.Find(WordHistories::kEmpty, "the", &score));
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
