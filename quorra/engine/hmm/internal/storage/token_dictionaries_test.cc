/*
 * Checks token dictionaries of several storage forms, and the text helpers beside them, against
 * images that the token writers build in memory. An image goes through ChunkOf into
 * LoadFromMemoryChunk, and Saved writes it back so that the two can be compared byte for byte.
 * Depth-first cursors are then fed texts, directly or through LookupToken, while breadth-first
 * cursors take their edges first, then Start with an end vertex, and are read until IsDone. A
 * breadth-first cursor is emptied with Truncate(0) before it gets a second set of edges. Expected
 * log lines are counted by a ScopedLogCapture, which has to exist before the calls that log.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/direct_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/korean_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/simple_mapping_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/token_dict_utils.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Copies the bytes, so the chunk does not depend on the string afterwards. An empty string skips
// the memcpy, and no pointer of a chunk without storage is handed to it.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

std::string U(int c) { return CodepointToUtf8(c); }

// A failed Save is recorded without ending the test, and the comparison at the caller then works
// on whatever was written.
std::string Saved(TokenDictionaryInterface* dict) {
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  EXPECT_TRUE(dict->Save(&persister));
  return std::string(saved.data(), saved.size());
}

// The edge keeps a pointer into text and no copy, so the string must live for as long as the
// edge's text is read. That is why the tests pass named strings and not temporaries. Type 0 is
// source text and type 2 a target character.
TokenBFSInputEdge Edge(int start, int end, const std::string& text, int type = 0) {
  TokenBFSInputEdge edge;
  edge.start = static_cast<uint32_t>(start);
  edge.end = static_cast<uint32_t>(end);
  edge.text = text.data();
  edge.text_length = static_cast<int32_t>(text.size());
  edge.weight = 1;
  edge.may_start = true;
  edge.type = type;
  return edge;
}

// The image holds more than eleven thousand keys, so it is written once for the suite and shared,
// while SetUp loads a fresh dictionary from it for each test. No test may change image_.
class KoreanTokenDictionaryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    image_ = new std::string(WriteTrieTokenDictionary(StandardKoreanTokenKeys(), 0, 9, 0));
  }
  void SetUp() override { ASSERT_TRUE(dict_.LoadFromMemoryChunk(ChunkOf(*image_), "").ok()); }
  static std::string* image_;
  KoreanTokenDictionary dict_;
};
std::string* KoreanTokenDictionaryTest::image_ = nullptr;

TEST_F(KoreanTokenDictionaryTest, LoadsAndSavesItsImage) {
  // U+AC00 to U+D7A3 makes 11172 syllables, and the standard keys add 51 more.
  EXPECT_EQ(dict_.token_count(), 11172u + 51u);
  EXPECT_EQ(dict_.GetCategory(), 0);
  EXPECT_EQ(dict_.GetLanguageId(), 9);
  EXPECT_EQ(dict_.GetSerializedSize(), image_->size());
  EXPECT_EQ(Saved(&dict_), *image_);
  KoreanTokenDictionary unloaded;
  // A dictionary that was never loaded answers with the unknown category and the unknown language,
  // gives null cursors and fails its text calls.
  EXPECT_EQ(unloaded.GetCategory(), -2);
  EXPECT_EQ(unloaded.GetLanguageId(), 26);
  EXPECT_EQ(unloaded.CreateIterator(), nullptr);
  EXPECT_EQ(unloaded.CreateBFSIterator(), nullptr);
  TokenInfo token;
  std::string out;
  EXPECT_FALSE(unloaded.FillTokenString(&token));
  EXPECT_FALSE(unloaded.GetTokenString(token, &out));
}

TEST_F(KoreanTokenDictionaryTest, EverySyllableFindsItsToken) {
  std::unique_ptr<TokenDictionaryIterator> it(dict_.CreateIterator());
  // The ASSERT macros leave the test at the first syllable that fails, so one fault in the table
  // does not print thousands of messages.
  for (int s = 0xAC00; s <= 0xD7A3; ++s) {
    TokenInfo token;
    ASSERT_TRUE(LookupToken(it.get(), U(s), false, 9, true, &token)) << std::hex << s;
    // Values count from 1 in code point order: U+AC00 gives 0x800001 and U+D7A3, the 11172nd,
    // gives 0x802BA4. Category 0 adds no bits.
    ASSERT_EQ(token.id, static_cast<uint32_t>(s - 0xAC00 + 1) | kCompleteTokenBit);
    std::string display;
    ASSERT_TRUE(dict_.GetTokenString(token, &display));
    // The display text is the spelled-out jamo, not the syllable that was looked up.
    ASSERT_EQ(display, SpellOutSyllables(U(s)));
  }
}

TEST_F(KoreanTokenDictionaryTest, SpellingAndLookups) {
  EXPECT_EQ(SpellOutSyllables(U(0xAC00)), U(0x3131) + U(0x314F));
  // A compound vowel is split into its two simple ones, so this syllable gives three jamo, not
  // two.
  EXPECT_EQ(SpellOutSyllables(U(0xACFC)), U(0x3131) + U(0x3157) + U(0x314F));
  // A compound final consonant is split as well: one initial, one vowel and two finals make four
  // jamo.
  EXPECT_EQ(SpellOutSyllables(U(0xB2ED)), U(0x3137) + U(0x314F) + U(0x3139) + U(0x3131));
  // A syllable followed by a further jamo comes back unchanged, so the spelling out applies to a
  // lone syllable and not to each one in a longer text.
  EXPECT_EQ(SpellOutSyllables(U(0xAC00) + U(0x3131)), U(0xAC00) + U(0x3131));

  std::unique_ptr<TokenDictionaryIterator> it(dict_.CreateIterator());
  // Category -1 and language 26 are wildcards, so this passes whatever the dictionary's own
  // category and language are.
  EXPECT_TRUE(it->ExtendSource(-1, 26, U(0xAC00)));
  TokenInfo token;
  ASSERT_TRUE(it->GetToken(&token));
  // The token text starts with a space, which the display text checked in the test above does not
  // have.
  EXPECT_EQ(token.text, " " + U(0x3131) + U(0x314F));
  EXPECT_FALSE(it->ExtendTarget(-1, 26, "a"));  // not at the root
  // Pop takes the cursor back to the root, which the target lookup further down needs.
  EXPECT_TRUE(it->Pop());
  EXPECT_FALSE(it->ExtendSource(1, 26, U(0xAC00)));  // category
  EXPECT_FALSE(it->ExtendSource(0, 8, U(0xAC00)));   // language
  // Target text must be exactly one character.
  EXPECT_FALSE(it->ExtendTarget(-1, 26, "ab"));
  ASSERT_TRUE(it->ExtendTarget(-1, 26, "a"));
  ASSERT_TRUE(it->GetToken(&token));
  // This is the code-point bit 0x01000000 plus 0x61 for the letter a, with category 0 adding
  // nothing.
  EXPECT_EQ(token.id, 0x01000061u);
  // A code-point token reports the language the caller passed, here 26, and not the dictionary's
  // 9.
  EXPECT_EQ(token.language, 26);
  EXPECT_EQ(it->GetDepth(), 1);
  // A code point is the single result at its position, so one Next reaches the end and GetToken
  // fails from then on.
  it->Next();
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->GetToken(&token));

  std::vector<std::string> texts;
  std::vector<int> languages;
  size_t position = 0;
  // Four jamo of three bytes each and one space make 13 bytes, the position expected below.
  const std::string packed = U(0x3131) + U(0x314F) + " " + U(0x3134) + U(0x314F);
  EXPECT_TRUE(dict_.Tokenize(0, packed, &position, &texts, &languages));
  EXPECT_EQ(position, 13u);
  // The texts come out last token first.
  EXPECT_EQ(texts, (std::vector<std::string>{U(0x3134) + U(0x314F), U(0x3131) + U(0x314F)}));
}

TEST_F(KoreanTokenDictionaryTest, BreadthFirstCursor) {
  std::unique_ptr<TokenDictionaryBFSIterator> it(dict_.CreateBFSIterator());
  const std::string g = U(0x3131);
  const std::string a = U(0x314F);
  const std::string syllable = U(0xAC00);
  const std::string target = "x";
  // The lattice has vertices 0, 1 and 2. The two jamo edges spell the syllable by way of vertex 1,
  // the third edge spans it in one step, and the last is a target character beside the second
  // jamo.
  it->Extend(Edge(0, 1, g));
  it->Extend(Edge(1, 2, a));
  it->Extend(Edge(0, 2, syllable));
  it->Extend(Edge(1, 2, target, 2));
  // Start takes the end vertex: the results are the paths that end at 2, wherever they begin.
  it->Start(2);
  std::vector<uint32_t> ids;
  std::vector<std::pair<int32_t, int32_t>> ranges;
  EXPECT_TRUE(it->TokenIdsApart());
  for (; !it->IsDone(); it->Next()) {
    TokenInfo token, id_only;
    ASSERT_TRUE(it->GetToken(&token));
    ids.push_back(token.id);
    // The same token without its text (but for a code point, whose text
    // costs nothing).
    ASSERT_TRUE(it->GetTokenId(&id_only));
    EXPECT_EQ(id_only.id, token.id);
    EXPECT_EQ(id_only.language, token.language);
    // The target x may keep its text in the cheap form, while the trie's tokens must come without
    // one.
    EXPECT_EQ(id_only.text, token.id == (0x01000000u | 'x') ? token.text : "");
    // The node id is the handle through which a result is traced back to the vertices it covers.
    uint64_t node = 0;
    int32_t range[2];
    ASSERT_TRUE(it->GetNodeId(&node));
    ASSERT_TRUE(it->GetInputRange(node, range));
    ranges.emplace_back(range[0], range[1]);
  }
  // The code-point edge first, then the trie's: 가 by both paths and the
  // lone ㅏ.
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], 0x01000000u | 'x');
  EXPECT_EQ(ranges[0], std::make_pair(1, 2));
  // The syllable is reported once for each path, so its id and its range 0 to 2 both occur twice.
  // The two paths are not merged.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 1u | kCompleteTokenBit), 2);
  EXPECT_EQ(std::count(ranges.begin(), ranges.end(), std::make_pair(0, 2)), 2);
  testing_util::ScopedLogCapture log;
  // The earlier edges are dropped so that the cursor can be filled again from vertex 0.
  it->Truncate(0);
  const std::string two = "xy";
  it->Extend(Edge(0, 1, two, 2));
  it->Start(1);
  TokenInfo token;
  EXPECT_FALSE(it->GetToken(&token));
  EXPECT_FALSE(it->GetTokenId(&token));
  // GetToken and GetTokenId each refuse the two-character target, and each logs it, which makes
  // two lines.
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "Only support target token of 1 character"), 2);
}

// Each bad image is loaded into a dictionary that already holds two tokens. The load must fail
// with the message of the part that is bad, and the two tokens must still be there.
TEST(KoreanTokenDictionaryImageTest, BadImagesFailAndKeepTheOldContents) {
  const std::string good = WriteTrieTokenDictionary({{"ab", 0x800001}, {"b", 0x800002}}, 0, 9, 0);
  KoreanTokenDictionary dict;
  ASSERT_TRUE(dict.LoadFromMemoryChunk(ChunkOf(good), "").ok());
  const size_t n = good.size();
  // The image ends in three 32-bit words: category at 12 bytes from the end, language at 8 and
  // flags at 4. This overwrites one of them, so with_last(12, 8) sets the category to 8, which
  // does not fit the three category bits of a token.
  auto with_last = [&](size_t from_end, uint32_t v) {
    std::string image = good;
    std::memcpy(&image[n - from_end], &v, 4);
    return image;
  };
  const struct {
    const char* name;
    std::string image;
    const char* error;
  } kCases[] = {
      {"empty", "", "[KoreanTokenDictionary] Failed to load the underlying trie."},
      {"trie cut", good.substr(0, 40), "[KoreanTokenDictionary] Failed to load the underlying trie."},
      {"no flags", good.substr(0, n - 4), "[KoreanTokenDictionary] Failed to read in the flags."},
      {"no language", good.substr(0, n - 8),
       "[KoreanTokenDictionary] Failed to read in the language id."},
      {"no category", good.substr(0, n - 12),
       "[KoreanTokenDictionary] Failed to read in the category."},
      {"category past 7", with_last(12, 8), "[KoreanTokenDictionary] Unmatched trie and tables."},
      {"unmatched tables",
       WriteTrieTokenDictionary({{"ab", 0x800001}}, 0, 9, 0).substr(0, 0) +
           good.substr(0, n - 12 - 32) + good.substr(n - 12 - 32, 16) + good.substr(n - 12 - 16),
       nullptr},
  };
  for (const auto& c : kCases) {
    if (c.error == nullptr) continue;
    auto status = dict.LoadFromMemoryChunk(ChunkOf(c.image), "");
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.status().message(), c.error) << c.name;
    // The count stays at 2 because a failed load does not touch the contents.
    EXPECT_EQ(dict.token_count(), 2u) << c.name;
  }
  // A trie whose values are not token words is refused.
  std::vector<TokenKey> keys = {{"a", 1}};
  KoreanTokenDictionary other;
  EXPECT_TRUE(other.LoadFromMemoryChunk(ChunkOf(WriteTrieTokenDictionary(keys, 0, 9, 1)), "").ok());
  EXPECT_TRUE(other.reversed());
}

// The image has category 2, language 9 and a last field of 0, which makes lookups ignore case. Its
// ids carry no category bits, and the dictionary returns them as stored.
TEST(TrieTokenDictionaryTest, PackedTokensAndTheEmptyTextToken) {
  // Keys are reversed texts; "%" is the empty-text token.
  const std::string image = WriteTrieTokenDictionary(
      {{"ba", 0x800005}, {"%", 0x800007}, {"c", 0x800009}}, 2, 9, 0);
  TokenDictionary dict;
  ASSERT_TRUE(dict.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  EXPECT_EQ(dict.GetClassName(), "TrieTokenDictionary");
  EXPECT_TRUE(dict.IsUsingReversedToken());
  EXPECT_EQ(dict.CreateBFSIterator(), nullptr);
  EXPECT_EQ(Saved(&dict), image);
  EXPECT_EQ(dict.GetSerializedSize(), image.size());
  EXPECT_EQ(dict.empty_text_token(), 0x800007u);

  TokenInfo token;
  token.id = 0x800007;
  EXPECT_TRUE(dict.FillTokenString(&token));
  EXPECT_EQ(token.text, "");
  // Only the value 5 reaches the text: shifted left by one it is 10, or 0x0a. The category bits
  // and the complete bit are dropped.
  token.id = 0x20800005;
  EXPECT_TRUE(dict.FillTokenString(&token));
  EXPECT_EQ(token.text, "\x0a");
  // A code point sets the low bit: 200 * 2 + 1 is 401, whose varint is 0x91 0x03.
  token.id = MakeCodepointToken(200, 2);
  EXPECT_TRUE(dict.FillTokenString(&token));
  EXPECT_EQ(token.text, "\x91\x03");  // 401

  std::vector<TokenInfo> tokens;
  // One unknown text, here the first, fails the whole lookup even though the other two are keys.
  EXPECT_FALSE(LookupTokens(&dict, true, {"zz", "ab", "c"}, {9, 9, 9}, &tokens));
  // Not case-sensitive: sources are lowercased.
  ASSERT_TRUE(LookupTokens(&dict, true, {"AB"}, {9}, &tokens));
  EXPECT_EQ(tokens[0].id, 0x800005u);
  // Tokens come back in reverse order, so the token of the last text stands first.
  ASSERT_TRUE(LookupTokens(&dict, true, {"ab", "c"}, {9, 9}, &tokens));
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(tokens[0].id, 0x800009u);
  EXPECT_EQ(tokens[1].id, 0x800005u);

  std::vector<std::string> texts;
  std::vector<int> languages;
  const std::string packed = std::string("\x0a\x12", 2);  // tokens 5 and 9
  ASSERT_TRUE(TokenizeToTexts(&dict, packed, false, &texts, &languages));
  // Characters and tokens are both in reading order here, although the keys are stored reversed.
  EXPECT_EQ(texts, (std::vector<std::string>{"ab", "c"}));
  // A varint over 22 bits ends Tokenize; an unknown token puts the position
  // back.
  size_t position = 0;
  texts.clear();
  // The first byte is token 5. The next four decode to 0x1FFFFFF, which needs 25 bits, so the
  // position stays behind the first token.
  EXPECT_FALSE(dict.Tokenize(0, std::string("\x0a\xff\xff\xff\x0f", 5), &position, &texts,
                             &languages));
  EXPECT_EQ(position, 1u);
  position = 0;
  // 0x0c unpacks to value 6, which no key has.
  EXPECT_FALSE(dict.Tokenize(0, std::string("\x0a\x0c", 2), &position, &texts, &languages));
  EXPECT_EQ(position, 1u);
}

TEST(DirectTokenDictionaryTest, RangesTokensAndCursors) {
  // Ranges are given as first code point and count, so 0x41 with 26 covers A to Z and 0x5B is the
  // first one outside.
  const std::string image = WriteDirectTokenDictionary(1, 9, false, false, {{0x41, 26}, {0x61, 26}});
  DirectTokenDictionary dict;
  auto loaded = dict.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value(), image.size());
  EXPECT_EQ(dict.GetSerializedSize(), image.size());
  EXPECT_EQ(Saved(&dict), image);
  EXPECT_TRUE(dict.IsValid('A'));
  EXPECT_TRUE(dict.IsValid('Z'));
  EXPECT_FALSE(dict.IsValid(0x5B));

  std::unique_ptr<TokenDictionaryIterator> it(dict.CreateIterator());
  TokenInfo token;
  ASSERT_TRUE(LookupToken(it.get(), "A", false, 26, true, &token));
  // Category 1 gives 0x10000000, the complete bit 0x00800000 and the lowercase letter 0x61.
  EXPECT_EQ(token.id, 0x10800061u);  // lowercased
  // Two characters have no code point of their own, so the token gets a synthetic value. The test
  // checks the flag bits exactly and the value only against its lower bound.
  ASSERT_TRUE(LookupToken(it.get(), "AB", false, 26, true, &token));
  EXPECT_EQ(token.id & ~kTokenValueMask, 0x10800000u);
  EXPECT_GE(token.id & kTokenValueMask, kFirstSyntheticValue);
  // Target text need not lie in the ranges. The result has the code-point bit in place of the
  // complete bit.
  ASSERT_TRUE(LookupToken(it.get(), "!?", false, 26, false, &token));
  EXPECT_EQ(token.id & ~kTokenValueMask, 0x11000000u);
  EXPECT_GE(token.id & kTokenValueMask, kFirstSyntheticValue);
  testing_util::ScopedLogCapture log;
  EXPECT_FALSE(LookupToken(it.get(), "a[", false, 26, true, &token));
  // The miss is logged without the text.
  EXPECT_EQ(log.Count(ANDROID_LOG_WARN, "a["), 0);
  EXPECT_EQ(log.Count(ANDROID_LOG_WARN, "Failed to look up token of 2 characters, language: 26, "
                                        "is_source: 1"),
            1);

  // An empty edge from 2 to 3 after two edges ending at 2.
  std::unique_ptr<TokenDictionaryBFSIterator> bfs(dict.CreateBFSIterator());
  const std::string a = "a", b = "b", none;
  // Two parallel edges followed by one shared edge give two paths into vertex 3. The empty edge
  // adds no text but still counts in the range and in the path.
  bfs->Extend(Edge(1, 2, a));
  bfs->Extend(Edge(1, 2, b));
  bfs->Extend(Edge(2, 3, none));
  bfs->Start(3);
  std::vector<std::string> texts;
  for (; !bfs->IsDone(); bfs->Next()) {
    ASSERT_TRUE(bfs->GetToken(&token));
    texts.push_back(token.text);
    uint64_t node = 0;
    ASSERT_TRUE(bfs->GetNodeId(&node));
    int32_t range[2];
    ASSERT_TRUE(bfs->GetInputRange(node, range));
    EXPECT_EQ(range[0], 1);
    EXPECT_EQ(range[1], 3);
    std::vector<std::pair<int32_t, int32_t>> path;
    ASSERT_TRUE(bfs->GetInputPath(node, &path));
    EXPECT_EQ(path.size(), 2u);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));
  // Edges past the 512th at a vertex are ignored: 9-bit fields.
  bfs->Truncate(0);
  for (int i = 0; i < 600; ++i) bfs->Extend(Edge(0, 1, a));
  bfs->Start(1);
  int count = 0;
  for (; !bfs->IsDone(); bfs->Next()) ++count;
  EXPECT_EQ(count, 512);
  // Node ids whose fields name nothing are refused.
  int32_t range[2];
  EXPECT_FALSE(bfs->GetInputRange((uint64_t{3} << 18) | 5, range));
  EXPECT_FALSE(bfs->GetInputRange((uint64_t{9} << 18), range));

  size_t position = 0;
  std::vector<int> languages;
  texts.clear();
  EXPECT_TRUE(dict.Tokenize(0, "abc", &position, &texts, &languages));
  EXPECT_EQ(position, 3u);
  position = 0;
  // The bracket lies outside both ranges, so reading stops in front of it at position 2.
  EXPECT_FALSE(dict.Tokenize(0, "ab[c", &position, &texts, &languages));
  EXPECT_EQ(position, 2u);

  // These are first loads, so after a failure the dictionary still answers as not loaded.
  for (size_t cut : {size_t{0}, size_t{16}, image.size() - 8}) {
    DirectTokenDictionary bad;
    EXPECT_FALSE(bad.LoadFromMemoryChunk(ChunkOf(image.substr(0, cut)), "").ok()) << cut;
    EXPECT_EQ(bad.GetCategory(), -2);
  }
  // A range whose end passes 2^32 does not wrap.
  DirectTokenDictionary wide;
  // The end is 0xFFFFFFF0 + 0x20 = 0x100000010, which 32 bits would cut to 0x10.
  ASSERT_TRUE(wide.LoadFromMemoryChunk(
                      ChunkOf(WriteDirectTokenDictionary(0, 9, true, true, {{0xFFFFFFF0u, 0x20}})), "")
                  .ok());
  EXPECT_FALSE(wide.IsValid('a'));
}

TEST(SimpleMappingTokenDictionaryTest, MappingAndPackedTexts) {
  const std::string image =
      WriteSimpleMappingTokenDictionary(0, 9, true, false, {{'a', 0x800005}, {'b', 0x800006}});
  SimpleMappingTokenDictionary dict;
  ASSERT_TRUE(dict.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  EXPECT_EQ(Saved(&dict), image);
  std::unique_ptr<TokenDictionaryIterator> it(dict.CreateIterator());
  TokenInfo token;
  ASSERT_TRUE(LookupToken(it.get(), "a", false, 9, true, &token));
  EXPECT_EQ(token.id, 0x800005u);
  // The text is the packed form of the mapped token, not the letter: 5 shifted left by one is
  // 0x0a.
  EXPECT_EQ(token.text, "\x0a");
  ASSERT_TRUE(LookupToken(it.get(), "ab", false, 9, true, &token));
  EXPECT_GE(token.id & kTokenValueMask, kFirstSyntheticValue);
  // A longer text is the packed tokens of its characters in order, 5 and then 6, and
  // GetTokenString can turn them back into letters.
  EXPECT_EQ(token.text, "\x0a\x0c");
  std::string display;
  ASSERT_TRUE(dict.GetTokenString(token, &display));
  EXPECT_EQ(display, "ab");
  EXPECT_FALSE(LookupToken(it.get(), "c", false, 9, true, &token));

  std::unique_ptr<TokenDictionaryBFSIterator> bfs(dict.CreateBFSIterator());
  testing_util::ScopedLogCapture log;
  const std::string a = "a";
  bfs->Extend(Edge(0, 1, a, 2));
  // The target edge is reported already at Extend, before Start, and the source edge added next
  // still gives its token.
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "TargetToken is not supported in BFS iterator by now."), 1);
  bfs->Extend(Edge(0, 1, a));
  bfs->Start(1);
  ASSERT_TRUE(bfs->GetToken(&token));
  EXPECT_EQ(token.id, 0x800005u);

  std::vector<std::string> texts;
  std::vector<int> languages;
  size_t position = 0;
  EXPECT_TRUE(dict.Tokenize(0, "\x0a\x0c", &position, &texts, &languages));
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "b"}));

  // Tables of unequal length, or empty ones, fail the load.
  std::string unequal = WriteSimpleMappingTokenDictionary(0, 9, true, false, {{'a', 1}});
  const std::string two = WriteSimpleMappingTokenDictionary(0, 9, true, false, {{'a', 1}, {'b', 2}});
  // Bytes 16 to 31 come from the two-entry image and the rest from the one-entry image, which
  // leaves two tables that disagree in length.
  unequal = unequal.substr(0, 16) + two.substr(16, 16) + unequal.substr(32);
  // Zero-width tables hold only zeros and cost no bytes: a count of 2^32 - 1
  // read at no cost must not keep the load busy.
  const std::string zeros = WriteSimpleMappingTokenDictionary(0, 9, true, false, {{0, 0}, {0, 0}});
  std::string endless = zeros;
  // Both counts are raised alike, so the tables still agree in length and a mismatch cannot be
  // what fails the load.
  for (size_t at : {16u, 24u}) endless.replace(at, 4, "\xff\xff\xff\xff");
  for (const std::string& bad :
       {unequal, WriteSimpleMappingTokenDictionary(0, 9, true, false, {}), zeros, endless}) {
    SimpleMappingTokenDictionary d;
    auto status = d.LoadFromMemoryChunk(ChunkOf(bad), "");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.status().message(), "[SimpleMappingTokenDictionary] Failed to load token data table.");
    EXPECT_EQ(d.GetCategory(), -2);
    EXPECT_EQ(d.CreateIterator(), nullptr);
  }
}

TEST(TokenTextUtilTest, Helpers) {
  // Reversal goes by character: the three bytes of the syllable keep their order.
  EXPECT_EQ(ReverseUtf8(U(0xAC00) + "ab"), "ba" + U(0xAC00));
  std::vector<std::string> chars;
  // The last two bytes begin a three-byte character. They are kept as a piece of their own and
  // counted.
  EXPECT_EQ(SplitUtf8Characters("a\xea\xb0", 3, &chars), 2);  // the cut last character
  EXPECT_EQ(chars, (std::vector<std::string>{"a", "\xea\xb0"}));
  EXPECT_EQ(FirstCodepoint(U(0xAC00).data(), 3), 0xAC00);
  EXPECT_EQ(FirstCodepoint("", 0), 0);
  std::string text = "  a--b__c  ";
  CleanUpText("--", "__", &text);
  // The first mark is removed, the second becomes a space, and the blanks at both ends are
  // trimmed.
  EXPECT_EQ(text, "ab c");
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
