/*
 * Checks which states the best-first decoder leaves in the lattice, using small token lattices and
 * a fake generation model. The decoding tests share one order: fill a harness with tokens and
 * words, construct the decoder from the harness context, hand it the model, then decode vertices
 * from 0 upwards. Results are read from the harness's state lattice and recorders, with values
 * resolved through each state's provider. Further tests compare the output with the backward
 * dictionary decoder and check that StateDecoder creates the right decoder classes.
 */
#include "quorra/engine/hmm/internal/decoder/bfs_dictionary_state_decoder.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/auto_completion_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/confident_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/dictionary_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/sub_state_decoder_test_util.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kError = 6;

proto::SubStateDecoderSetting PrefixSetting(float penalty = -2.3f) {
  proto::SubStateDecoderSetting setting;
  setting.set_decoder_type(proto::SubStateDecoderSetting::BFS_DICTIONARY_STATE_DECODER);
  setting.set_bfs_mode(proto::SubStateDecoderSetting::BFS_MODE_LIMITED);
  setting.set_prefix_penalty(penalty);
  return setting;
}

// Ascending order matters: whether a word may start at a vertex, and the best score up to it, come
// from the vertices decoded before.
void DecodeAll(StateDecoderBase* decoder, int last) {
  for (int v = 0; v <= last; ++v) decoder->DecodeVertex(v);
}

// Returns the first state at the vertex with that value, or null. It asks the state's provider, so
// the decoder that made the state must still exist.
const DecodingState* FindState(const SubStateDecoderHarness& h, int vertex,
                               const std::string& value) {
  for (const DecodingState& s : h.states.Edges(vertex)) {
    std::string v;
    if (s.provider->GetValue(s, &v) && v == value) return &s;
  }
  return nullptr;
}

// "a" then "b": the word "ab" is spelled whole at 2, "abc" only begun.
struct TwoLetters : SubStateDecoderHarness {
  // Both tokens score -1, so the path "ab" costs -2, and the word penalty of -0.5 appears only in
  // estimates and recorded edges.
  TwoLetters() {
    context.word_penalty = -0.5f;
    AddToken(0, 1, "a", -1.0f);
    AddToken(1, 2, "b", -1.0f);
  }
};

TEST(BFSDictionaryStateDecoderTest, ExactWordsAndCompletions) {
  TwoLetters h;
  h.model.Add("ab", "AB", Info(-2.0f));
  h.model.Add("abc", "ABC", Info(-3.0f));
  BFSDictionaryStateDecoder decoder(&h.context, PrefixSetting());
  decoder.SetGenerationModel(&h.model);
  DecodeAll(&decoder, 2);

  const DecodingState* exact = FindState(h, 2, "AB");
  ASSERT_NE(exact, nullptr);
  EXPECT_EQ(decoder.GetStateType(*exact), 2);
  EXPECT_EQ(exact->start_vertex, 0);
  // The state's score holds the two tokens only, -1 and -1; the dictionary's -2 stays in its own
  // field until the estimate adds it.
  EXPECT_FLOAT_EQ(exact->score, -2.0f);
  EXPECT_FLOAT_EQ(exact->dictionary_score, -2.0f);
  EXPECT_FLOAT_EQ(exact->estimate, -2.0f - 2.0f - 0.5f);
  EXPECT_EQ(h.PathText(*exact), "ab");
  EXPECT_EQ(exact->flags & DecodingState::kExact, DecodingState::kExact);
  EXPECT_NE(exact->second_flags & kStateCleanPath, 0);

  const DecodingState* begun = FindState(h, 2, "ABC");
  ASSERT_NE(begun, nullptr);
  EXPECT_EQ(decoder.GetStateType(*begun), 4);
  // A completion pays the prefix penalty on top of the same token path: -2.0 - 2.3 = -4.3.
  EXPECT_FLOAT_EQ(begun->score, -2.0f - 2.3f);
  // The stored path covers the tokens read so far, not the letter still to come.
  EXPECT_EQ(h.PathText(*begun), "ab");
  // At 1 both words are only begun.
  EXPECT_EQ(h.states.EdgeCount(1), 2);
  // The whole word wins at vertex 2: -4.5 against -2 - 2.3 - 3 - 0.5 = -7.8 for the completion.
  EXPECT_FLOAT_EQ(h.from_start.GetBestScore(2), -2.0f - 2.0f - 0.5f);

  int changed = 0;
  decoder.Decode(0, &changed);
  EXPECT_EQ(changed, 0x7fff);
}

// The limit is twice int_31, so 1 keeps two completions and 5 would allow ten. -1 keeps all of
// them, while 0 keeps none.
TEST(BFSDictionaryStateDecoderTest, CompletionLimitHoldsBackTheWorstCompletions) {
  struct Case {
    int int_31;
    std::vector<std::string> completions;  // best first
  } cases[] = {{-1, {"ABC", "ABD", "ABE"}},
               {0, {}},
               {1, {"ABC", "ABD"}},
               {5, {"ABC", "ABD", "ABE"}},
               {1 << 29, {"ABC", "ABD", "ABE"}}};  // nothing reserved for the limit
  for (const Case& c : cases) {
    TwoLetters h;
    h.context.int_31 = c.int_31;
    // Added first although it ranks last, so the order of insertion cannot pass for the order by
    // estimate. The three completions share path and penalty and differ only in dictionary score.
    h.model.Add("abe", "ABE", Info(-3.0f));
    // The whole word has the worst dictionary score, yet it must survive each limit, since the
    // limit applies to completions alone.
    h.model.Add("ab", "AB", Info(-9.0f));
    h.model.Add("abc", "ABC", Info(-1.0f));
    h.model.Add("abd", "ABD", Info(-2.0f));
    BFSDictionaryStateDecoder decoder(&h.context, PrefixSetting());
    decoder.SetGenerationModel(&h.model);
    DecodeAll(&decoder, 2);
    std::vector<std::string> completions;
    bool exact_seen = false;
    for (const DecodingState& s : h.states.Edges(2)) {
      std::string v;
      ASSERT_TRUE(decoder.GetValue(s, &v));
      if (decoder.GetStateType(s) == 2) {
        exact_seen = true;
      } else {
        completions.push_back(v);
      }
    }
    EXPECT_TRUE(exact_seen) << c.int_31;
    if (c.int_31 >= 0) {
      // Held back completions come after the exact words, best first.
      EXPECT_EQ(completions, c.completions) << c.int_31;
    } else {
      // Without a limit, completions keep the order of the walk, so only the set is compared.
      std::sort(completions.begin(), completions.end());
      EXPECT_EQ(completions, c.completions);
    }
  }
  // Doubling a huge setting saturates instead of wrapping to "keep all".
  SubStateDecoderHarness h;
  // Doubling would need 33 bits in a signed integer; the limit stops at the ends of the int range
  // instead.
  h.context.int_31 = INT_MAX;
  EXPECT_EQ(BFSDictionaryStateDecoder(&h.context, PrefixSetting()).completion_limit(), INT_MAX);
  h.context.int_31 = INT_MIN;
  EXPECT_EQ(BFSDictionaryStateDecoder(&h.context, PrefixSetting()).completion_limit(), INT_MIN);
}

// The same edit is judged against the length of the path: it drops the one-letter word at 1 but is
// accepted for the longer "ab" at 2. "AB" starts at 0, so losing "A" does not hinder it.
TEST(BFSDictionaryStateDecoderTest, LatinPrunerDropsEditedShortWords) {
  SubStateDecoderHarness h;
  // One edit under a one-letter token, one more letter without edits.
  h.AddToken(0, 1, "a", -1.0f, TokenEdge::kAllBest, 1, 1, 1);
  h.AddToken(1, 2, "b", -1.0f);
  h.model.Add("a", "A", Info(-1.0f));
  h.model.Add("ab", "AB", Info(-1.0f));

  proto::SubStateDecoderSetting setting;
  setting.set_pruner_name("LatinPathBasedStatePruner");
  BFSDictionaryStateDecoder decoder(&h.context, setting);
  ASSERT_TRUE(decoder.has_path_pruner());
  decoder.SetGenerationModel(&h.model);
  DecodeAll(&decoder, 2);
  EXPECT_TRUE(h.Values(1).empty());
  EXPECT_EQ(h.Values(2), std::vector<std::string>{"AB"});

  SubStateDecoderHarness other;
  other.AddToken(0, 1, "a", -1.0f, TokenEdge::kAllBest, 1, 1, 1);
  other.model.Add("a", "A", Info(-1.0f));
  testing_util::ScopedLogCapture log;
  // A wrong name is logged in the constructor and leaves no pruner, so the edited "a" that was
  // dropped above now yields its state.
  setting.set_pruner_name("latin");
  BFSDictionaryStateDecoder unpruned(&other.context, setting);
  EXPECT_EQ(log.Count(kError, "Invalid path based pruning arbiter name: latin"), 1);
  EXPECT_FALSE(unpruned.has_path_pruner());
  unpruned.SetGenerationModel(&other.model);
  DecodeAll(&unpruned, 1);
  EXPECT_EQ(other.Values(1), std::vector<std::string>{"A"});
}

// The default ratio is zero and creates no arbiter. With a ratio set, the second half checks its
// effect on a word that has only been begun.
TEST(BFSDictionaryStateDecoderTest, PrefixArbiterOnlyWithARatio) {
  SubStateDecoderHarness empty;
  proto::SubStateDecoderSetting setting = PrefixSetting();
  EXPECT_FALSE(BFSDictionaryStateDecoder(&empty.context, setting).has_prefix_arbiter());
  setting.set_prefix_ratio(0.5f);
  EXPECT_TRUE(BFSDictionaryStateDecoder(&empty.context, setting).has_prefix_arbiter());

  // A ratio near 1 offers prefixes over sure tokens only.
  setting.set_prefix_ratio(0.9f);
  // The two rounds differ only in the edge's kAllBest flag, so the flag alone decides whether
  // "ABC" is offered after "a".
  for (const uint8_t flags : {uint8_t{0}, TokenEdge::kAllBest}) {
    SubStateDecoderHarness h;
    h.AddToken(0, 1, "a", -1.0f, flags);
    h.model.Add("abc", "ABC", Info(-1.0f));
    BFSDictionaryStateDecoder decoder(&h.context, setting);
    decoder.SetGenerationModel(&h.model);
    DecodeAll(&decoder, 1);
    EXPECT_EQ(FindState(h, 1, "ABC") != nullptr, flags != 0);
  }
}

TEST(BFSDictionaryStateDecoderTest, ValuesLoseTheRemovedSubstrings) {
  TwoLetters h;
  h.model.Add("ab", "a%b|%", Info(-1.0f));
  proto::SubStateDecoderSetting setting;
  setting.add_removed_substrings("%");
  setting.add_removed_substrings("|");
  // The empty entry must be skipped; searching for it would find a match forever. The other two
  // turn "a%b|%" into "ab|" and then "ab".
  setting.add_removed_substrings("");
  BFSDictionaryStateDecoder decoder(&h.context, setting);
  decoder.SetGenerationModel(&h.model);
  DecodeAll(&decoder, 2);
  EXPECT_EQ(h.Values(2), std::vector<std::string>{"ab"});
}

// Vertex 1 has kind 0 with the rule on, kind 2 with the rule on, and kind 0 with the rule off.
// Only the first combination keeps "b" from starting there.
TEST(BFSDictionaryStateDecoderTest, WordsStartAfterSeparatorsOrAtTheStart) {
  // "a" "b" with a plain vertex between: "b" alone may not start there.
  struct Case {
    int separator_kind;
    bool words_start_at_separators;
    bool b_alone;
  } cases[] = {{0, true, false}, {2, true, true}, {0, false, true}};
  for (const Case& c : cases) {
    SubStateDecoderHarness h;
    h.AddToken(0, 1, "a", -1.0f);
    h.AddToken(1, 2, "b", -1.0f);
    h.separators.Set(1, c.separator_kind);
    h.context.words_start_at_separators = c.words_start_at_separators;
    // Needed to make vertex 1 reachable. Without a state ending there, "b" could not start at 1 in
    // any of the cases, whatever the separator.
    h.model.Add("a", "A", Info(-1.0f));
    h.model.Add("b", "B", Info(-1.0f));
    BFSDictionaryStateDecoder decoder(&h.context, proto::SubStateDecoderSetting());
    decoder.SetGenerationModel(&h.model);
    DecodeAll(&decoder, 2);
    EXPECT_EQ(FindState(h, 2, "B") != nullptr, c.b_alone) << c.separator_kind;
  }
}

TEST(BFSDictionaryStateDecoderTest, PathRunsThatDoNotFitMakeNoState) {
  TwoLetters h;
  h.model.Add("ab", "AB", Info(-1.0f));
  // The store of vertex 2 is full: a new run's offset needs 25 bits.
  h.paths.resize(3);
  h.paths[2].resize(1u << 24);
  BFSDictionaryStateDecoder decoder(&h.context, proto::SubStateDecoderSetting());
  decoder.SetGenerationModel(&h.model);
  DecodeAll(&decoder, 2);
  // The walk does match "ab", but its path cannot be stored, and a state without a path must not
  // reach the lattice.
  EXPECT_EQ(h.states.EdgeCount(2), 0);
}

// Counts live iterators in both fake models: the old model's walk has to be gone after each
// change, and a null model must leave none behind.
TEST(BFSDictionaryStateDecoderTest, AModelChangeReleasesTheWalk) {
  TwoLetters h;
  testing_util::FakeGenerationModel next;
  BFSDictionaryStateDecoder decoder(&h.context, proto::SubStateDecoderSetting());
  decoder.SetGenerationModel(&h.model);
  EXPECT_EQ(h.model.live_iterators(), 1);
  decoder.SetGenerationModel(&next);
  EXPECT_EQ(h.model.live_iterators(), 0);
  EXPECT_EQ(next.live_iterators(), 1);
  decoder.SetGenerationModel(nullptr);
  EXPECT_EQ(next.live_iterators(), 0);
  // Decoding without a model does nothing, so the state lattice never gains a vertex.
  DecodeAll(&decoder, 2);
  EXPECT_EQ(h.states.vertex_count(), 0);
}

// What two decoders must agree on for a word state.
std::string Describe(const SubStateDecoderHarness& h, const DecodingState& s) {
  std::string value;
  s.provider->GetValue(s, &value);
  return value + " " + std::to_string(s.start_vertex) + "-" + std::to_string(s.end_vertex) + " " +
         h.PathText(s) + " " + std::to_string(s.score) + " " + std::to_string(s.dictionary_score) +
         " " + std::to_string(s.estimate) + " " + std::to_string(s.flags & 0x3f);
}

// Both decoders get the same tokens and words and must produce equal states at each vertex. "CAB"
// is there as a word that no path spells, since "c" comes last in the lattice.
TEST(BFSDictionaryStateDecoderTest, SpellsTheSameWordsAsTheDictionaryDecoder) {
  // a (0-1), two b (1-2), c (2-3); the dictionary decoder walks backwards,
  // so its keys are spelled from the last token to the first.
  const std::vector<std::pair<std::string, std::string>> words = {
      {"a", "A"}, {"ab", "AB"}, {"abc", "ABC"}, {"bc", "BC"}, {"c", "C"}, {"cab", "CAB"}};
  SubStateDecoderHarness forward, backward;
  for (SubStateDecoderHarness* h : {&forward, &backward}) {
    h->context.word_penalty = -0.5f;
    h->AddToken(0, 1, "a", -1.0f);
    h->AddToken(1, 2, "b", -1.0f);
    // The second "b" has its own score, so the two paths through vertices 1 and 2 give
    // distinguishable states.
    h->AddToken(1, 2, "b", -1.5f, TokenEdge::kAllBest, 2);
    h->AddToken(2, 3, "c", -0.25f);
    float score = -1.0f;
    for (const auto& w : words) {
      // "ab" is stored as "ba" for the backward decoder, which meets the last token first.
      const std::string key =
          h == &forward ? w.first : std::string(w.first.rbegin(), w.first.rend());
      h->model.Add(key, w.second, Info(score, 0, -0.125f));
      // Each word gets its own score, from -1 for "A" down to -3.5 for "CAB", so a mix-up of
      // entries would show in the comparison.
      score -= 0.5f;
    }
  }
  BFSDictionaryStateDecoder bfs(&forward.context, proto::SubStateDecoderSetting());
  bfs.SetGenerationModel(&forward.model);
  DictionaryStateDecoder dictionary(&backward.context);
  dictionary.SetGenerationModel(&backward.model);
  DecodeAll(&bfs, 3);
  DecodeAll(&dictionary, 3);
  for (int v = 1; v <= 3; ++v) {
    std::vector<std::string> expected, found;
    for (const DecodingState& s : backward.states.Edges(v))
      expected.push_back(Describe(backward, s));
    for (const DecodingState& s : forward.states.Edges(v)) {
      // The default setting must yield no completions: at vertex 1, "ab" and "abc" are begun but
      // may not appear.
      EXPECT_EQ(bfs.GetStateType(s), 2);
      found.push_back(Describe(forward, s));
    }
    // The decoders emit states in different orders, so both lists are sorted before comparing.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected) << v;
  }
  // Two states each for "ABC" and "BC", one per "b" edge, plus one for "C".
  EXPECT_EQ(forward.states.EdgeCount(3), 5);  // ABC and BC over either b, C
}

// Decoder types 1, 2 and 7 must each give their own class, in the order in which the setting lists
// them; the dynamic casts check the actual class behind the base pointer.
TEST(BFSDictionaryStateDecoderTest, TheStateDecoderBuildsTheBestFirstDecoders) {
  SubStateDecoderHarness h;
  testing_util::FakeGenerationModel prediction;
  StateDecoder decoder(&h.tokens, &h.model, &prediction, &h.separators, nullptr, &h.selections,
                       &h.from_start, &h.to_end, &h.to_end);
  proto::DecoderSetting setting;
  for (int type : {1, 2, 7}) {
    setting.add_sub_state_decoder()->set_decoder_type(
        static_cast<proto::SubStateDecoderSetting::StateDecoderType>(type));
  }
  decoder.SetSetting(setting);
  ASSERT_EQ(decoder.sub_decoders().size(), 3u);
  EXPECT_NE(dynamic_cast<AutoCompletionStateDecoder*>(decoder.sub_decoders()[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<BFSDictionaryStateDecoder*>(decoder.sub_decoders()[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<ConfidentStateDecoder*>(decoder.sub_decoders()[2].get()), nullptr);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
