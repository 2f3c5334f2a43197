// The best-first decoders and the corrector over real token dictionaries
// made by their writers: the Korean syllable dictionary and KoreanSM.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/bfs_token_decoder.h"
#include "quorra/engine/hmm/internal/decoder/input_decoder.h"
#include "quorra/engine/hmm/internal/decoder/korean_sm_bfs_token_decoder.h"
#include "quorra/engine/hmm/internal/storage/korean_sm_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/korean_token_dictionary.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Hangul compatibility jamo as UTF-8, three bytes each. The first and third joined form the
// dictionary key that the insertion test looks up.
const char kGiyeok[] = "\xe3\x84\xb1";  // U+3131
const char kNieun[] = "\xe3\x84\xb4";   // U+3134
const char kA[] = "\xe3\x85\x8f";       // U+314F

// Copies the bytes, so the chunk does not depend on the writer's temporary string.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  // An empty string is skipped because memcpy needs valid pointers even when the size is zero.
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Each test builds its own decoder over these members. The setting given to input_ here is the
// plain one; a test that adds corrector options to setting_ afterwards must hand it to its decoder
// itself.
class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setting_.set_input_capacity(64);
    setting_.set_input_lattice_max_edges_per_vertex(32);
    setting_.set_token_lattice_max_edges_per_vertex(128);
    input_.SetSetting(setting_);
    second_.SetCapacity(128);
  }
  proto::DecoderSetting setting_;
  InputDecoder input_;
  SeparatorManager separators_;
  LatticeBestPathToEndRecorder second_, score_;
};

TEST_F(EndToEndTest, KoreanInsertionMakesASyllable) {
  KoreanTokenDictionary dictionary;
  ASSERT_TRUE(dictionary
                  .LoadFromMemoryChunk(
                      ChunkOf(WriteTrieTokenDictionary(StandardKoreanTokenKeys(), 0, 9, 0)), "")
                  .ok());
  // The corrector options have to be in setting_ before SetSetting passes it to the decoder below.
  proto::CorrectorSetting* c = setting_.mutable_corrector();
  c->set_correction_model_name("KoreanCorrectionModel");
  c->set_int_2(2);
  c->mutable_correction_model()->set_correction_penalty(-7.0f);
  // With the vowel as the only correctable character, one possible insertion completes the typed
  // consonant, which is why exactly one corrected edge is expected.
  c->mutable_correction_model()->set_correctable_characters(kA);
  BFSTokenDecoder decoder(input_.mutable_lattice(), &separators_, &second_, &score_,
                          proto::TokenDecoderSetting());
  decoder.SetSetting(setting_);
  decoder.SetTokenDictionary(&dictionary);
  decoder.SetTargetTokenDictionaryManager(&dictionary);
  input_.Append({{kGiyeok, -0.5f, 0.0f}}, 0);
  decoder.Decode(0);
  int corrected = 0;
  // The corrected token ends at vertex 1 although its key has two letters, because the inserted
  // vowel uses up no input.
  for (const TokenEdge& e : decoder.token_lattice().Edges(1)) {
    if ((e.flags & TokenEdge::kCorrected) == 0) continue;
    ++corrected;
    EXPECT_EQ(e.correction_count, 1);
    EXPECT_EQ(e.start_vertex, 0);
    // Equality, not a bit test: a corrected edge must not carry kAllBest as well.
    EXPECT_EQ(e.flags, TokenEdge::kCorrected);
    // The input's score and the penalty; this dictionary's cursor scores a
    // token by its path's summed input, here the one correction.
    EXPECT_FLOAT_EQ(e.score, -0.5f - 7.0f + 1.0f);
    // The id is looked up by key, so the test does not depend on how the writer numbers its
    // tokens.
    uint32_t ga = 0;
    for (const TokenKey& k : StandardKoreanTokenKeys()) {
      if (k.key == std::string(kGiyeok) + kA) ga = k.id;
    }
    EXPECT_EQ(e.token.id, ga);
  }
  EXPECT_EQ(corrected, 1);
}

// Two lone initials in a row: the first reads as a syllable with the
// default vowel; deleting the second input restores it.
TEST_F(EndToEndTest, KoreanSMLoneInitialTakesTheDefaultVowelUntilUndone) {
  HangulCombinationTable tables[3];
  StandardHangulTables(false, tables);
  KoreanSMTokenDictionary dictionary;
  ASSERT_TRUE(dictionary
                  .LoadFromMemoryChunk(ChunkOf(WriteKoreanSMTokenDictionary(tables, 0, 9, 0)), "")
                  .ok());
  KoreanSMBFSTokenDecoder decoder(input_.mutable_lattice(), &separators_, &second_, &score_,
                                  proto::TokenDecoderSetting());
  decoder.SetSetting(setting_);
  decoder.SetTokenDictionary(&dictionary);
  decoder.set_syllable_mode(1);
  input_.Append({{kGiyeok, 0.0f, 0.0f}}, 0);
  decoder.Decode(0);
  // Reads the lattice afresh on each call, pairing the text the dictionary matched with the text
  // after expansion. The pairs differ once a default vowel has been added.
  auto texts_at_1 = [&]() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const TokenEdge& e : decoder.token_lattice().Edges(1)) {
      out.emplace_back(e.source_token.text, e.token.text);
    }
    return out;
  };
  const auto before = texts_at_1();
  // Without this, the loop below and the last comparison could pass on an empty list.
  ASSERT_FALSE(before.empty());
  for (const auto& t : before) EXPECT_EQ(t.first, t.second);

  input_.Append({{kNieun, 0.0f, 0.0f}}, 0);
  // Decoding resumes at vertex 1, yet the edges ending there are expected to change: the second
  // initial shows that the first has no vowel of its own.
  decoder.Decode(1);
  bool completed = false;
  for (const auto& t : texts_at_1()) {
    if (t.second == t.first + "\xe1\x85\xb3") completed = true;  // U+1173
  }
  EXPECT_TRUE(completed);

  // A count of 2 keeps vertices 0 and 1. The input is cut before the decoder, and the edges at
  // vertex 1 must then lose the added vowel without another Decode.
  input_.Truncate(2);
  decoder.Truncate(2);
  EXPECT_EQ(texts_at_1(), before);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
