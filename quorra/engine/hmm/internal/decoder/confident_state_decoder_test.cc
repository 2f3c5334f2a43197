/*
 * Runs the confident decoder over a two-letter input and checks the states it leaves in the
 * lattice: their scores, flags, ids and the text read back through them. The harness owns the
 * lattices, the token selections and a fake model, while each test picks the settings and adds the
 * words it needs. Tokens and words go in before decoding, which then climbs from vertex 0. The
 * later tests cover what carries over between decodes: the reset after a new model, re-decoding in
 * place after a truncation, and the release of iterators.
 */
#include "quorra/engine/hmm/internal/decoder/confident_state_decoder.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/bfs_dictionary_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/sub_state_decoder_test_util.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kWarning = 5;

// Two sure letters; each alone is a one-token word.
struct Typed : SubStateDecoderHarness {
  // "ab" is not a word here, so vertex 2 can get only a literal unless a test adds one. The id is
  // given to both tokens.
  explicit Typed(uint32_t id = 1) {
    AddToken(0, 1, "a", -1.0f, TokenEdge::kAllBest, id);
    AddToken(1, 2, "b", -2.0f, TokenEdge::kAllBest, id);
    model.Add("a", "A", Info(-1.0f));
    model.Add("b", "B", Info(-1.0f));
  }
  void DecodeAll(ConfidentStateDecoder* decoder, int last) {
    for (int v = 0; v <= last; ++v) decoder->DecodeVertex(v);
  }
};

TEST(ConfidentStateDecoderTest, TheBestWordFromTheLastSeparator) {
  Typed h;
  // The dictionary score is -3 and the base score -0.25; the two differ so that the sums below
  // show where each one goes.
  const uint64_t entry = h.model.Add("ab", "AB", Info(-3.0f, 0, -0.25f));
  ConfidentStateDecoder decoder(&h.context, proto::SubStateDecoderSetting());
  decoder.SetGenerationModel(&h.model);
  h.DecodeAll(&decoder, 2);

  // "b" is a word as well, but it starts at 1 and not at the last word start, so it makes no
  // state.
  ASSERT_EQ(h.states.EdgeCount(2), 1);
  const DecodingState& state = h.states.Edges(2)[0];
  EXPECT_EQ(decoder.GetStateType(state), 7);
  // A synthetic id; the word is still found through it.
  EXPECT_NE(state.entry_id, entry);
  std::string value;
  ASSERT_TRUE(decoder.GetValue(state, &value));
  EXPECT_EQ(value, "AB");
  // The two start out different, so the comparison fails if neither call writes its result.
  uint16_t fingerprint = 0, expected = 1;
  ASSERT_TRUE(decoder.GetFingerprint(state, &fingerprint));
  h.model.GetFingerprint(entry, &expected);
  EXPECT_EQ(fingerprint, expected);
  EXPECT_EQ(decoder.GetDictionaryIndex(state), 0);
  EXPECT_EQ(state.start_vertex, 0);
  // Base -0.25, dictionary -3 and tokens -1 + -2 = -3 add up to -6.25.
  EXPECT_FLOAT_EQ(state.estimate, -0.25f - 3.0f - 3.0f);
  EXPECT_FLOAT_EQ(state.score, -0.25f - 3.0f);
  EXPECT_FLOAT_EQ(state.dictionary_score, -3.0f);
  EXPECT_NE(state.second_flags & kStateCleanPath, 0);
  EXPECT_EQ(h.PathText(state), "ab");
  // The recorder sees the fixed -80 even for a word whose own score is -3.25.
  EXPECT_FLOAT_EQ(h.from_start.GetBestScore(2), -80.0f);

  int changed = 0;
  decoder.Decode(0, &changed);
  EXPECT_EQ(changed, 0x7fff);
}

TEST(ConfidentStateDecoderTest, LiteralStates) {
  // The text depends on by_tokens alone. The second flag comes from literal_exact or from a code
  // point bit on every token, as in the last row.
  const struct {
    bool by_tokens;
    bool literal_exact;
    uint32_t id;
    std::string value;
    bool flag2_clear;
  } cases[] = {{false, false, 1, "AB", false},
               {true, false, 1, "ab", false},
               {false, true, 1, "AB", true},
               {true, false, kCodepointTokenBit | 'a', "ab", true}};
  for (const auto& c : cases) {
    Typed h(c.id);
    proto::SubStateDecoderSetting setting;
    // Without this "a" would become a dictionary word at vertex 1; with it each state comes from
    // the literal branch.
    setting.set_use_dictionary(false);
    setting.set_literal_by_tokens(c.by_tokens);
    setting.set_literal_exact(c.literal_exact);
    ConfidentStateDecoder decoder(&h.context, setting);
    decoder.SetGenerationModel(&h.model);
    h.DecodeAll(&decoder, 2);
    ASSERT_EQ(h.states.EdgeCount(2), 1);
    const DecodingState& state = h.states.Edges(2)[0];
    std::string value;
    ASSERT_TRUE(decoder.GetValue(state, &value));
    EXPECT_EQ(value, c.value);
    EXPECT_FLOAT_EQ(state.dictionary_score, -80.0f);
    EXPECT_FLOAT_EQ(state.score, -3.0f);
    // The token sum -3 plus the fixed literal dictionary score -80.
    EXPECT_FLOAT_EQ(state.estimate, -83.0f);
    EXPECT_EQ(decoder.GetDictionaryIndex(state), -1);
    EXPECT_EQ(state.second_flags, 3);
    EXPECT_NE(state.flags & DecodingState::kExact, 0);
    EXPECT_EQ((state.flags & DecodingState::kWordFlag2Clear) != 0, c.flag2_clear) << c.value;
    EXPECT_EQ(h.PathText(state), "ab");
  }
}

TEST(ConfidentStateDecoderTest, NothingWithoutAWordOrALiteral) {
  Typed h;
  proto::SubStateDecoderSetting setting;
  // Leaves the dictionary as the one source of states.
  setting.set_literal_fallback(false);
  ConfidentStateDecoder decoder(&h.context, setting);
  decoder.SetGenerationModel(&h.model);
  h.DecodeAll(&decoder, 2);
  EXPECT_EQ(h.states.EdgeCount(1), 1);  // the word "A"
  EXPECT_EQ(h.states.EdgeCount(2), 0);  // no word "ab"

  // Unsure input makes nothing either.
  SubStateDecoderHarness unsure;
  // The flags lack kAllBest, so the edge is passed over although "a" is a word.
  unsure.AddToken(0, 1, "a", -1.0f, 0);
  unsure.model.Add("a", "A", Info(-1.0f));
  ConfidentStateDecoder other(&unsure.context, proto::SubStateDecoderSetting());
  other.SetGenerationModel(&unsure.model);
  other.DecodeVertex(0);
  other.DecodeVertex(1);
  EXPECT_EQ(unsure.states.EdgeCount(1), 0);
}

TEST(ConfidentStateDecoderTest, ANewModelMustDecodeFromTheStart) {
  Typed h;
  ConfidentStateDecoder decoder(&h.context, proto::SubStateDecoderSetting());
  decoder.SetGenerationModel(&h.model);
  {
    testing_util::ScopedLogCapture log;
    // Starting at 2 is refused with one warning, and the reset stays pending, so the calls below
    // still have to begin at the start. Vertex 1 will do; 0 is not required.
    decoder.DecodeVertex(2);
    EXPECT_EQ(log.Count(kWarning, "Must decode from start vertex if generation model is reset, 2"),
              1);
  }
  EXPECT_EQ(h.states.EdgeCount(2), 0);
  decoder.DecodeVertex(1);
  decoder.DecodeVertex(2);
  EXPECT_EQ(h.states.EdgeCount(1), 1);
  // With no word "ab", this state is the literal one.
  EXPECT_EQ(h.states.EdgeCount(2), 1);
}

TEST(ConfidentStateDecoderTest, TruncationDecodesTheVerticesAfterTheLastConfidentEndInPlace) {
  Typed h;
  // A third letter, with a word ending at each vertex, so that no literal is made and 0 remains
  // the only confident vertex.
  h.AddToken(2, 3, "a", -1.0f);
  h.model.Add("ab", "AB", Info(-1.0f));
  h.model.Add("aba", "ABA", Info(-1.0f));
  ConfidentStateDecoder decoder(&h.context, proto::SubStateDecoderSetting());
  decoder.SetGenerationModel(&h.model);
  h.DecodeAll(&decoder, 3);
  ASSERT_EQ(h.Values(3), std::vector<std::string>{"ABA"});
  const uint64_t before = h.states.Edges(1)[0].entry_id;

  // Words record no confident end: vertices 1 and 2 are decoded again and
  // their states replaced, not added.
  h.states.Truncate(3);
  // The lattice is cut first and still holds the states at 1 and 2, which the decoder overwrites.
  decoder.Truncate(3);
  // The word is the same, but each state made draws a new serial, so its id changes.
  EXPECT_NE(h.states.Edges(1)[0].entry_id, before);
  EXPECT_EQ(h.Values(1), std::vector<std::string>{"A"});
  EXPECT_EQ(h.Values(2), std::vector<std::string>{"AB"});
  // Vertex 3 was cut from both sides, so its state is added afresh, and once.
  decoder.DecodeVertex(3);
  EXPECT_EQ(h.Values(3), std::vector<std::string>{"ABA"});

  // Once "a" is deselected the vertices make nothing new; their states stay
  // readable.
  TokenInfo other;
  other.text = "x";
  other.id = 9;
  // Selecting "x" for 0-1 makes the edge "a" unacceptable. Vertex 2 then has no word or literal
  // chain that reaches back to 0 either.
  ASSERT_TRUE(h.selections.SelectToken({0, 1}, other));
  h.states.Truncate(3);
  decoder.Truncate(3);
  // The values are still found because the records of the earlier decode were carried over with
  // their entry ids.
  EXPECT_EQ(h.Values(1), std::vector<std::string>{"A"});
  EXPECT_EQ(h.Values(2), std::vector<std::string>{"AB"});
}

TEST(ConfidentStateDecoderTest, AModelChangeReleasesTheWalks) {
  Typed h;
  // Declared before the decoder, so that it is still alive when the decoder is destroyed.
  testing_util::FakeGenerationModel next;
  ConfidentStateDecoder decoder(&h.context, proto::SubStateDecoderSetting());
  decoder.SetGenerationModel(&h.model);
  // One iterator for the dictionary walk and one for looking up single tokens.
  EXPECT_EQ(h.model.live_iterators(), 2);
  decoder.SetGenerationModel(&next);
  EXPECT_EQ(h.model.live_iterators(), 0);
  // A null model releases the iterators and creates no new ones.
  decoder.SetGenerationModel(nullptr);
  EXPECT_EQ(next.live_iterators(), 0);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
