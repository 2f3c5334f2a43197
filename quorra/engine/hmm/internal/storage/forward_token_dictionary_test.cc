/*
 * Tests the forward token dictionary end to end: each case writes an image in memory, loads it and
 * reads it back through the cursors, the packed token texts or the lexicon. Most cases start from
 * the small five-token dictionary that Loaded builds out of Metadata() and Tokens(), so their
 * expected scores, texts and counts follow from those two helpers. The depth-first cases push key
 * pieces, call Seek and then read tokens until the end. Others cover Hangul lexicons and
 * encodings, truncated images and a trie whose bits were changed.
 */
#include "quorra/engine/hmm/internal/storage/forward_token_dictionary.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using keyboard::decoder::LexiconNode;

// Copies the bytes into a chunk of the same size. memcpy is skipped for an empty string, because
// it requires valid pointers even for a length of zero.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

std::string U(int c) { return CodepointToUtf8(c); }

// The tests lean on these values: int_1 and int_4 come back as category 1 and language 9, string_2
// is the wildcard text, the two string_3 entries are what it stands for, and string_10 is the key
// whose token renders as the empty text.
proto::ForwardTokenDictionaryMetaData Metadata() {
  proto::ForwardTokenDictionaryMetaData m;
  m.set_int_1(1);
  m.set_int_4(9);
  m.set_flag_5(true);
  m.set_flag_11(true);
  m.set_string_10("e");
  m.set_string_2("*");
  m.add_string_3("a");
  m.add_string_3("b");
  return m;
}

// "ab" holds two tokens (expected lengths 2 and 3), then "abc", "b", "e".
std::vector<ForwardToken> Tokens() {
  // Each row is a key, the token's class bits, its score index and its expected key length. "b"
  // alone has other class bits, which keeps it out of the lexicon's terminals.
  return {{"ab", 0x800000, 51, 2}, {"ab", 0x800000, 0, 3}, {"abc", 0x800000, 10, 3},
          {"b", 0x200000, 0, 1},   {"e", 0x800000, 0, 1}};
}

// Builds an image from metadata, tokens and prefix score bytes, then loads it, keeping the image
// so that tests can compare or cut it. An empty prefix argument gives a dictionary without prefix
// scores.
struct Loaded {
  ForwardTokenDictionary dict;
  std::string image;
  explicit Loaded(const proto::ForwardTokenDictionaryMetaData& m = Metadata(),
                  const std::vector<ForwardToken>& tokens = Tokens(),
                  const std::string& prefix = std::string(64, '\x05')) {
    image = WriteForwardTokenDictionary(tokens, m.SerializeAsString(), prefix);
    auto loaded = dict.LoadFromMemoryChunk(ChunkOf(image), "");
    // Only EXPECT is possible here, since gtest's fatal assertions return from the function and
    // cannot be used in a constructor. The value is therefore read under its own ok() check.
    EXPECT_TRUE(loaded.ok()) << loaded.status().message();
    if (loaded.ok()) EXPECT_EQ(loaded.value(), image.size());
  }
};

struct Found {
  std::string text;
  float score;
  bool flag;
};

// Reads from the cursor's current position to its end, so the caller must have called Seek, and
// the cursor is exhausted afterwards. Texts come from the dictionary and not from the packed text
// in the token.
std::vector<Found> Drain(TokenDictionaryIterator* it, ForwardTokenDictionary* dict) {
  std::vector<Found> out;
  for (; !it->IsEnd(); it->Next()) {
    TokenInfo token;
    EXPECT_TRUE(it->GetToken(&token));
    std::string text;
    EXPECT_TRUE(dict->GetTokenString(token, &text));
    out.push_back({text, it->GetScore(), token.flag});
  }
  return out;
}

TEST(ForwardTokenDictionaryTest, SavesItsImage) {
  Loaded loaded;
  EXPECT_EQ(loaded.dict.GetCategory(), 1);
  EXPECT_EQ(loaded.dict.GetLanguageId(), 9);
  EXPECT_EQ(loaded.dict.GetSerializedSize(), loaded.image.size());
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  ASSERT_TRUE(loaded.dict.Save(&persister));
  EXPECT_EQ(std::string(saved.data(), saved.size()), loaded.image);
  ForwardTokenDictionary unloaded;
  // -2 is the unknown category that a dictionary reports until a load succeeds; BadImagesFail uses
  // the same value to see that a failed load left nothing behind.
  EXPECT_EQ(unloaded.GetCategory(), -2);
  EXPECT_EQ(unloaded.CreateTraversableLexicon(), nullptr);
}

TEST(ForwardTokenDictionaryTest, DepthFirstCursorIsLazy) {
  Loaded loaded;
  std::unique_ptr<TokenDictionaryIterator> it(loaded.dict.CreateIterator());
  // Pushing b then a follows the key "ab".
  ASSERT_TRUE(it->ExtendSource(-1, 26, "b"));
  ASSERT_TRUE(it->ExtendSource(-1, 26, "a"));
  EXPECT_EQ(it->GetDepth(), 2);
  ASSERT_TRUE(it->Seek());
  EXPECT_FALSE(it->ExtendSource(-1, 26, "c"));  // refused after Seek
  const auto found = Drain(it.get(), &loaded.dict);
  // The key has length 2 and its two tokens expect 2 and 3, so one gets ln 0.9 (about -0.105) and
  // the other ln 0.1 (about -2.303).
  ASSERT_EQ(found.size(), 2u);
  // Scores: the unigram score plus ln 0.9 when the key length is the
  // expected one, ln 0.1 otherwise.
  EXPECT_FLOAT_EQ(found[0].score, std::log(0.9f));
  EXPECT_FALSE(found[0].flag);
  EXPECT_TRUE(found[1].flag);
  EXPECT_NEAR(found[1].score, std::log(0.1f), 1e-6);
  EXPECT_EQ(found[0].text, "ab");
  // Pop takes back the "a" and also ends the refusal that followed Seek, so the next ExtendSource
  // is accepted. With "b" still held, pushing "c" in front spells "cb".
  EXPECT_TRUE(it->Pop());
  ASSERT_TRUE(it->ExtendSource(-1, 26, "c"));
  EXPECT_FALSE(it->Seek());  // "cb" is no key
  EXPECT_TRUE(it->IsEnd());
  it->Reset();
  ASSERT_TRUE(it->ExtendTarget(-1, 26, "z"));
  ASSERT_TRUE(it->Seek());
  TokenInfo token;
  ASSERT_TRUE(it->GetToken(&token));
  // A target text becomes a code point token without a trie key: the low bits are 0x7A, the code
  // point of "z".
  EXPECT_EQ(token.id, 0x1100007Au);
  EXPECT_TRUE(it->Pop());  // a held code point pops
  EXPECT_FALSE(it->Pop());
}

// The token of a key through the depth-first cursor.
TokenInfo TokenOf(ForwardTokenDictionary* dict, const std::string& key) {
  // Returns the first token at the key. When a step fails the test is marked as failed and a
  // default token comes back, so callers need no check of their own.
  std::unique_ptr<TokenDictionaryIterator> it(dict->CreateIterator());
  TokenInfo token;
  EXPECT_TRUE(it->ExtendSource(-1, 26, key));
  EXPECT_TRUE(it->Seek());
  EXPECT_TRUE(it->GetToken(&token)) << key;
  return token;
}

TEST(ForwardTokenDictionaryTest, TokenTextsAndTokenize) {
  Loaded loaded;
  TokenInfo token;
  token.id = 0x800005;
  ASSERT_TRUE(loaded.dict.FillTokenString(&token));
  // The expected bytes fit a varint of twice the number, plus one for a code point. Value 5 gives
  // 10, one byte 0x0a; code point 200 gives 401 = 3 * 128 + 17, low seven bits first, so 0x91
  // 0x03.
  EXPECT_EQ(token.text, "\x0a");
  token.id = MakeCodepointToken(200, 1);
  ASSERT_TRUE(loaded.dict.FillTokenString(&token));
  EXPECT_EQ(token.text, "\x91\x03");
  // "e" names the token that renders as the empty text.
  token = TokenOf(&loaded.dict, "e");
  EXPECT_EQ(token.text, "");
  std::string text;
  ASSERT_TRUE(loaded.dict.GetTokenString(token, &text));
  EXPECT_EQ(text, "e");
  const TokenInfo ab = TokenOf(&loaded.dict, "ab");
  const TokenInfo abc = TokenOf(&loaded.dict, "abc");
  EXPECT_EQ(ab.text, PackToken(ab.id));
  std::vector<std::string> texts;
  std::vector<int> languages;
  size_t position = 0;
  // Packed texts are joined without a separator, and Tokenize has to find the border between the
  // two tokens itself.
  EXPECT_TRUE(loaded.dict.Tokenize(1, ab.text + abc.text, &position, &texts, &languages));
  EXPECT_EQ(texts, (std::vector<std::string>{"ab", "abc"}));
  position = 0;
  EXPECT_FALSE(loaded.dict.Tokenize(1, ab.text + "\x40", &position, &texts, &languages));
  // On failure the position stays at the start of the piece that could not be read, here just
  // after "ab", so a caller can tell how far the text was good.
  EXPECT_EQ(position, ab.text.size());
}

TEST(ForwardTokenDictionaryTest, AtMost128ResultsBestFirst) {
  std::vector<ForwardToken> tokens;
  for (int i = 0; i < 200; ++i) {
    // All 200 tokens share the key "k". Score indices fall from 200 to 1 while ids rise from 1 to
    // 200, so keeping the first 128 found instead of the best 128 would lose id 200 and fail the
    // check below.
    tokens.push_back({"k", 0x800000, static_cast<uint8_t>(200 - i), 1});
  }
  proto::ForwardTokenDictionaryMetaData m;
  m.set_int_4(9);
  m.set_flag_5(true);
  Loaded loaded(m, tokens, "");
  std::unique_ptr<TokenDictionaryIterator> it(loaded.dict.CreateIterator());
  ASSERT_TRUE(it->ExtendSource(-1, 26, "k"));
  ASSERT_TRUE(it->Seek());
  std::vector<uint32_t> ids;
  for (; !it->IsEnd(); it->Next()) {
    TokenInfo token;
    ASSERT_TRUE(it->GetToken(&token));
    ids.push_back(token.id & kTokenValueMask);
  }
  ASSERT_EQ(ids.size(), 128u);
  // Score index 200 - i: the last tokens are the best.
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).count(200), 1u);
  EXPECT_EQ(std::set<uint32_t>(ids.begin(), ids.end()).count(1), 0u);
}

TEST(ForwardTokenDictionaryTest, BreadthFirstCursorWithWildcard) {
  Loaded loaded;
  std::unique_ptr<TokenDictionaryBFSIterator> it(loaded.dict.CreateBFSIterator());
  // Edges carry a raw pointer and a length, so these are named strings and not temporaries.
  const std::string star = "*", b = "b", x = "x";
  TokenBFSInputEdge edge;
  edge.start = 0;
  edge.end = 1;
  edge.text = star.data();
  edge.text_length = 1;
  edge.weight = 1;
  it->Extend(edge);  // stands for a and b
  // The edge is reused: text_length and weight keep their values from the first one. The third
  // edge also keeps the vertices 1 and 2, so "x" runs beside "b".
  edge.start = 1;
  edge.end = 2;
  edge.text = b.data();
  it->Extend(edge);
  edge.text = x.data();
  edge.type = 2;
  it->Extend(edge);
  it->Start(2);
  std::vector<std::string> texts;
  for (; !it->IsDone(); it->Next()) {
    TokenInfo token;
    ASSERT_TRUE(it->GetToken(&token));
    std::string text;
    ASSERT_TRUE(loaded.dict.GetTokenString(token, &text));
    texts.push_back(text);
    uint64_t node = 0;
    ASSERT_TRUE(it->GetNodeId(&node));
    int32_t range[2];
    ASSERT_TRUE(it->GetInputRange(node, range));
  }
  // The code point first, then "ab" twice and "b" (the path *b is "bb").
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "x");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "ab"), 2);
}

TEST(ForwardTokenDictionaryTest, LexiconWalkGivesTheKeys) {
  Loaded loaded;
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(
      loaded.dict.CreateTraversableLexicon());
  ASSERT_NE(lexicon, nullptr);
  EXPECT_TRUE(lexicon->HasPrefixLogProbs());
  std::set<std::string> terminals;
  // The lambda goes through std::function because it calls itself. Every visited node must have a
  // prefix score, not just those where a word ends.
  std::function<void(const LexiconNode&, int)> walk = [&](const LexiconNode& node, int depth) {
    float value = 0.0f;
    if (lexicon->GetTerminalValue(node, &value)) terminals.insert(lexicon->GetNodeString(node));
    float prefix = 0.0f;
    EXPECT_TRUE(lexicon->GetPrefixLogProb(node, &prefix));
    // Bounds the recursion should a walk fail to end; the longest key here has three letters, so
    // the limit does not hide any word.
    if (depth > 8) return;
    std::vector<LexiconNode> children;
    lexicon->GetChildren(node, &children);
    for (const auto& child : children) walk(child, depth + 1);
  };
  walk(lexicon->GetRoot(), 0);
  // "b" holds an initial token only: no word ends there.
  EXPECT_EQ(terminals, (std::set<std::string>{"ab", "abc", "e"}));
}

TEST(ForwardTokenDictionaryTest, GestureLexiconIsEncoded) {
  const std::string image = WriteKoreanGestureLexicon();
  ForwardTokenDictionary dict;
  ASSERT_TRUE(dict.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  // 11172 = 19 * 21 * 28, the number of precomposed Hangul syllables: leading consonants, vowels
  // and final consonants including none. The root's 19 children below are the first factor.
  EXPECT_EQ(dict.token_count(), 11172u);
  testing_util::ScopedLogCapture log;
  EXPECT_EQ(dict.CreateIterator(), nullptr);
  EXPECT_EQ(dict.CreateBFSIterator(), nullptr);
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR,
                      "Only traverse operation is allowed on token dictionary with encoded token "
                      "trie"),
            2);
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(dict.CreateTraversableLexicon());
  ASSERT_NE(lexicon, nullptr);
  std::vector<LexiconNode> children;
  lexicon->GetChildren(lexicon->GetRoot(), &children);
  ASSERT_EQ(children.size(), 19u);  // the leading consonants
  std::set<int> labels;
  for (const auto& child : children) labels.insert(child.label);
  // 0x3131 and 0x314E are the first and the last of the plain consonant letters, ㄱ and ㅎ, so both
  // ends of the range are checked.
  EXPECT_EQ(labels.count(0x3131), 1u);
  EXPECT_EQ(labels.count(0x314E), 1u);
  // ㄱ ㅏ is the word 가.
  LexiconNode g;
  for (const auto& child : children) {
    if (child.label == 0x3131) g = child;
  }
  EXPECT_EQ(lexicon->GetNodeString(g), U(0x3131));
  children.clear();
  lexicon->GetChildren(g, &children);
  LexiconNode ga;
  for (const auto& child : children) {
    if (child.label == 0x314F) ga = child;
  }
  // Starts at 1 so that the 0 expected below shows that the call wrote the value.
  float value = 1.0f;
  ASSERT_TRUE(lexicon->GetTerminalValue(ga, &value));
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(lexicon->GetNodeString(ga), U(0x3131) + U(0x314F));
  EXPECT_FALSE(lexicon->HasPrefixLogProbs());
}

TEST(ForwardTokenDictionaryTest, CustomEncodingTexts) {
  proto::ForwardTokenDictionaryMetaData m;
  m.set_int_4(9);
  m.set_encode_type(proto::ForwardTokenDictionaryMetaData::CUSTOM_ENCODING);
  const std::string ga = U(0x3131) + U(0x314F);
  Loaded loaded(m, {{ga, 0x800000, 0, 2}, {U(0x3134), 0x800000, 0, 1}}, "");
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  ASSERT_TRUE(loaded.dict.Save(&persister));
  EXPECT_EQ(std::string(saved.data(), saved.size()), loaded.image);
  EXPECT_EQ(loaded.dict.GetSerializedSize(), loaded.image.size());
  const TokenInfo token = TokenOf(&loaded.dict, ga);
  // The separator-mode block encoding: one byte per jamo, 9 between them.
  EXPECT_EQ(token.text, "\x81\x09\x9f");
  std::vector<std::string> texts;
  std::vector<int> languages;
  size_t position = 0;
  // 0x9f is followed by 0x84 with no 0x09 between them, so a new token starts there. A separator
  // with no jamo before it, as in the last call of this test, is an error.
  ASSERT_TRUE(loaded.dict.Tokenize(0, token.text + "\x84", &position, &texts, &languages));
  EXPECT_EQ(texts, (std::vector<std::string>{ga, U(0x3134)}));
  EXPECT_EQ(languages, (std::vector<int>{9, 9}));
  texts.clear();
  position = 0;
  EXPECT_FALSE(loaded.dict.Tokenize(0, "\x09\x81", &position, &texts, &languages));
  EXPECT_TRUE(texts.empty());
}

TEST(ForwardTokenDictionaryTest, BadImagesFail) {
  Loaded loaded;
  const std::string& good = loaded.image;
  const struct {
    size_t cut;
    const char* error;
  } kCuts[] = {
      {0, "[ForwardTokenDictionary] Failed to load the underlying trie."},
      {good.size() - 8, "[ForwardTokenDictionary] Failed to read prefix scores table."},
  };
  for (const auto& c : kCuts) {
    ForwardTokenDictionary dict;
    // The first cut leaves nothing for the trie. The second takes 8 bytes off the prefix scores,
    // the last part, so everything before it still reads and the error has to name that table.
    auto status = dict.LoadFromMemoryChunk(ChunkOf(good.substr(0, c.cut)), "");
    ASSERT_FALSE(status.ok()) << c.cut;
    EXPECT_EQ(status.status().message(), c.error) << c.cut;
    EXPECT_EQ(dict.GetCategory(), -2);
  }
  // Every shorter image fails, and the loaded dictionary keeps its contents.
  for (size_t cut = 0; cut < good.size(); cut += 8) {
    auto status = loaded.dict.LoadFromMemoryChunk(ChunkOf(good.substr(0, cut)), "");
    EXPECT_FALSE(status.ok()) << cut;
    EXPECT_EQ(loaded.dict.token_count(), 5u);
  }
}

// The trie's structure is checked at its first search (here the load's own
// lookup of the empty-text token), not by the load: a damaged trie loads,
// is logged once, and the dictionary's cursors over it find nothing.
TEST(ForwardTokenDictionaryTest, DamagedTrieFoundAtFirstSearchFindsNothing) {
  Loaded loaded;
  std::string damaged = loaded.image;
  // XOR changes bits but not the image's size, so the sizes read by the load still fit and just
  // the trie's content is wrong.
  damaged[16 + 24] ^= 0x5A;  // the trie's first LOUDS bits
  testing_util::ScopedLogCapture log;
  ForwardTokenDictionary dict;
  ASSERT_TRUE(dict.LoadFromMemoryChunk(ChunkOf(damaged), "").ok());
  std::unique_ptr<TokenDictionaryIterator> it(dict.CreateIterator());
  ASSERT_NE(it, nullptr);
  ASSERT_TRUE(it->ExtendSource(-1, 26, "a"));
  EXPECT_FALSE(it->Seek());
  EXPECT_TRUE(Drain(it.get(), &dict).empty());
  std::unique_ptr<TokenDictionaryBFSIterator> bfs(dict.CreateBFSIterator());
  ASSERT_NE(bfs, nullptr);
  // One line is expected in total, although the load's lookup and the cursor's Seek both search
  // the same trie.
  EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "[MarisaTrie] damaged marisa image: "), 1);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
