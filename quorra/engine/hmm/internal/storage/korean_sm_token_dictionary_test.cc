/*
 * Checks the dictionary at three levels: its byte image, the token ids and texts its cursor gives
 * for jamo sequences, and, where libhangul is available, its agreement with that library on random
 * typing. Loaded builds a dictionary from generated tables, Feeder plays edges into a cursor, and
 * Composed walks back over the vertices to join the syllables. Expected ids are written as L <<
 * 11, V << 6 and T << 1 plus flag bits, with indices that start at 1 so that 0 means an absent
 * jamo.
 */
#include "quorra/engine/hmm/internal/storage/korean_sm_token_dictionary.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/android/log.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/lib/storage_persister.h"
#include "testing/log_capture.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  // Guarded because memcpy must not be given a null pointer, even for zero bytes.
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

std::string U(int codepoint) { return CodepointToUtf8(codepoint); }

// A dictionary that went through the writer and the loader, so the cursor tests also depend on
// both. The constructor uses EXPECT, since the ASSERT macros return and cannot stand in a
// constructor.
struct Loaded {
  KoreanSMTokenDictionary dict;
  explicit Loaded(bool doubles = false, int mode = 0, int category = 0, int language = 9) {
    HangulCombinationTable tables[3];
    StandardHangulTables(doubles, tables);
    const std::string image = WriteKoreanSMTokenDictionary(tables, category, language, mode);
    EXPECT_TRUE(dict.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  }
};

// Feeds one edge per text (i -> i + 1) and returns the cursor.
class Feeder {
 public:
  explicit Feeder(TokenDictionaryInterface* dict) : it_(dict->CreateBFSIterator()) {}
  // The cursor is handed back through Release and not deleted directly.
  ~Feeder() { it_->Release(); }
  void Add(const std::string& text, int type = 0) {
    texts_.push_back(text);
    TokenBFSInputEdge edge;
    edge.start = static_cast<uint32_t>(texts_.size() - 1);
    edge.end = static_cast<uint32_t>(texts_.size());
    // The pointer leads into texts_, whose strings may move when the vector grows, so it is good
    // only for the Extend call below.
    edge.text = texts_.back().data();
    edge.text_length = static_cast<int32_t>(texts_.back().size());
    edge.weight = 1;
    // The same score for each edge lets a test count the edges of a token: -1.0 means two.
    edge.score = -0.5f;
    edge.type = type;
    // Matches the default language of Loaded; an edge of another language would be ignored.
    edge.language = 9;
    it_->Extend(edge);
  }
  TokenInfo TokenAt(int vertex) {
    // Start comes before each read, because it both selects the vertex and clears the done state.
    it_->Start(vertex);
    TokenInfo token;
    EXPECT_TRUE(it_->GetToken(&token));
    return token;
  }
  std::pair<int, int> RangeAt(int vertex) {
    it_->Start(vertex);
    uint64_t node = 0;
    int32_t range[2] = {-1, -1};
    EXPECT_TRUE(it_->GetNodeId(&node));
    EXPECT_TRUE(it_->GetInputRange(node, range));
    return {range[0], range[1]};
  }
  int size() const { return static_cast<int>(texts_.size()); }
  TokenDictionaryBFSIterator* it() { return it_; }

 private:
  TokenDictionaryBFSIterator* it_;
  std::vector<std::string> texts_;
};

// The display text of the syllables stacked up to `vertex`: each state
// begins at its first edge.
std::string Composed(KoreanSMTokenDictionary* dict, Feeder* feeder, int vertex) {
  std::vector<std::string> parts;
  int v = vertex;
  while (v > 0) {
    const TokenInfo token = feeder->TokenAt(v);
    std::string text;
    EXPECT_TRUE(dict->GetTokenString(token, &text));
    parts.push_back(text);
    const int start = feeder->RangeAt(v).first;
    // A start that does not move back would loop forever.
    if (start >= v || start < 0) return "<bad range>";
    v = start;
  }
  std::string out;
  // The parts were collected from the last syllable to the first.
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += *it;
  return out;
}

// The image is 40 bytes: 8 for an empty table (count and 6 of padding), 8 for the table with one
// entry (2 + 6, no padding), 8 for the other empty table, and 16 for the metadata (4 of length, 10
// of content, 2 of padding).
TEST(KoreanSMTokenDictionaryTest, HandDerivedImageRoundTrips) {
  // Tables: none, {(9, 1) -> 10}, none; metadata kind 1, mode 1, category
  // 0, language 9.
  const std::string image(
      "\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x01\x00\x09\x00\x01\x00\x0a\x00"
      "\x00\x00\x00\x00\x00\x00\x00\x00"
      "\x0a\x00\x00\x00\x08\x01\x12\x02\x08\x01\x18\x00\x20\x09\x00\x00",
      40);
  KoreanSMTokenDictionary dict;
  auto loaded = dict.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.value(), 40u);
  EXPECT_EQ(dict.GetCategory(), 0);
  EXPECT_EQ(dict.GetLanguageId(), 9);
  EXPECT_EQ(dict.mode(), 1);
  EXPECT_EQ(dict.GetSerializedSize(), 40u);
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  ASSERT_TRUE(dict.Save(&persister));
  // Byte equality also demands that the category 0, present in the image as 18 00, is written out
  // again and not dropped as a default.
  EXPECT_EQ(std::string(saved.data(), saved.size()), image);

  HangulCombinationTable tables[3];
  tables[1][{9, 1}] = 10;
  EXPECT_EQ(WriteKoreanSMTokenDictionary(tables, 0, 9, 1), image);
  EXPECT_EQ(dict.GetClassName(), "KoreanSMTokenDictionary");
  // Only the breadth-first cursor without options exists; the other ways of walking the dictionary
  // give null.
  EXPECT_EQ(dict.CreateIterator(), nullptr);
  EXPECT_EQ(dict.CreateBFSIterator(TokenDictionaryBFSOptions()), nullptr);
  EXPECT_EQ(dict.CreateTraversableLexicon(), nullptr);
  ASSERT_NE(dict.GetMetaData(), nullptr);
}

// Category 3 and mode 1 differ from the defaults, so a load that cleared or half replaced the
// contents would show.
TEST(KoreanSMTokenDictionaryTest, BadImagesFailAndKeepTheOldContents) {
  Loaded loaded(false, 1, 3, 9);
  // The images fail at successive stages. A count of 5 needs 30 bytes where 6 follow. 24 zero
  // bytes are three empty tables, so the next read is the metadata: missing, announced as 9 bytes
  // with 2 present, holding category 8, or not a valid message.
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } kCases[] = {
      {"empty", "", "[KoreanSMTokenDictionary] Failed to load the combination tables."},
      {"table past the end", std::string("\x05\x00\x01\x00\x01\x00\x02\x00", 8),
       "[KoreanSMTokenDictionary] Failed to load the combination tables."},
      {"no metadata", std::string(24, '\0'), "[KoreanSMTokenDictionary] Failed to load the meta data."},
      {"metadata past the end", std::string(24, '\0') + std::string("\x09\x00\x00\x00\x08\x01", 6),
       "[KoreanSMTokenDictionary] Failed to load the meta data."},
      {"category past 7", std::string(24, '\0') + std::string("\x02\x00\x00\x00\x18\x08\x00\x00", 8),
       "[KoreanSMTokenDictionary] Failed to load the meta data."},
      {"unparsable metadata", std::string(24, '\0') + std::string("\x02\x00\x00\x00\xff\xff\x00\x00", 8),
       "[KoreanSMTokenDictionary] Failed to load the meta data."},
  };
  for (const auto& c : kCases) {
    auto status = loaded.dict.LoadFromMemoryChunk(ChunkOf(c.bytes), "");
    ASSERT_FALSE(status.ok()) << c.name;
    EXPECT_EQ(status.status().message(), c.error) << c.name;
    EXPECT_EQ(loaded.dict.GetCategory(), 3) << c.name;
    EXPECT_EQ(loaded.dict.mode(), 1) << c.name;
    // Seven is the number of vowel pairs in the standard table, which the failed loads must not
    // touch.
    EXPECT_EQ(loaded.dict.tables()[1].size(), 7u) << c.name;
  }
}

// Fixes the ids bit by bit. U+1100 U+1161 U+11A8 are L 1, V 1 and T 1: 0x800 + 0x40 + 0x2 under
// the complete bit 0x800000. Tokens that are no full syllable carry 0x200000 instead. In mode 1 a
// lone vowel receives the silent consonant, L 12, so 12 << 11 gives 0x6000. The archaic literal
// sets bit 0 and stores the code point less 0x10FF, here 0x1140 - 0x10FF = 0x41, shifted by one.
TEST(KoreanSMTokenDictionaryTest, ComposerPinsTokenWords) {
  const struct {
    const char* name;
    int mode;
    std::vector<std::string> inputs;
    uint32_t id;
    std::string display;
  } kCases[] = {
      {"conjoining syllable", 0, {U(0x1100), U(0x1161), U(0x11A8)}, 0x800842, U(0xAC01)},
      {"consonant, vowel, final", 0, {U(0x3131), U(0x1161), U(0x3134)}, 0x800848, U(0xAC04)},
      {"pending consonant starts the next", 0, {U(0x3131), U(0x1161), U(0x3134), U(0x1161)},
       0x801840, U(0xB098)},
      {"lone vowel, mode 1", 1, {U(0x1161)}, 0x806040, U(0xC544)},
      {"lone vowel, mode 0", 0, {U(0x1161)}, 0x200040, U(0x314F)},
      {"compatibility vowel changes nothing", 0, {U(0x3131), U(0x314F)}, 0x200800, U(0x3131)},
      {"precomposed syllable", 0, {U(0x3131), U(0xB2ED)}, 0x800000 | (4 << 11) | (1 << 6) | (9 << 1),
       U(0xB2ED)},
      {"compound vowel", 0, {U(0x3131), U(0x1169), U(0x1161)}, 0x800800 | (10 << 6), U(0xACFC)},
      {"archaic literal", 0, {U(0x1140)}, 0x200000 | 1 | (0x41 << 1), U(0x317F)},
  };
  for (const auto& c : kCases) {
    Loaded loaded(false, c.mode);
    Feeder feeder(&loaded.dict);
    for (const std::string& text : c.inputs) feeder.Add(text);
    // Only the last vertex is checked, so for ㄱ ㅏ ㄴ ㅏ the expected token is 나 and not the 가 before
    // it.
    const TokenInfo token = feeder.TokenAt(feeder.size());
    EXPECT_EQ(token.id, c.id) << c.name;
    EXPECT_EQ(token.language, 9) << c.name;
    std::string display;
    EXPECT_TRUE(loaded.dict.GetTokenString(token, &display));
    EXPECT_EQ(display, c.display) << c.name;
  }
}

// Compounds are spelled out by their parts in the text, although the id holds one index for each:
// ㅘ is V 10 and ㄺ is T 9.
TEST(KoreanSMTokenDictionaryTest, TokenTextsAreConjoining) {
  Loaded loaded;
  Feeder feeder(&loaded.dict);
  for (int c : {0x3131, 0x1169, 0x1161, 0x3139, 0x3131}) feeder.Add(U(c));
  const TokenInfo token = feeder.TokenAt(5);
  // 괅: ᄀ, ᅩ ᅡ, ᆯ ᆨ.
  EXPECT_EQ(token.text, " " + U(0x1100) + U(0x1169) + U(0x1161) + U(0x11AF) + U(0x11A8));
  TokenInfo filled = token;
  filled.text.clear();
  // The text is filled in from the id alone and must equal what the cursor gave.
  EXPECT_TRUE(loaded.dict.FillTokenString(&filled));
  EXPECT_EQ(filled.text, token.text);
  // L and T without V, V and T without L.
  EXPECT_EQ(HangulComposer::ConjoiningText({1, 0, 4, 0}), U(0x1100) + U(0x1160) + U(0x11AB));
  // U+115F and U+1160 are the fillers for a missing leading consonant and a missing vowel.
  EXPECT_EQ(HangulComposer::ConjoiningText({0, 1, 4, 0}), U(0x115F) + U(0x1161) + U(0x11AB));
  EXPECT_EQ(HangulComposer::DisplayText({1, 0, 4, 0}), U(0x1100) + U(0x1160) + U(0x11AB));
  // Indices outside the tables never form a syllable and render as nothing.
  EXPECT_EQ(HangulComposer::DisplayText({25, 1, 0, 0}), U(0x314F));
  // 25 lies past the 19 leading consonants and 30 past the 21 vowels, so only the valid index is
  // shown.
  EXPECT_EQ(HangulComposer::DisplayText({1, 30, 0, 0}), U(0x3131));
  EXPECT_EQ(HangulComposer::ConjoiningText({25, 30, 0, 0}), "");
  TokenInfo codepoint;
  codepoint.id = MakeCodepointToken('a', 0);
  std::string out;
  EXPECT_FALSE(loaded.dict.FillTokenString(&codepoint));
  EXPECT_FALSE(loaded.dict.GetTokenString(codepoint, &out));
}

TEST(KoreanSMTokenDictionaryTest, PendingConsonantEdgesRestart) {
  Loaded loaded;
  Feeder feeder(&loaded.dict);
  // 각 + ㅅ + ㅏ: 사 starts at the ㅅ edge, not at the ㄱ edge.
  for (int c : {0x3131, 0x1161, 0x3131, 0x3145, 0x1161}) feeder.Add(U(c));
  EXPECT_EQ(feeder.RangeAt(5), std::make_pair(3, 5));
  EXPECT_EQ(Composed(&loaded.dict, &feeder, 5), U(0xAC01) + U(0xC0AC));
  std::vector<std::pair<int32_t, int32_t>> path;
  uint64_t node = 0;
  feeder.it()->Start(5);
  ASSERT_TRUE(feeder.it()->GetNodeId(&node));
  EXPECT_EQ(node, 5u);
  ASSERT_TRUE(feeder.it()->GetInputPath(node, &path));
  // Only the two edges of 사, the last one first.
  EXPECT_EQ(path, (std::vector<std::pair<int32_t, int32_t>>{{5, 0}, {4, 0}}));
  float sum = 0.0f;
  ASSERT_TRUE(feeder.it()->GetInputScore(node, &sum));
  EXPECT_FLOAT_EQ(sum, -1.0f);
  // A node id other than the current one is refused before the range is written, which is why null
  // can be passed here.
  EXPECT_FALSE(feeder.it()->GetInputRange(node + 1, nullptr));
  feeder.it()->Next();
  EXPECT_TRUE(feeder.it()->IsDone());
}

// The fields for L, V and T are five bits wide. V 32 would become 32 << 6 = 0x800, which reads as
// L 1. When the combined index is refused, the last jamo begins a new token of its own: two ㄱ
// leave 0x200800, ㅗ and ㅏ leave 0x200040. The final 60 does not fit its field either, but names a
// real jamo, U+11A7 + 60 = U+11E3, and is kept as a literal.
TEST(KoreanSMTokenDictionaryTest, CombinedIndicesOutsideTheirFieldsAreRefused) {
  HangulCombinationTable tables[3];
  tables[0][{1, 1}] = 40;   // would spill into the flags
  tables[1][{9, 1}] = 32;
  tables[2][{1, 1}] = 89;   // U+11A7 + 89 is no jamo
  tables[2][{8, 8}] = 60;   // an archaic final, U+11E3
  KoreanSMTokenDictionary dict;
  ASSERT_TRUE(dict.LoadFromMemoryChunk(ChunkOf(WriteKoreanSMTokenDictionary(tables, 0, 9, 0)), "")
                  .ok());
  const struct {
    std::vector<int> inputs;
    uint32_t id;
  } kCases[] = {
      {{0x3131, 0x3131}, 0x200800},
      {{0x3131, 0x1169, 0x1161}, 0x200040},
      {{0x3131, 0x1161, 0x3131, 0x3131}, 0x200800},
      {{0x3131, 0x1161, 0x3139, 0x3139}, 0x200000 | 1 | ((0x11E3 - 0x10FF) << 1)},
  };
  for (const auto& c : kCases) {
    Feeder feeder(&dict);
    for (int input : c.inputs) feeder.Add(U(input));
    EXPECT_EQ(feeder.TokenAt(feeder.size()).id, c.id) << c.inputs.size();
  }
  // The final literal keeps L and V and covers only the last two edges.
  Feeder feeder(&dict);
  for (int input : {0x3131, 0x1161, 0x3139, 0x3139}) feeder.Add(U(input));
  EXPECT_EQ(feeder.RangeAt(4), std::make_pair(2, 4));
  EXPECT_EQ(feeder.TokenAt(4).text, " " + U(0x11E3));
}

TEST(KoreanSMTokenDictionaryTest, IntendedDifferencesFromLibhangul) {
  {
    Loaded loaded;
    Feeder feeder(&loaded.dict);
    // A consonant typed after a lone vowel becomes its leading consonant, so ㅡ ㄸ turns into 뜨. The
    // ㅣ that follows is not joined to the ㅡ across that consonant.
    for (int c : {0x1173, 0x3138, 0x1175}) feeder.Add(U(c));
    EXPECT_EQ(Composed(&loaded.dict, &feeder, 3), U(0xB728) + U(0x3163));  // 뜨ㅣ
  }
  {
    Loaded loaded(false, 1);
    Feeder feeder(&loaded.dict);
    feeder.Add(U(0x1161));
    EXPECT_EQ(Composed(&loaded.dict, &feeder, 1), U(0xC544));  // 아
  }
  {
    Loaded loaded;
    Feeder feeder(&loaded.dict);
    for (int c : {0x3131, 0x1161, 0x3134, 0x1161}) feeder.Add(U(c));
    EXPECT_EQ(Composed(&loaded.dict, &feeder, 4), U(0xAC00) + U(0xB098));  // 가나
    // Vertices 0 to 3 survive. The ㄴ that had moved to 나 is the final of 간 again, since vertex 3
    // kept its own state.
    feeder.it()->Truncate(4);
    EXPECT_EQ(Composed(&loaded.dict, &feeder, 3), U(0xAC04));  // 간
  }
}

TEST(KoreanSMTokenDictionaryTest, CodepointEdgesAndOtherTypes) {
  Loaded loaded(false, 0, 2, 9);
  {
    Feeder feeder(&loaded.dict);
    feeder.Add("a", 2);
    feeder.Add(U(0x3131));  // ignored while a code point is held
    feeder.it()->Start(1);
    TokenInfo token;
    ASSERT_TRUE(feeder.it()->GetToken(&token));
    // Category 2 sits at bit 28: 2 << 28 is 0x20000000, and 0x01000000 marks a code point.
    EXPECT_EQ(token.id, 0x21000000u | 'a');
    EXPECT_EQ(token.text, "a");
    feeder.it()->Next();
    EXPECT_TRUE(feeder.it()->IsDone());
    // Needed before any jamo: having consumed the code point does not release it. The jamo below
    // then becomes vertex 1, although it is the third text fed.
    feeder.it()->Truncate(0);
    feeder.Add(U(0x3131));
    EXPECT_EQ(feeder.TokenAt(1).id, 0x20200800u);
  }
  {
    testing_util::ScopedLogCapture log;
    Feeder feeder(&loaded.dict);
    feeder.Add("ab", 2);  // two characters: refused
    feeder.Add(U(0x3131), 1);
    EXPECT_EQ(log.Count(ANDROID_LOG_ERROR, "1 is not supported in BFS iterator by now."), 1);
    feeder.it()->Start(1);
    // Neither edge pushed a state, so there is no vertex 1 to read.
    EXPECT_TRUE(feeder.it()->IsDone());
  }
  {
    // Category and language must match.
    Feeder feeder(&loaded.dict);
    TokenBFSInputEdge edge;
    const std::string text = U(0x3131);
    edge.start = 0;
    edge.end = 1;
    edge.text = text.data();
    edge.text_length = static_cast<int32_t>(text.size());
    edge.category = 1;
    feeder.it()->Extend(edge);
    edge.category = -1;
    edge.language = 8;
    feeder.it()->Extend(edge);
    feeder.it()->Start(1);
    // The first edge differs in category, 1 against 2, and the second in language, 8 against 9.
    EXPECT_TRUE(feeder.it()->IsDone());
  }
}

TEST(KoreanSMTokenDictionaryTest, TokenizeAndVowelHelpers) {
  Loaded loaded;
  const std::string packed = U(0x3131) + U(0x314F) + U(0x3134);
  size_t position = 0;
  std::vector<std::string> texts;
  std::vector<int> languages;
  EXPECT_TRUE(loaded.dict.Tokenize(0, packed, &position, &texts, &languages));
  // Three characters of three bytes each.
  EXPECT_EQ(position, 9u);
  EXPECT_EQ(texts, (std::vector<std::string>{U(0x3131), U(0x314F), U(0x3134)}));
  EXPECT_EQ(languages, (std::vector<int>{9, 9, 9}));

  TokenInfo token;
  token.id = 0x200000 | (1 << 11);
  token.text = " " + U(0x1100);
  const std::string original = token.text;
  AddDefaultVowelToToken(&token);
  // The default vowel is ㅡ, U+1173 - U+1160 = 19. Only the vowel field changes; the flag stays
  // that of an incomplete token.
  EXPECT_EQ(token.id, 0x200000u | (1 << 11) | (19 << 6));
  EXPECT_EQ(token.text, original + U(0x1173));
  RemoveDefaultVowelFromToken(original, &token);
  EXPECT_EQ(token.id, 0x200000u | (1 << 11));
  EXPECT_EQ(token.text, original);
  // The text given must match the token's own without the vowel, otherwise nothing is removed.
  RemoveDefaultVowelFromToken("x", &token);  // no match: unchanged
  EXPECT_EQ(token.text, original);
}

#ifdef KE_HAVE_LIBHANGUL
}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
#include "hangul.h"
namespace quorra {
namespace engine {
namespace hmm {
namespace {

// One key stroke as both sides take it: the character for libhangul's keyboard, the jamo for the
// dictionary.
struct Key {
  char ascii;
  int jamo;  // what the dictionary is fed
};
// The 2-set layout: consonants as compatibility jamo, vowels as conjoining.
const Key kConsonants[] = {
    {'r', 0x3131}, {'R', 0x3132}, {'s', 0x3134}, {'e', 0x3137}, {'E', 0x3138},
    {'f', 0x3139}, {'a', 0x3141}, {'q', 0x3142}, {'Q', 0x3143}, {'t', 0x3145},
    {'T', 0x3146}, {'d', 0x3147}, {'w', 0x3148}, {'W', 0x3149}, {'c', 0x314A},
    {'z', 0x314B}, {'x', 0x314C}, {'v', 0x314D}, {'g', 0x314E}};
// These are the 14 vowels with a key of their own; the other seven of the 21 arise only by
// combining two of them.
const Key kVowels[] = {{'k', 0x1161}, {'o', 0x1162}, {'i', 0x1163}, {'O', 0x1164},
                       {'j', 0x1165}, {'p', 0x1166}, {'u', 0x1167}, {'P', 0x1168},
                       {'h', 0x1169}, {'y', 0x116D}, {'n', 0x116E}, {'b', 0x1172},
                       {'m', 0x1173}, {'l', 0x1175}};

std::string Ucs4ToUtf8(const ucschar* s) {
  std::string out;
  for (; s != nullptr && *s != 0; ++s) out += U(static_cast<int>(*s));
  return out;
}

bool CombiningVowels(int a, int b, const HangulCombinationTable& table) {
  // The table counts vowels from U+1161 as 1, so ㅗ and ㅏ are looked up as (9, 1).
  return table.count({static_cast<uint16_t>(a - 0x1160), static_cast<uint16_t>(b - 0x1160)}) > 0;
}

// Types random keys into both composers and compares the whole text after each key, so a
// difference is caught at the key that causes it. The doubles flag must reach the tables and the
// libhangul option alike, or the two follow different rules.
void RunDifferential(bool doubles, uint32_t seed) {
  Loaded loaded(doubles, 0);
  // The sequence of mt19937 is fixed by the standard, so a seed gives the same keys on each
  // platform.
  std::mt19937 rng(seed);
  int compared = 0;
  for (int round = 0; round < 3000; ++round) {
    const int length = 1 + static_cast<int>(rng() % 10);
    std::vector<Key> keys;
    for (int i = 0; i < length; ++i) {
      if (rng() % 2 == 0) {
        // 19 and 14 are the lengths of the two key tables and must change with them.
        keys.push_back(kConsonants[rng() % 19]);
      } else {
        keys.push_back(kVowels[rng() % 14]);
      }
    }
    // A vowel, a consonant and a vowel that combine with the first are
    // composed by libhangul across the consonant: an intended difference.
    bool skip = false;
    for (size_t i = 0; i + 2 < keys.size(); ++i) {
      if (keys[i].jamo >= 0x1161 && keys[i + 1].jamo >= 0x3131 && keys[i + 1].jamo <= 0x314E &&
          keys[i + 2].jamo >= 0x1161 &&
          CombiningVowels(keys[i].jamo, keys[i + 2].jamo, loaded.dict.tables()[1])) {
        skip = true;
      }
    }
    if (skip) continue;
    HangulInputContext* hic = hangul_ic_new("2");
    hangul_ic_set_option(hic, HANGUL_IC_OPTION_AUTO_REORDER, true);
    hangul_ic_set_option(hic, HANGUL_IC_OPTION_NON_CHOSEONG_COMBI, false);
    hangul_ic_set_option(hic, HANGUL_IC_OPTION_COMBI_ON_DOUBLE_STROKE, doubles);
    Feeder feeder(&loaded.dict);
    std::string committed;
    std::string typed;
    for (const Key& key : keys) {
      typed += key.ascii;
      hangul_ic_process(hic, key.ascii);
      committed += Ucs4ToUtf8(hangul_ic_get_commit_string(hic));
      // Committed text plus the syllable still being edited is all that libhangul shows so far,
      // which is what Composed returns for the last vertex.
      const std::string expected = committed + Ucs4ToUtf8(hangul_ic_get_preedit_string(hic));
      feeder.Add(U(key.jamo));
      ASSERT_EQ(Composed(&loaded.dict, &feeder, feeder.size()), expected)
          << "keys " << typed << " doubles " << doubles;
      ++compared;
    }
    hangul_ic_delete(hic);
  }
  // Guards against a skip rule that drops so many rounds that the test proves little.
  EXPECT_GT(compared, 5000);
}

TEST(KoreanSMTokenDictionaryTest, ComposesAsLibhangul) { RunDifferential(false, 27); }

TEST(KoreanSMTokenDictionaryTest, ComposesDoubleConsonantsAsLibhangul) {
  RunDifferential(true, 2027);
}
#endif  // KE_HAVE_LIBHANGUL

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
