/*
 * Exercises the state decoder, the arbiter that decides which tokens may extend a path, and the
 * ordering of states at a vertex. Decoder tests build a token lattice by hand, add words to a fake
 * model under reversed keys, apply a setting with Use, run Decode and read the values back per end
 * vertex. Arbiter tests feed tokens straight to an arbiter, last token first, and look at what it
 * refuses. The ordering tests work on hand-scored states with no decoder object at all.
 */
#include "quorra/engine/hmm/internal/decoder/state_decoder.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/dictionary_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/internal/decoder/state_arbiter.h"
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_from_start_recorder.h"
#include "quorra/engine/hmm/lib/lattice/lattice_best_path_to_end_recorder.h"
#include "testing/fake_generation_model.h"
#include "testing/fake_state_provider.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using proto::DecoderSetting;
using proto::SubStateDecoderSetting;

// A token edge whose output token is its source token (typed as spelled).
TokenEdge Token(int start, int end, const std::string& text, float score = -1.0f,
                uint32_t id = 0) {
  TokenEdge e;
  e.start_vertex = static_cast<int16_t>(start);
  e.end_vertex = static_cast<int16_t>(end);
  e.score = score;
  e.token.text = text;
  // An `id` of 0 means "derive it from the first letter", so tokens with the same first letter
  // share an id unless one is passed.
  e.token.id = id != 0 ? id : 0x01000000u | static_cast<unsigned char>(text[0]);
  e.source_token = e.token;
  e.flags = TokenEdge::kAllBest;
  return e;
}

// The same token as a replacement of what the input spelled.
TokenEdge Changed(TokenEdge e) {
  e.flags = 0;
  // Flipping a bit makes the source id differ from the output id whatever it was before, while
  // text and score stay the same.
  e.source_token.id ^= 0x80;
  return e;
}

WordInfo Word(float dictionary_score, float base_score = 0.0f) {
  WordInfo info;
  info.dictionary_score = dictionary_score;
  info.base_score = base_score;
  return info;
}

// Types are plain numbers so that a test can name ones the decoder does not know. Their order
// becomes the order of the sub decoders.
DecoderSetting Setting(std::initializer_list<int> types) {
  DecoderSetting setting;
  setting.set_state_lattice_max_edges_per_vertex(16);
  for (int type : types) {
    setting.add_sub_state_decoder()->set_decoder_type(
        static_cast<SubStateDecoderSetting::StateDecoderType>(type));
  }
  return setting;
}

// Members are destroyed in reverse order, so `decoder_`, declared last, goes while the lattice,
// models and recorders it borrows are still alive.
class StateDecoderTest : public ::testing::Test {
 protected:
  StateDecoderTest()
      : selections_(&tokens_),
        decoder_(&tokens_, &model_, &prediction_, &separators_, nullptr, &selections_,
                 &from_start_, &to_end_, &second_to_end_) {
    tokens_.SetCapacity(8);
    to_end_.SetCapacity(16);
  }

  // Words are keyed by their tokens' texts, last token first.
  void Use(const DecoderSetting& setting) {
    decoder_.SetSetting(setting);
    decoder_.SetGenerationModel(&model_);
  }
  void Decode() {
    // The state decoder empties only its own lattice and path store. The recorders belong to the
    // fixture, so they are cleared here; otherwise best scores of an earlier decode could survive
    // into the next one.
    from_start_.Truncate(0);
    to_end_.Reset(0);
    decoder_.Decode(0);
  }
  // Values come in the order of the vertex's list, unsorted, so that tests can check the order as
  // well.
  std::vector<std::string> Values(int vertex) {
    std::vector<std::string> out;
    for (const DecodingState& s : decoder_.state_lattice().Edges(vertex)) {
      std::string value;
      EXPECT_TRUE(s.provider->GetValue(s, &value));
      out.push_back(value);
    }
    return out;
  }

  TokenLattice tokens_;
  testing_util::FakeGenerationModel model_;
  testing_util::FakeGenerationModel prediction_;
  SeparatorManager separators_;
  TokenSelectionTable selections_;
  LatticeBestPathFromStartRecorder from_start_;
  LatticeBestPathToEndRecorder to_end_;
  LatticeBestPathToEndRecorder second_to_end_;
  StateDecoder decoder_;
};

TEST_F(StateDecoderTest, UnknownDecoderTypesAreLoggedAndSkipped) {
  testing_util::ScopedLogCapture log;
  // Types 4 and 6 are the plain and the transliterating dictionary decoder; 3 and 0 have no
  // decoder. The two that remain keep their relative order, as the checks on positions 0 and 1
  // show.
  Use(Setting({4, 3, 6, 0}));
  EXPECT_EQ(log.Count(6, "Unkown decoder type : 3"), 1);
  EXPECT_EQ(log.Count(6, "Unkown decoder type : 0"), 1);
  ASSERT_EQ(decoder_.sub_decoders().size(), 2u);
  const DecodingState none;
  EXPECT_EQ(decoder_.sub_decoders()[0]->GetStateType(none), 2);
  EXPECT_NE(dynamic_cast<T13nDictionaryStateDecoder*>(decoder_.sub_decoders()[1].get()),
            nullptr);
}

TEST_F(StateDecoderTest, TokenPathsSpellingWordsBecomeStates) {
  tokens_.AddEdge(Token(0, 1, "c", -1.0f));
  tokens_.AddEdge(Token(1, 2, "a", -2.0f));
  tokens_.AddEdge(Token(2, 3, "t", -0.5f));
  WordInfo cat_word = Word(-4.0f, -0.25f);
  cat_word.flags = 2;  // its flag bit 1 goes to bit 0 of the second byte
  const uint64_t cat = model_.Add("tac", "cat", cat_word);
  model_.Add("ta", "at", Word(-1.0f));
  DecoderSetting setting = Setting({4});
  setting.set_word_penalty(-0.125f);
  Use(setting);
  Decode();

  // "at" would start at vertex 1, where no word ends: not made.
  ASSERT_EQ(Values(3), std::vector<std::string>({"cat"}));
  const DecodingState& s = decoder_.state_lattice().Edges(3)[0];
  EXPECT_EQ(s.entry_id, cat);
  EXPECT_EQ(s.start_vertex, 0);
  EXPECT_EQ(s.end_vertex, 3);
  // The token scores -1, -2 and -0.5 give -3.5, and the word's base score makes it -3.75. The
  // estimate adds the dictionary score -4 and the word penalty -0.125, giving -7.875.
  EXPECT_FLOAT_EQ(s.score, -3.5f - 0.25f);
  EXPECT_FLOAT_EQ(s.dictionary_score, -4.0f);
  EXPECT_FLOAT_EQ(s.estimate, s.score - 4.0f - 0.125f);
  EXPECT_EQ(s.flags & (DecodingState::kExact | DecodingState::kStartsAtBoundary |
                       DecodingState::kHasSecondFlagEdge),
            DecodingState::kExact | DecodingState::kStartsAtBoundary);
  EXPECT_EQ(s.second_flags, DecodingState::kSecondWordFlag1);
  // The single state spans the whole lattice, so the best path from the start to vertex 3 and the
  // best path from vertex 0 to the end both cost that one estimate.
  EXPECT_FLOAT_EQ(from_start_.GetBestScore(3), s.score - 4.0f - 0.125f);
  EXPECT_FLOAT_EQ(to_end_.GetBestScore(0), s.score - 4.0f - 0.125f);

  std::vector<const TokenEdge*> edges;
  ASSERT_TRUE(decoder_.GetTokenEdges(s, &edges));
  ASSERT_EQ(edges.size(), 3u);
  EXPECT_EQ(edges[0]->token.text + edges[1]->token.text + edges[2]->token.text, "cat");
  DecodingState broken = s;
  // Keeps the length of 3 but starts one entry later, so the path reaches past the end of the run
  // stored for vertex 3 and must be refused.
  broken.path = StatePathOffset(s.path) + 1 | 3u << 24;
  EXPECT_FALSE(decoder_.GetTokenEdges(broken, &edges));

  // Once a word ends at vertex 1, "at" may follow it.
  model_.Add("c", "c", Word(-1.0f));
  Decode();
  EXPECT_EQ(Values(3), std::vector<std::string>({"at", "cat"}));

  // The dictionary decoders do everything vertex by vertex.
  int first = 0;
  decoder_.DecodeIncremental(0, &first);
  // `first` was set to 0 beforehand, so 0x7fff shows that the call did write its "nothing changed"
  // result.
  EXPECT_EQ(first, 0x7fff);
}

// Deleting the last letter of "catss": the state lattice ends with "cat"
// again, as when "cats" was typed afresh, and not at a vertex without
// states.
TEST_F(StateDecoderTest, TruncatedLatticesEndAtTheirLastStates) {
  tokens_.AddEdge(Token(0, 1, "c"));
  tokens_.AddEdge(Token(1, 2, "a"));
  tokens_.AddEdge(Token(2, 3, "t"));
  tokens_.AddEdge(Token(3, 4, "s"));
  tokens_.AddEdge(Token(4, 5, "s"));
  model_.Add("tac", "cat", Word(-1.0f));
  // With these two words only vertices 3 and 5 have states; "cats" is not a word, which leaves
  // vertex 4 empty.
  model_.Add("sstac", "catss", Word(-1.0f));
  Use(Setting({4}));
  Decode();
  ASSERT_EQ(decoder_.state_lattice().largest_vertex(), 5);
  // Dropping vertex 5 would leave the empty vertex 4 as the end, so the lattice is cut further,
  // back to 3.
  decoder_.Truncate(5);
  EXPECT_EQ(decoder_.state_lattice().largest_vertex(), 3);
  // This removes "cat" too, and since no word ends at vertex 1 or 2, nothing is left.
  decoder_.Truncate(2);
  EXPECT_TRUE(decoder_.state_lattice().empty());
  // Truncating has not touched the token lattice, so both words can be made again from it.
  decoder_.Decode(0);
  EXPECT_EQ(Values(5), std::vector<std::string>({"catss"}));
}

TEST_F(StateDecoderTest, MarkedSourceTokensEarnTheSettingBonus) {
  TokenEdge initial = Token(0, 1, "k", -1.0f);
  // The bit is set on the source token alone; the output token keeps its id and the word is still
  // found under "k".
  initial.source_token.id |= 1u << 21;
  tokens_.AddEdge(initial);
  model_.Add("k", "k", Word(-1.0f));
  DecoderSetting setting = Setting({4});
  setting.set_float_21(-3.0f);
  Use(setting);
  Decode();
  ASSERT_EQ(decoder_.state_lattice().EdgeCount(1), 1);
  // The token score -1 plus the setting's -3. The bonus goes into the score itself and not just
  // into the estimate.
  EXPECT_FLOAT_EQ(decoder_.state_lattice().Edges(1)[0].score, -4.0f);
}

TEST_F(StateDecoderTest, TransliterationValuesDropPercentSigns) {
  tokens_.AddEdge(Token(0, 1, "x"));
  model_.Add("x", "c%at", Word(-1.0f));
  Use(Setting({4, 6}));
  Decode();
  // Both sub decoders put a state for the same word into the same list, in the order of the
  // setting: the plain one keeps "c%at", the transliterating one gives "cat".
  EXPECT_EQ(Values(1), std::vector<std::string>({"c%at", "cat"}));
}

TEST_F(StateDecoderTest, PathsTooLongForThePathStoreMakeNoState) {
  // 255 edges fit a path's 8-bit length, 256 do not.
  for (int v = 0; v < 256; ++v) tokens_.AddEdge(Token(v, v + 1, "a"));
  // Both words start at vertex 0 and differ by one token. The 255-token word would also fit from
  // vertex 1 to 256, but no word ends at vertex 1, so vertex 256 stays empty once the longer path
  // is refused.
  model_.Add(std::string(255, 'a'), "long", Word(-1.0f));
  model_.Add(std::string(256, 'a'), "longer", Word(-1.0f));
  Use(Setting({4}));
  Decode();
  EXPECT_EQ(Values(255), std::vector<std::string>({"long"}));
  EXPECT_TRUE(Values(256).empty());
}

TEST_F(StateDecoderTest, BeamWidthPrunesPathsFarBelowTheBestAtTheirStart) {
  tokens_.AddEdge(Token(0, 1, "c", -1.0f));
  tokens_.AddEdge(Token(1, 2, "a", -1.0f));
  tokens_.AddEdge(Token(1, 2, "x", -5.0f));
  tokens_.AddEdge(Token(2, 3, "t", -1.0f));
  // Makes vertex 1 the end of a word, without which neither "at" nor "xt" could start there.
  model_.Add("c", "c", Word(-1.0f));
  model_.Add("ta", "at", Word(-1.0f));
  model_.Add("tac", "cat", Word(-1.0f));
  model_.Add("tx", "xt", Word(-1.0f));
  // "xt" reaches vertex 1 four below the best path there ("at").
  const struct {
    float beam;
    bool xt_made;
  } cases[] = {{0.0f, true}, {1.0f, false}, {10.0f, true}};
  // Back to vertex 1, "at" adds up to -2 and "xt" to -6. A beam of 1 therefore drops "xt" and a
  // beam of 10 keeps it, while 0 turns pruning off. "cat" stays in all three cases, since its
  // start at vertex 0 has no better path to lose to.
  for (const auto& c : cases) {
    DecoderSetting setting = Setting({4});
    setting.set_token_path_beam_width(c.beam);
    Use(setting);
    Decode();
    const std::vector<std::string> values = Values(3);
    EXPECT_EQ(std::count(values.begin(), values.end(), "xt"), c.xt_made ? 1 : 0) << c.beam;
    EXPECT_EQ(std::count(values.begin(), values.end(), "cat"), 1) << c.beam;
  }
}

TEST_F(StateDecoderTest, DecodeSelectsTheBestStatesPerVertex) {
  tokens_.AddEdge(Token(0, 1, "x"));
  model_.Add("x", "low", Word(-5.0f));
  model_.Add("x", "high", Word(-1.0f));
  model_.Add("x", "mid", Word(-3.0f));
  DecoderSetting setting = Setting({4});
  Use(setting);
  Decode();
  // With no best count set the list stays as the words were found, which here is the order in
  // which they were added.
  EXPECT_EQ(Values(1), std::vector<std::string>({"low", "high", "mid"}));
  setting.set_state_best_count(1);
  Use(setting);
  Decode();
  // "high" has the best estimate, -1 for the token and -1 for the word. The other two may come in
  // either order, so just the front is compared.
  EXPECT_EQ(Values(1)[0], "high");
}

class StateArbiterTest : public ::testing::Test {
 protected:
  StateArbiterTest() : selections_(&tokens_) {
    // Read last token first, the path c, b, a has a word at every length, so a refusal in the
    // tests below comes from an arbiter rule and not from a missing key.
    for (const char* key : {"cba", "cb", "c"}) model_.Add(key, key, Word(-1.0f));
  }
  TokenLattice tokens_;
  testing_util::FakeGenerationModel model_;
  SeparatorManager separators_;
  TokenSelectionTable selections_;
};

TEST_F(StateArbiterTest, ChangedTokensPerPathAreLimited) {
  StateArbiter one(&model_, &separators_, &selections_, 1, 0.0f);
  EXPECT_TRUE(one.Accept(Changed(Token(2, 3, "c"))));
  // A second changed token exceeds the limit of 1. The refused token is not put on the path, so
  // the plain "b" can take its place and the two Pops below remove exactly "b" and "c".
  EXPECT_FALSE(one.Accept(Changed(Token(1, 2, "b"))));
  EXPECT_TRUE(one.Accept(Token(1, 2, "b")));
  one.Pop();
  one.Pop();
  // Popping the changed token frees its place.
  EXPECT_TRUE(one.Accept(Token(2, 3, "c")));
  EXPECT_TRUE(one.Accept(Changed(Token(1, 2, "b"))));

  // With a limit of 0 even the first changed token is refused, while tokens typed as spelled still
  // pass.
  StateArbiter none(&model_, &separators_, &selections_, 0, 0.0f);
  EXPECT_FALSE(none.Accept(Changed(Token(2, 3, "c"))));
  EXPECT_TRUE(none.Accept(Token(2, 3, "c")));
}

TEST_F(StateArbiterTest, ABulkStartTokenEndsThePath) {
  StateArbiter arbiter(&model_, &separators_, &selections_, 0, 0.0f);
  TokenEdge bulk = Token(2, 3, "c");
  // Marks the token as one that no earlier token may precede. The word "c" on its own still
  // matches, but the path cannot be extended to "cb".
  bulk.token.id |= StateArbiter::kPathEndBit;
  bulk.source_token = bulk.token;
  ASSERT_TRUE(arbiter.Accept(bulk));
  GenerationModelInterface::TokenIterator* words = nullptr;
  ASSERT_TRUE(arbiter.IsMatched(&words));
  std::string value;
  ASSERT_TRUE(words->GetValue(&value));
  EXPECT_EQ(value, "c");
  EXPECT_FALSE(arbiter.Accept(Token(1, 2, "b")));
  // Takes the marked token off again, and with it the end it put to the path.
  arbiter.Pop();
  // Only as the last token of a word, never before another.
  ASSERT_TRUE(arbiter.Accept(Token(2, 3, "c")));
  TokenEdge earlier = Token(1, 2, "b");
  earlier.token.id |= StateArbiter::kPathEndBit;
  earlier.source_token = earlier.token;
  EXPECT_FALSE(arbiter.Accept(earlier));
  // The refused marked token has left the path at "c", so the unmarked "b" and then "a" are
  // accepted as usual.
  EXPECT_TRUE(arbiter.Accept(Token(1, 2, "b")));
  EXPECT_TRUE(arbiter.Accept(Token(0, 1, "a")));
}

TEST_F(StateArbiterTest, PathsDoNotReachBackPastAWordSeparator) {
  // The path may reach back to vertex 1, as the token 1-2 does, but the token 0-1 would carry it
  // past the separator there.
  separators_.Set(1, 2);
  StateArbiter arbiter(&model_, &separators_, &selections_, 0, 0.0f);
  ASSERT_TRUE(arbiter.Accept(Token(2, 3, "c")));
  ASSERT_TRUE(arbiter.Accept(Token(1, 2, "b")));
  EXPECT_FALSE(arbiter.Accept(Token(0, 1, "a")));
  // Tokens the user's selections cut into are refused too.
  arbiter.Reset();
  TokenInfo selected;
  selected.id = 42;
  ASSERT_TRUE(tokens_.AddEdge(Token(2, 3, "c")));
  // The selection covers vertices 1 to 3, so the token 2-3 is a mere part of it and cannot be used
  // alone.
  ASSERT_TRUE(selections_.SelectToken({1, 3}, selected));
  EXPECT_FALSE(arbiter.Accept(Token(2, 3, "c")));
}

// SelectBest over hand-made states.
class SelectBestTest : public ::testing::Test {
 protected:
  // Score and estimate are given separately because they play different parts: the bounded list
  // evicts by score, whereas SelectBest orders by estimate. All states end at vertex 1 and so
  // compete in one list.
  DecodingState State(float score, float estimate, const StateInfoProviderInterface* provider,
                      int word_id) {
    DecodingState s;
    s.start_vertex = 0;
    s.end_vertex = 1;
    s.score = score;
    s.estimate = estimate;
    s.provider = provider;
    s.word_id = word_id;
    return s;
  }
  std::vector<int> Words() const {
    std::vector<int> out;
    for (const DecodingState& s : lattice_.Edges(1)) out.push_back(s.word_id);
    return out;
  }
  // Type 7 is the one SelectBest treats as confident; type 2 stands for ordinary words.
  testing_util::FakeStateProvider word_{2};
  testing_util::FakeStateProvider confident_{7};
  StateLattice lattice_;
};

TEST_F(SelectBestTest, ConfidentStatesComeFirstThenTheHigherEstimates) {
  lattice_.SetCapacity(8);
  lattice_.AddEdge(State(-1.0f, -1.0f, &word_, 1));
  lattice_.AddEdge(State(-2.0f, -9.0f, &confident_, 2));
  lattice_.AddEdge(State(-3.0f, -3.0f, &word_, 3));
  lattice_.AddEdge(State(-4.0f, -0.5f, &word_, 4));
  const struct {
    int count;
    std::vector<int> words;
  } cases[] = {
      {0, {1, 2, 3, 4}},  // insertion order
      {4, {1, 2, 3, 4}},  // not below the count: as it is
      {2, {2, 4}},        // then the rest in any order
  };
  // The cases share one lattice and SelectBest reorders it in place, so the counts that change
  // nothing have to run before the count of 2. That last one puts word 2 first, confident despite
  // its estimate of -9, then word 4 with -0.5.
  for (const auto& c : cases) {
    StateDecoder::SelectBest(&lattice_, 1, c.count);
    const std::vector<int> words = Words();
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(std::vector<int>(words.begin(), words.begin() + c.words.size()), c.words)
        << c.count;
  }
}

TEST_F(SelectBestTest, AFullListStillEvictsItsLowestScoreAfterward) {
  lattice_.SetCapacity(3);
  // Four pushes overflow the list (the score -4 state falls out).
  lattice_.AddEdge(State(-1.0f, -5.0f, &word_, 1));
  lattice_.AddEdge(State(-2.0f, -1.0f, &word_, 2));
  lattice_.AddEdge(State(-4.0f, -0.5f, &word_, 4));
  lattice_.AddEdge(State(-3.0f, -9.0f, &word_, 3));
  const DecodingState* first = &lattice_.Edges(1)[0];
  StateDecoder::SelectBest(&lattice_, 1, 1);
  // Words 1, 2 and 3 are left, with estimates -5, -1 and -9, so word 2 moves to the front.
  EXPECT_EQ(Words()[0], 2);
  // Reordered where the states are kept: pointers to them stay valid.
  EXPECT_EQ(&lattice_.Edges(1)[0], first);
  // Better than the lowest kept score (-3): that state, and only it, goes.
  lattice_.AddEdge(State(-2.5f, -2.0f, &word_, 5));
  std::vector<int> words = Words();
  // Only the first place is fixed after SelectBest, and additions may move states, so the ids are
  // sorted before they are compared.
  std::sort(words.begin(), words.end());
  EXPECT_EQ(words, std::vector<int>({1, 2, 5}));
  // Has the best estimate of all but the lowest score, and eviction goes by score, so the new
  // state itself is the one that falls out.
  lattice_.AddEdge(State(-10.0f, 0.0f, &word_, 6));
  words = Words();
  std::sort(words.begin(), words.end());
  EXPECT_EQ(words, std::vector<int>({1, 2, 5}));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
