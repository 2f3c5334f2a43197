/*
 * Tests the sub-decoder in two ways. Most cases call Convert with made-up candidates, or check a
 * single call, and so need no lexicon or model. The last one decodes synthetic traces over a
 * four-word lexicon and a fake n-gram reader, then feeds the sequences to the bulk input builder
 * to show that the two fit together.
 */
#include "quorra/engine/gesture/internal/gesture_decoder_impl.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "quorra/engine/gesture/internal/fake_ngram_reader.h"
#include "quorra/engine/gesture/internal/forward_test_lexicon.h"
#include "quorra/engine/gesture/internal/language_model_wrapper.h"
#include "quorra/engine/gesture/internal/lexicon_wrapper.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

using keyboard::decoder::ScoredCandidate;

// The default scores serve tests that look only at the texts.
ScoredCandidate Candidate(const std::string& text, float first = -1.0f, float second = -2.0f) {
  ScoredCandidate c;
  c.text = text;
  c.spatial_score = first;
  c.lm_score = second;
  return c;
}

// Tokens are joined with '|' so that token borders show up in a comparison: the tokens "z" and "w"
// give "z|w".
std::vector<std::string> Texts(const std::vector<ScoredTokenSequence>& sequences) {
  std::vector<std::string> texts;
  for (const ScoredTokenSequence& s : sequences) {
    std::string text;
    for (const auto& token : s.tokens) text += (text.empty() ? "" : "|") + token.first;
    texts.push_back(text);
  }
  return texts;
}

// The first number caps the sequences kept; the second lets further ones in while fewer distinct
// first words than that have been seen. A second number of 0 makes the first a hard cap.
proto::Config_SubDecoderConfig Config(int limit, int first_limit, int language = 9) {
  proto::Config_SubDecoderConfig config;
  config.set_id("ko");
  config.set_int_3(limit);
  config.set_int_4(first_limit);
  config.set_language(language);
  return config;
}

TEST(GestureDecoderImplTest, ConversionTagsTokensAndAddsTheScores) {
  GestureDecoderImpl decoder(Config(18, 0));
  // The list starts with three entries to show that Convert replaces its contents and does not
  // append.
  std::vector<ScoredTokenSequence> out(3);
  decoder.Convert({Candidate(" a  b ", -1.5f, -0.25f)}, "", &out);
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ((std::vector<std::pair<std::string, int>>{{"a", 9}, {"b", 9}}), out[0].tokens);
  EXPECT_FLOAT_EQ(-1.5f, out[0].score);
  // The total is the sum of both candidate scores: -1.5 + -0.25 = -1.75.
  EXPECT_FLOAT_EQ(-1.75f, out[0].total_score);
}

TEST(GestureDecoderImplTest, ConversionLimits) {
  struct Case {
    int limit;
    int first_limit;
    std::vector<std::string> candidates;
    std::vector<std::string> expected;
  } const cases[] = {
      // Past the limit only new first tokens, until that many were seen.
      {2, 3, {"a b", "a c", "d", "a e", "f", "g"}, {"a|b", "a|c", "d", "f"}},
      {1, 0, {"a", "b"}, {"a"}},
      // Candidates without a word count for nothing.
      {2, 0, {"", "  ", "a", "b", "c"}, {"a", "b"}},
      // A word spelled in jamo gives a token per syllable; one that spells
      // no syllables stays whole.
      {18, 0, {"ㅅㅏㄹㅏㅁ dog ㅏㄴ"}, {"ㅅㅏ|ㄹㅏㅁ|dog|ㅏㄴ"}},
      // The first-token limit counts first words, not first syllables.
      {1, 2, {"ㅅㅏㄹㅏㅁ", "ㅅㅏㄹㅏㅇ", "ㄱㅏ"}, {"ㅅㅏ|ㄹㅏㅁ", "ㅅㅏ|ㄹㅏㅇ"}},
  };
  for (const Case& c : cases) {
    GestureDecoderImpl decoder(Config(c.limit, c.first_limit));
    std::vector<ScoredCandidate> candidates;
    for (const std::string& text : c.candidates) candidates.push_back(Candidate(text));
    std::vector<ScoredTokenSequence> out;
    decoder.Convert(candidates, "", &out);
    EXPECT_EQ(c.expected, Texts(out)) << c.limit << " " << c.first_limit;
  }
  // The defaults keep 18.
  GestureDecoderImpl defaults{proto::Config_SubDecoderConfig()};
  std::vector<ScoredCandidate> many;
  // Every text has a new first word, so a default first-word limit above 18 would let more than 18
  // sequences through and fail the count below.
  for (int i = 0; i < 30; ++i) many.push_back(Candidate("w" + std::to_string(i)));
  std::vector<ScoredTokenSequence> out;
  defaults.Convert(many, "", &out);
  EXPECT_EQ(18u, out.size());
  // A language that is not set reads as 26, the value of kUnknownLanguage, so such a sub-decoder
  // accepts layouts of every language.
  EXPECT_EQ(26, out[0].tokens[0].second);
}

TEST(GestureDecoderImplTest, ConversionWithAPrefixKeepsWhatFollowsIt) {
  GestureDecoderImpl decoder(Config(18, 0));
  std::vector<ScoredTokenSequence> out;
  // Only the first and last candidates pass. "x y" has nothing after the prefix, "x yz" goes on
  // without a space, "y x z" starts differently, and "x y  " leaves only spaces, which make no
  // word.
  decoder.Convert({Candidate("x y z w"), Candidate("x y"), Candidate("x yz"), Candidate("y x z"),
                   Candidate("x y  "), Candidate("x y q")},
                  "x y", &out);
  EXPECT_EQ((std::vector<std::string>{"z|w", "q"}), Texts(out));
}

TEST(GestureDecoderImplTest, LayoutsOfOtherLanguagesAreIgnored) {
  keyboard::decoder::KeyboardLayout layout = keyboard::decoder::test_util::QwertyLayout();
  struct Case {
    int own;
    int given;
    // Only 9 with 3 is refused: the two differ and neither is 26.
    bool applies;
  } const cases[] = {{9, 9, true}, {9, 26, true}, {26, 3, true}, {9, 3, false}};
  for (const Case& c : cases) {
    GestureDecoderImpl decoder(Config(18, 0, c.own));
    decoder.SetKeyboardLayout(c.given, layout);
    // A layout that was never set serializes to zero bytes, so a size above zero proves that the
    // given one was copied.
    EXPECT_EQ(c.applies, decoder.layout().ByteSizeLong() > 0) << c.own << " " << c.given;
  }
}

TEST(GestureDecoderImplTest, WithoutLexiconOrLayoutNothingDecodes) {
  GestureDecoderImpl decoder(Config(18, 0));
  // Two entries are put in beforehand, because a decode that finds nothing must still empty the
  // list.
  std::vector<ScoredTokenSequence> out(2);
  const auto layout = keyboard::decoder::test_util::QwertyLayout();
  EXPECT_EQ(0, decoder.Decode(keyboard::decoder::test_util::WordGesture(layout, "dog", 6), &out));
  EXPECT_TRUE(out.empty());
}

TEST(GestureDecoderImplTest, UserAndReloadAreTheManagersWork) {
  GestureDecoderImpl decoder(Config(18, 0));
  // The capture has to exist before the calls whose log lines it counts.
  testing_util::ScopedLogCapture capture;
  decoder.ReloadOnDataOrSettingChanged();
  decoder.ResetUserId("u");
  EXPECT_EQ(1, capture.Count(6, "ReloadOnDataOrSettingChanged is not implemented."));
  EXPECT_EQ(1, capture.Count(6, "ResetUserId is not implemented."));
}

// Records what the lattice builder sends: tokens in order of arrival, and the number of end
// records, not of calls, since one call can carry several.
class RecordingBulkInput : public hmm::BulkInputLatticeBuilderDelegate {
 public:
  std::vector<std::pair<std::string, int>> tokens;
  size_t ends = 0;
  void AddTokenEdge(const std::pair<std::string, int>& token, bool, int, int) override {
    tokens.push_back(token);
  }
  void AddEndEdges(const std::vector<EndRecord>& records, int) override { ends += records.size(); }
  void Truncate(int) override {}
};

TEST(GestureDecoderImplTest, DecodesATraceOverAForwardLexicon) {
  const std::vector<std::string> words = {"dig", "dog", "hello", "book"};
  // The test owns the one reference this holder starts with and gives it up below, once the
  // wrapper has been made.
  hmm::RefCountedDataModel* lexicon = ForwardLexicon(words);
  // Word ids are positions in the list, so "dog" is 1. The same list feeds the lexicon, and each
  // of its words is therefore known to the reader.
  auto* reader = new FakeNgramReader(words, 2);
  // The score table stays empty, so every lookup answers -1 and the reader favours no word over
  // another.
  reader->default_score = -1.0f;
  hmm::RefCountedDataModel* model = new hmm::RefCountedDataModel(reader);

  auto decoder = std::make_unique<GestureDecoderImpl>(Config(18, 0));
  decoder->AddLexicon(LexiconWrapper<hmm::TokenDictionaryInterface>::Create(lexicon));
  decoder->AddLanguageModel(std::make_unique<LanguageModelWrapper>(model, nullptr));
  // The sub-decoder holds its own references.
  hmm::RefCountedDataModel::Unref(lexicon);
  hmm::RefCountedDataModel::Unref(model);
  const auto layout = keyboard::decoder::test_util::QwertyLayout();
  // Language 9 matches the default of Config, so the layout is accepted. It must be set before the
  // decode, because the session is created from it.
  decoder->SetKeyboardLayout(9, layout);

  std::vector<ScoredTokenSequence> out;
  ASSERT_GT(decoder->Decode(keyboard::decoder::test_util::WordGesture(layout, "dog", 6), &out),
            0);
  EXPECT_EQ("dog", out[0].tokens[0].first);
  EXPECT_EQ(9, out[0].tokens[0].second);
  // The total adds the language model score to the spatial one, so this holds as long as the model
  // score is not positive.
  EXPECT_GE(out[0].score, out[0].total_score);

  // The sequences feed the engine's bulk input: one edge per token, tagged
  // with the sub-decoder's language.
  RecordingBulkInput bulk;
  hmm::BulkInputLatticeBuilder builder(&bulk);
  ASSERT_TRUE(builder.Append(out, 1000));
  ASSERT_FALSE(bulk.tokens.empty());
  EXPECT_EQ(std::make_pair(std::string("dog"), 9), bulk.tokens[0]);
  // Each sequence closes with one end record, however many tokens it has.
  EXPECT_EQ(out.size(), bulk.ends);

  std::vector<ScoredCandidate> raw;
  // A second word runs on the decoder and session left by the first decode, which shows that they
  // can be used again.
  const int count =
      decoder->DecodeCandidates(keyboard::decoder::test_util::WordGesture(layout, "hello", 6), &raw);
  EXPECT_EQ(static_cast<int>(raw.size()), count);
  ASSERT_FALSE(raw.empty());
  EXPECT_EQ("hello", raw[0].text);
  // The session dies before the lexicons and models it points into.
  decoder.reset();
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace quorra
