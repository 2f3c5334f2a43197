/*
 * Runs the decoder on a small lattice in which "h" and "e" have been typed, and checks the
 * completion states it adds. The Typing fixture joins a fake prediction model, a real Viterbi
 * decoder and the harness's lattices, so a test supplies prefixes either as a confident state or
 * as a Viterbi path. The delegate scores a transition by its state's score alone, so the expected
 * numbers can be worked out by hand. Later cases replace the model with a fixed word list or add a
 * closing brace token.
 */
#include "quorra/engine/hmm/internal/decoder/auto_completion_state_decoder.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/confident_state_decoder.h"
#include "quorra/engine/hmm/internal/decoder/sub_state_decoder_test_util.h"
#include "quorra/engine/hmm/internal/decoder/viterbi_decoder.h"
#include "testing/fake_token_dictionary.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// States whose value is looked up by word id.
class MapProvider : public StateInfoProviderInterface {
 public:
  // The type decides how the decoder treats the states: 7 makes them candidates for the confident
  // prefix, while the fixture's other provider uses 2.
  explicit MapProvider(int type) : type_(type) {}
  bool GetValue(const DecodingState& state, std::string* value) const override {
    auto it = values.find(state.word_id);
    // An unknown id reports failure, which the decoder treats as unreadable text.
    if (it == values.end()) return false;
    *value = it->second;
    return true;
  }
  bool GetFingerprint(const DecodingState&, uint16_t*) const override { return false; }
  int GetDictionaryIndex(const DecodingState&) const override { return 0; }
  int GetStateType(const DecodingState&) const override { return type_; }
  std::map<int, std::string> values;

 private:
  int type_;
};

class PlainDelegate : public StateViterbiDelegate {
 public:
  float ScoreTransition(const lib::viterbi::TransitionContext<DecodingState>& c,
                        uint64_t*) override {
    // With no other term, a path's states contribute exactly the scores given to AddState.
    return c.node->state->score;
  }
  int32_t GetBeamSize(int) override { return 10; }
  bool IsValidTransition(const lib::viterbi::TransitionContext<DecodingState>&) override {
    return true;
  }
  uint64_t GetInitialStateKey() override { return 0; }
  bool UsesStateKeys() override { return false; }
  int32_t GetOrder() override { return 1; }
  bool UsesAlternateBeam(const DecodingState&, int) override { return false; }
};

// "h" then "e" typed; the prediction model knows words beginning with "he".
struct Typing : SubStateDecoderHarness {
  // The context and the Viterbi decoder receive pointers to these members, so a fixture must stay
  // in place while a decoder uses it.
  testing_util::FakeGenerationModel prediction;
  ViterbiDecoder viterbi;
  PlainDelegate delegate;
  MapProvider words{2};
  MapProvider confident{7};
  // Each state has its own allocation, so the pointers returned by AddState survive growth of this
  // vector.
  std::vector<std::unique_ptr<DecodingState>> kept;

  explicit Typing(uint32_t last_id = 1) {
    context.prediction_model = &prediction;
    context.viterbi_decoder = &viterbi;
    lib::viterbi::ViterbiDecoderOptions options;
    options.num_best_paths = 4;
    viterbi.SetSetting(options, &delegate, 0);
    AddToken(0, 1, "h", -1.0f);
    // The id of the last token can be chosen, which lets a test put a code point token at the
    // final vertex.
    AddToken(1, 2, "e", -1.0f, TokenEdge::kAllBest, last_id);
    // "hello" outranks "help" although more of it is untyped: -2.76 - 1 = -3.76 against -2.3 - 2 =
    // -4.3, before the prefix score that both share.
    prediction.Add("1", "hello", Info(-1.0f));
    prediction.Add("2", "he", Info(-0.5f));
    // Has the best dictionary score of the four, so its absence from the results comes from its
    // flag and not from its rank.
    prediction.Add("3", "hex", Info(-0.1f, /*flags=*/1));
    prediction.Add("4", "help", Info(-2.0f));
  }

  // A state over the token edges `entries` (last first) ending at `end`.
  const DecodingState* AddState(MapProvider* provider, int start, int end, const std::string& value,
                                float score, const std::vector<int16_t>& entries) {
    auto state = std::make_unique<DecodingState>();
    state->provider = provider;
    // Ids start at 1 and grow with the map, so each state added through one provider has its own
    // text.
    state->word_id = static_cast<int32_t>(provider->values.size() + 1);
    provider->values[state->word_id] = value;
    state->start_vertex = static_cast<int16_t>(start);
    state->end_vertex = static_cast<int16_t>(end);
    state->score = score;
    // Fills in the packed path, so it has to come before the state is added to the lattice.
    EXPECT_TRUE(AppendStatePath(&paths, end, entries, &state->path));
    states.AddEdge(*state);
    kept.push_back(std::move(state));
    return kept.back().get();
  }

  // The Viterbi path h (0-1), e (1-2).
  void AddViterbiPath(float h_score, float e_score) {
    // The entry 0 names the first token edge ending at the state's end vertex, here "h" at vertex
    // 1 and "e" at vertex 2.
    const DecodingState* h = AddState(&words, 0, 1, "h", h_score, {0});
    const DecodingState* e = AddState(&words, 1, 2, "e", e_score, {0});
    // The states are fed in vertex order, and the search is closed at vertex 2, where the typed
    // text ends.
    viterbi.Forward(0, 1, *h);
    viterbi.Forward(1, 2, *e);
    viterbi.Finalize(2);
  }

  // (value, score, estimate) of the completions at `vertex`, in list order.
  std::vector<std::string> Completions(const AutoCompletionStateDecoder& decoder, int vertex) {
    std::vector<std::string> out;
    for (const DecodingState& s : states.Edges(vertex)) {
      // The typed states end at the same vertex, so the provider tells the completions apart.
      if (s.provider != &decoder) continue;
      std::string v;
      // A completion without readable text shows up as "?" and fails the comparison instead of
      // going unnoticed.
      out.push_back(decoder.GetValue(s, &v) ? v : "?");
    }
    return out;
  }
  const DecodingState* Completion(const AutoCompletionStateDecoder& decoder, int vertex,
                                  const std::string& value) {
    for (const DecodingState& s : states.Edges(vertex)) {
      std::string v;
      if (s.provider == &decoder && decoder.GetValue(s, &v) && v == value) return &s;
    }
    return nullptr;
  }
};

proto::SubStateDecoderSetting Setting(int min_prefix_length = 0) {
  proto::SubStateDecoderSetting setting;
  setting.set_decoder_type(proto::SubStateDecoderSetting::AUTO_COMPLETION_STATE_DECODER);
  // bfs_limit is the field from which the decoder takes its minimum prefix length.
  setting.set_bfs_limit(min_prefix_length);
  return setting;
}

TEST(AutoCompletionStateDecoderTest, CompletesTheConfidentText) {
  // A negative count keeps every completion; 1 keeps the best one only.
  for (const int count : {-1, 1}) {
    Typing h;
    h.context.int_31 = count;
    h.context.word_penalty = -0.5f;
    proto::SubStateDecoderSetting literal;
    literal.set_use_dictionary(false);
    literal.set_literal_by_tokens(true);
    // The confident state is made by the real decoder here, from the typed tokens, instead of by
    // AddState.
    ConfidentStateDecoder typed(&h.context, literal);
    typed.SetGenerationModel(&h.model);
    for (int v = 0; v <= 2; ++v) typed.DecodeVertex(v);

    // The minimum of 5 exceeds the two typed characters, which shows that the confident prefix is
    // exempt from it.
    AutoCompletionStateDecoder decoder(&h.context, Setting(5));
    int changed = 0;
    decoder.Decode(0, &changed);
    EXPECT_EQ(changed, 2);
    // Not "he" (the prefix itself), not "hex" (flag bit 0); best total first.
    const std::vector<std::string> expected =
        count < 0 ? std::vector<std::string>{"hello", "help"} : std::vector<std::string>{"hello"};
    EXPECT_EQ(h.Completions(decoder, 2), expected) << count;

    const DecodingState* hello = h.Completion(decoder, 2, "hello");
    ASSERT_NE(hello, nullptr);
    // 2 of 5 bytes typed: (0.4 - 1) * 4.6, plus the literal's score -2.
    const float score = (2.0f / 5.0f - 1.0f) * 4.6f - 2.0f;
    EXPECT_FLOAT_EQ(hello->score, score);
    EXPECT_FLOAT_EQ(hello->dictionary_score, -1.0f);
    // -4.76 for the score and -1 for the dictionary give -5.76; nothing precedes vertex 0 to add
    // to it.
    EXPECT_FLOAT_EQ(hello->estimate, score - 1.0f);
    EXPECT_EQ(hello->start_vertex, 0);
    EXPECT_EQ(decoder.GetStateType(*hello), 4);
    EXPECT_EQ(decoder.GetDictionaryIndex(*hello), 250);
    EXPECT_EQ(h.PathText(*hello), "he");
    // The recorder's edge also includes the word penalty: -5.76 - 0.5 = -6.26.
    EXPECT_FLOAT_EQ(h.to_end.GetBestScore(0), std::max(-80.0f, score - 1.0f - 0.5f));
  }
}

TEST(AutoCompletionStateDecoderTest, DisabledWithoutCountPrefixesOrModel) {
  // Each row switches off one requirement and leaves the other two met.
  const struct {
    int count;
    int max_prefixes;
    bool model;
  } cases[] = {{0, 65536, true}, {-1, 0, true}, {-1, 65536, false}};
  for (const auto& c : cases) {
    Typing h;
    h.context.int_31 = c.count;
    if (!c.model) h.context.prediction_model = nullptr;
    // Supplies a usable prefix, so an empty result can only come from the disabled setting.
    h.AddViterbiPath(-1.0f, -1.0f);
    proto::SubStateDecoderSetting setting = Setting();
    setting.set_int_4(c.max_prefixes);
    AutoCompletionStateDecoder decoder(&h.context, setting);
    int changed = 0;
    decoder.Decode(0, &changed);
    // The value that reports that nothing was decoded.
    EXPECT_EQ(changed, 0x7fff);
    EXPECT_TRUE(h.Completions(decoder, 2).empty());
  }
}

TEST(AutoCompletionStateDecoderTest, ViterbiPrefixesNeedTheMinimumLength) {
  // "he" has two code points, so 2 just admits it and 3 rejects it.
  for (const int min_length : {2, 3}) {
    Typing h;
    h.AddViterbiPath(-0.25f, -0.5f);
    AutoCompletionStateDecoder decoder(&h.context, Setting(min_length));
    int changed = 0;
    decoder.Decode(0, &changed);
    // A decode that finds no prefix still reports the last vertex as changed, unlike one that
    // stops early.
    EXPECT_EQ(changed, 2);
    if (min_length == 3) {
      EXPECT_TRUE(h.Completions(decoder, 2).empty());
      continue;
    }
    EXPECT_EQ(h.Completions(decoder, 2), (std::vector<std::string>{"hello", "help"}));
    const DecodingState* help = h.Completion(decoder, 2, "help");
    ASSERT_NE(help, nullptr);
    // The prefix score is the sum of its states, -0.25 - 0.5 = -0.75, which gives -2.3 - 0.75 =
    // -3.05.
    EXPECT_FLOAT_EQ(help->score, (2.0f / 4.0f - 1.0f) * 4.6f - 0.75f);
    // The prefix's run joins its states' runs.
    EXPECT_EQ(h.PathText(*help), "he");
  }
}

TEST(AutoCompletionStateDecoderTest, AWordReachedAgainKeepsItsFirstPrefixAndTheHigherTotal) {
  Typing h;
  // The entries run from the last edge to the first: "e" at vertex 2, then "h" at vertex 1.
  h.AddState(&h.confident, 0, 2, "he", -2.0f, {0, 0});
  // The same text with a sum of -0.5, better than the confident state's -2.
  h.AddViterbiPath(-0.25f, -0.25f);
  AutoCompletionStateDecoder decoder(&h.context, Setting());
  int changed = 0;
  decoder.Decode(0, &changed);
  const DecodingState* hello = h.Completion(decoder, 2, "hello");
  ASSERT_NE(hello, nullptr);
  const float shape = (2.0f / 5.0f - 1.0f) * 4.6f;
  // The confident prefix came first; the Viterbi one scores higher.
  EXPECT_FLOAT_EQ(hello->score, shape - 2.0f);
  // The estimate follows the higher total, -2.76 - 0.5 - 1 = -4.26, while the score above stays at
  // -4.76 from the confident prefix.
  EXPECT_FLOAT_EQ(hello->estimate, shape - 0.5f - 1.0f);
}

TEST(AutoCompletionStateDecoderTest, TheConfidentPrefixLosesItsClosingBraceAndHasNoMinimum) {
  Typing h;
  // The brace is part of the state's text only; its run still covers the two typed tokens.
  h.AddState(&h.confident, 0, 2, "he}", -2.0f, {0, 0});
  AutoCompletionStateDecoder decoder(&h.context, Setting(5));
  int changed = 0;
  decoder.Decode(0, &changed);
  EXPECT_EQ(h.Completions(decoder, 2), (std::vector<std::string>{"hello", "help"}));
  const DecodingState* help = h.Completion(decoder, 2, "help");
  ASSERT_NE(help, nullptr);
  // The ratio is 2 of 4 bytes, so the brace is not counted: -2.3 - 2 = -4.3.
  EXPECT_FLOAT_EQ(help->score, (2.0f / 4.0f - 1.0f) * 4.6f - 2.0f);
}

TEST(AutoCompletionStateDecoderTest, AClosingBraceEndsTheWordOneVertexEarly) {
  constexpr uint32_t kBraceToken = 0x00800077;
  Typing h;
  testing_util::FakeTokenDictionary braces;
  // The same text on both sides lets the source and the target lookup find this one token; the set
  // holds it once.
  braces.Add("}", "}", kBraceToken, 0.0f);
  AutoCompletionStateDecoder decoder(&h.context, Setting());
  decoder.LoadBraceTokens(&braces);
  EXPECT_EQ(decoder.brace_tokens().count(kBraceToken), 1u);

  // The brace edge starts at vertex 2, where the word ends, as GetPath requires for joining the
  // two.
  h.AddToken(2, 3, "}", 0.0f, TokenEdge::kAllBest, kBraceToken);
  h.AddViterbiPath(-0.25f, -0.25f);
  // As the first state at vertex 3 it reads "}", which moves the end of the range back to vertex
  // 2.
  h.AddState(&h.words, 2, 3, "}", 0.0f, {0});
  int changed = 0;
  decoder.Decode(0, &changed);
  EXPECT_EQ(changed, 3);
  const DecodingState* hello = h.Completion(decoder, 3, "hello");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->start_vertex, 0);
  // The completion ends at vertex 3, so its run has to include the brace edge after "h" and "e".
  EXPECT_EQ(h.PathText(*hello), "he}");

  // Without the brace token the run cannot reach the last vertex: no state.
  decoder.LoadBraceTokens(nullptr);
  // Clears the completions of the first decode from vertex 3. The brace state is then put back so
  // that the range still ends at 2.
  h.states.Truncate(3);
  h.AddState(&h.words, 2, 3, "}", 0.0f, {0});
  // The search is rewound so that the same path can be fed to it again.
  h.viterbi.Truncate(1);
  h.AddViterbiPath(-0.25f, -0.25f);
  decoder.Decode(0, &changed);
  EXPECT_TRUE(h.Completions(decoder, 3).empty());
}

TEST(AutoCompletionStateDecoderTest, ACodePointAtTheLastVertexLeavesNothingToComplete) {
  // The code point token makes the range start at vertex 2, which is also its end, so Decode stops
  // before it collects prefixes.
  Typing h(kCodepointTokenBit | 'e');
  h.AddViterbiPath(-0.25f, -0.25f);
  AutoCompletionStateDecoder decoder(&h.context, Setting());
  int changed = 0;
  decoder.Decode(0, &changed);
  EXPECT_EQ(changed, 0x7fff);
  EXPECT_TRUE(h.Completions(decoder, 2).empty());
}

// A prediction model whose word walk yields a fixed list.
class ListModel : public testing_util::FakeGenerationModel {
 public:
  class List : public WordIterator {
   public:
    explicit List(const std::vector<std::pair<std::string, WordInfo>>* words) : words_(words) {}
    // Accepts any prefix and ignores it, so the empty value in the list really reaches the
    // decoder's filter.
    bool Extend(const char*, int) override { return true; }
    bool Pop() override { return true; }
    bool GetValue(std::string* value) override {
      // Reading past the end fails instead of indexing outside the list.
      if (IsEnd()) return false;
      *value = (*words_)[i_].first;
      return true;
    }
    bool GetWordInfo(WordInfo* info) override {
      if (IsEnd()) return false;
      *info = (*words_)[i_].second;
      return true;
    }
    bool IsEnd() override { return i_ >= words_->size(); }
    void Next() override { ++i_; }
    void Reset() override { i_ = 0; }

   private:
    // Borrowed from the model, which must outlive the walk.
    const std::vector<std::pair<std::string, WordInfo>>* words_;
    size_t i_ = 0;
  };
  WordIterator* CreateWordIterator(bool) override { return new List(&words); }
  std::vector<std::pair<std::string, WordInfo>> words;
};

TEST(AutoCompletionStateDecoderTest, AnEmptyValueIsNoCompletion) {
  Typing h;
  ListModel model;
  WordInfo hello = Info(-1.0f);
  // The completion state keeps only this entry id, so the model must know the word for GetValue to
  // return "hello".
  hello.entry_id = model.Add("hello", "hello", hello);
  // The empty value comes first, so the test also shows that the walk goes on after skipping it.
  model.words = {{"", Info(-1.0f)}, {"hello", hello}};
  h.context.prediction_model = &model;
  h.AddViterbiPath(-0.25f, -0.25f);
  AutoCompletionStateDecoder decoder(&h.context, Setting());
  int changed = 0;
  decoder.Decode(0, &changed);
  EXPECT_EQ(h.Completions(decoder, 2), std::vector<std::string>{"hello"});
}

TEST(AutoCompletionStateDecoderTest, TheWordWalkIsNotKeptBetweenDecodes) {
  Typing h;
  h.AddViterbiPath(-0.25f, -0.25f);
  AutoCompletionStateDecoder decoder(&h.context, Setting());
  int changed = 0;
  decoder.Decode(0, &changed);
  EXPECT_EQ(changed, 2);
  // Counted while the decoder still exists, so the walk was released by Decode itself and not by
  // the destructor.
  EXPECT_EQ(h.prediction.live_iterators(), 0);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
