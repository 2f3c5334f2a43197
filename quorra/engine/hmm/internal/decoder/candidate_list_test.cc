/*
 * Fills a CandidateList from a small hand-built lattice and compares the resulting texts, in
 * order, with literal lists. States carry only ids, flags and scores; their texts and types come
 * from the word provider, their tokens from the token builder, and best paths are fixed per end
 * vertex. A path points at states stored in the lattice, so states are added before the paths that
 * use them. The setting is given to the list before Fill, and results are read back through the
 * list's accessors. Further tests cover refused ranges, reranking by a model, the kind check on
 * data-chosen models, and emoji placement.
 */
#include "quorra/engine/hmm/internal/decoder/candidate_list.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/decoder/candidate_test_util.h"
#include "quorra/engine/hmm/internal/storage/dictionary_build_options.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary_builder.h"
#include "quorra/engine/hmm/internal/storage/trie_test_util.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using candidate_test::Find;
using candidate_test::FixedPathsDecoder;
using candidate_test::MakeState;
using candidate_test::OneTokenBuilder;
using candidate_test::WordProvider;

// The log severity under which the capture is asked to count messages.
constexpr int kError = 6;

// A state lattice with its doubles and a list over them.
struct Fixture {
  Fixture() : lattice(32), list(&lattice, nullptr, nullptr, &viterbi, &tokens, nullptr) {}

  // Adds a state of its own word id; returns the id.
  int Add(const std::string& text, int start, int end, float estimate, int type = 2,
          uint8_t flags = 0, uint8_t second_flags = 0) {
    // Ids start at 1 and are never reused within a fixture, so one id names one state and also
    // serves as the key for its text, type and token overrides.
    const int id = next_id++;
    provider.texts[id] = text;
    provider.types[id] = type;
    DecodingState state = MakeState(&provider, id, start, end, estimate);
    state.flags = flags;
    state.second_flags = second_flags;
    // The flags are set before this call because the state handed over is a local. Later changes
    // have to go through the lattice's MutableEdge.
    lattice.AddEdge(state);
    return id;
  }
  // A best path at `end` over the states of the given word ids.
  void AddPath(int end, const std::vector<int>& ids, float score, int from_secondary = 0) {
    ScoredStatePath path;
    path.score = score;
    path.from_secondary = from_secondary;
    for (const int id : ids) {
      // An id does not tell where its state ends, so every vertex is searched. Ids are unique,
      // hence at most one hit each; an id that was never added contributes nothing. The path keeps
      // the order of `ids`.
      for (int v = 0; v < lattice.vertex_count(); ++v) {
        if (const DecodingState* s = Find(lattice, v, id)) path.states.push_back(s);
      }
    }
    // Paths for one vertex are handed out in the order they were added.
    viterbi.paths[end].push_back(path);
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCandidateCount(); ++i) texts.push_back(list.GetCandidateString(i));
    return texts;
  }

  int next_id = 1;
  WordProvider provider;
  StateLattice lattice;
  FixedPathsDecoder viterbi;
  OneTokenBuilder tokens;
  // Declared last, so that it is constructed after the lattice, decoder and token builder it is
  // given pointers to, and destroyed before them.
  CandidateList list;
};

// Candidates ending at the range's end only, unless a case says otherwise.
proto::DecoderSetting BaseSetting() {
  proto::DecoderSetting setting;
  setting.set_flag_32(false);
  return setting;
}

// One Fill scenario. `set` edits the base setting, `build` then adds states, paths, token
// overrides and separator rules, and `check`, which may be null, looks at more than the texts
// after Fill.
struct FillCase {
  const char* name;
  std::function<void(proto::DecoderSetting*)> set;
  std::function<void(Fixture*)> build;
  VertexRange range;
  std::vector<std::string> expected;
  std::function<void(Fixture*)> check;
};

TEST(CandidateListTest, FillCases) {
  const std::vector<FillCase> cases = {
      {"a confident state replaces a dictionary state of the same text and end",
       [](proto::DecoderSetting*) {},
       [](Fixture* f) {
         f->Add("ab", 0, 2, -1.0f, 2);
         // The type 7 state has the worse estimate, -5 against -1, so the check below shows that
         // its type decides and not its score.
         f->Add("ab", 0, 2, -5.0f, 7);
       },
       {0, 2},
       {"ab"},
       [](Fixture* f) { EXPECT_EQ(f->list.GetCandidateType(0), 7); }},
      {"two paths of one text and end merge into one candidate",
       [](proto::DecoderSetting*) {},
       [](Fixture* f) {
         const int a = f->Add("a", 0, 1, -1.0f);
         const int b = f->Add("b", 1, 2, -1.0f);
         const int ab = f->Add("ab", 0, 2, -1.5f);
         // Both paths spell "ab" over 0 to 2. The merged candidate keeps the better score, -2, and
         // both elements; element 1 is the shortest, having one state where element 0 has two. The
         // plain state "ab" adds no second entry either.
         f->AddPath(2, {a, b}, -2.0f);
         f->AddPath(2, {ab}, -3.0f);
       },
       {0, 2},
       {"ab"},
       [](Fixture* f) {
         const CandidateList::Candidate* c = f->list.GetCandidate(0);
         ASSERT_TRUE(c->is_path());
         EXPECT_EQ(c->type, CandidateList::kPathType);
         EXPECT_EQ(c->path->elements.size(), 2u);
         EXPECT_EQ(c->shortest_element, 1);
         EXPECT_FLOAT_EQ(c->score, -2.0f);
       }},
      {"the maximum count cuts the ordered list",
       [](proto::DecoderSetting* s) { s->set_max_candidate_count(3); },
       [](Fixture* f) {
         // Gives "a" -1, "b" -2 and so on to "e" -5, so score order is alphabetical while
         // insertion order is not. A cut made before ordering would keep "e", "b" and "d".
         for (const char* t : {"e", "b", "d", "a", "c"}) f->Add(t, 0, 1, 'a' - t[0] - 1.0f);
       },
       {0, 1},
       {"a", "b", "c"},
       nullptr},
      {"the dictionary limit removes the last unmarked dictionary words only",
       [](proto::DecoderSetting* s) { s->mutable_suggestion()->set_int_2(5); },
       [](Fixture* f) {
         // The unmarked words score -1 to -7. With a limit of 5, d6 and d7 go, while k2 stays
         // although its -6.5 is below d6's -6. The marked words do not use up the limit: five
         // unmarked ones remain beside them.
         for (int i = 1; i <= 7; ++i) f->Add("d" + std::to_string(i), 0, 1, -1.0f * i);
         f->Add("k1", 0, 1, -1.5f, 2, 0, 1 << 1);
         f->Add("k2", 0, 1, -6.5f, 2, 0, 1 << 1);
       },
       {0, 1},
       {"d1", "k1", "d2", "d3", "d4", "d5", "k2"},
       nullptr},
      {"a state-flagged second goes first when the tie options made the order",
       [](proto::DecoderSetting* s) { s->set_flag_64(true); },
       [](Fixture* f) {
         const int p = f->Add("p", 0, 2, -1.0f);
         f->Add("s", 0, 2, -0.5f, 2, DecodingState::kHasSecondFlagEdge);
         // "p" is present both as a state and as the best path, yet it is expected only once.
         f->AddPath(2, {p}, -1.0f);
       },
       {0, 2},
       {"s", "p"},
       nullptr},
      {"the second candidate is highlighted when the ranked order prefers it",
       [](proto::DecoderSetting* s) {
         s->set_enum_49(proto::DecoderSetting::HIGHLIGHT_SECOND);
         s->set_flag_34(false);
       },
       [](Fixture* f) {
         f->Add("c", 0, 2, -1.0f, 4);
         f->Add("w", 0, 2, -3.0f, 2);
       },
       {0, 2},
       {"c", "w"},
       [](Fixture* f) { EXPECT_EQ(f->list.GetHighlighted(), 1); }},
      {"a word scoring near a confident first word is moved before it",
       [](proto::DecoderSetting* s) { s->set_float_52(-5.0f); },
       [](Fixture* f) {
         const int first = f->Add("f", 0, 2, -1.0f, 7);
         // The token builder returns this as the confident string of the word's input edge, which
         // makes the typed length 3.
         f->tokens.typed[first] = "abc";
         // Added second and with the lower estimate, so it is index 1 at vertex 2 in the lines
         // below. The sums are -5 for "g" and -1 + 1.84 - 22.6 = -21.76 for "f".
         f->Add("g", 0, 2, -8.0f, 2);
         // Its state and dictionary scores: -2 + -3 against -1 + (typed
         // length 3: 5.52 / 3 - 3.6 - 19).
         f->lattice.MutableEdge(2, 1)->score = -2.0f;
         f->lattice.MutableEdge(2, 1)->dictionary_score = -3.0f;
       },
       {0, 2},
       {"g", "f"},
       nullptr},
      {"a better scoring word is promoted before a marked confident word",
       [](proto::DecoderSetting* s) { s->set_flag_66(true); },
       [](Fixture* f) {
         f->Add("f", 0, 2, -3.0f, 7, DecodingState::kStartsAtBoundary);
         f->Add("g", 0, 2, -1.0f, 2);
       },
       {0, 2},
       {"g", "f"},
       nullptr},
      {"a marked confident second of the first's text is swapped to the front",
       [](proto::DecoderSetting* s) {
         s->set_flag_25(true);
         // Turns back on what BaseSetting switches off: the marked word ends at 1, inside the
         // range, and would otherwise not be listed.
         s->set_flag_32(true);
       },
       [](Fixture* f) {
         // Same text but another end vertex, so unlike in the first case neither state replaces
         // the other. Both stay and both count as duplicated.
         f->Add("same", 0, 1, -2.0f, 7, DecodingState::kStartsAtBoundary);
         f->Add("same", 0, 2, -1.0f, 2);
       },
       {0, 2},
       {"same", "same"},
       [](Fixture* f) {
         EXPECT_EQ(f->list.GetCandidateType(0), 7);
         EXPECT_EQ(f->list.GetCandidateType(1), 2);
         EXPECT_TRUE(f->list.IsCandidateDuplicated(0));
         EXPECT_TRUE(f->list.IsCandidateDuplicated(1));
         EXPECT_EQ(f->list.GetCandidateRange(0).end, 1);
       }},
      {"words whose tokens are all selectable rank first under the compatibility check",
       [](proto::DecoderSetting* s) { s->set_flag_33(true); },
       [](Fixture* f) {
         const int u = f->Add("u", 0, 4, -1.0f);
         f->Add("v", 0, 4, -2.0f);
         // "u" has the better estimate, so only its unselectable token can put it behind "v".
         f->tokens.unselectable.insert(u);
       },
       {0, 4},
       {"v", "u"},
       nullptr},
      {"a separator rule joins two words of its language",
       [](proto::DecoderSetting* s) { s->set_int_30(5); },
       [](Fixture* f) {
         const int a = f->Add("a", 0, 1, -1.0f);
         const int b = f->Add("b", 1, 2, -1.0f);
         f->tokens.languages[a] = f->tokens.languages[b] = 5;
         f->list.AddSeparatorRule(5, "-");
         // Both words carry language 5, so this rule must leave no trace in the text.
         f->list.AddSeparatorRule(7, "+");
         f->AddPath(2, {a, b}, -2.0f);
       },
       {0, 2},
       {"a-b"},
       nullptr},
      {"an early path that ends at the range's start makes no candidate",
       [](proto::DecoderSetting* s) { s->set_flag_60(true); },
       [](Fixture* f) {
         const int a = f->Add("a", 0, 1, -1.0f, 4);
         f->Add("b", 1, 2, -1.0f);
         // The path ends at vertex 1, which is where the filled range starts, so it covers nothing
         // of the range.
         f->AddPath(1, {a}, -1.0f);
       },
       {1, 2},
       {"b"},
       nullptr},
  };
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so ids, states and rules do not leak from one case into the
    // next.
    Fixture f;
    proto::DecoderSetting setting = BaseSetting();
    c.set(&setting);
    f.list.SetSetting(setting);
    c.build(&f);
    EXPECT_TRUE(f.list.Fill(c.range));
    EXPECT_EQ(f.Texts(), c.expected);
    if (c.check) c.check(&f);
  }
}

TEST(CandidateListTest, RefusedRangesFailAndLeaveTheListEmpty) {
  Fixture f;
  f.list.SetSetting(BaseSetting());
  f.Add("a", 0, 1, -1.0f);
  f.Add("ab", 0, 2, -1.0f);
  // A successful fill comes first, so that the first refusal has a candidate to drop. Only "ab" is
  // listed, as "a" ends before the range does.
  ASSERT_TRUE(f.list.Fill({0, 2}));
  ASSERT_EQ(f.list.GetCandidateCount(), 1);
  // An end beyond the last state's end, an empty range, and a negative start.
  for (const VertexRange range : {VertexRange{0, 3}, VertexRange{1, 1}, VertexRange{-1, 2}}) {
    EXPECT_FALSE(f.list.Fill(range));
    EXPECT_EQ(f.list.GetCandidateCount(), 0);
    EXPECT_EQ(f.list.GetListValue(), 0);
    EXPECT_EQ(f.list.GetCandidateString(0), "");
    EXPECT_EQ(f.list.GetCandidateRange(0).start, -1);
  }
}

// Raises the candidate whose text it was made with to the top score.
class FavouriteTwiddler : public TwiddlerModelInterface {
 public:
  explicit FavouriteTwiddler(std::string favourite) : favourite_(std::move(favourite)) {}
  void Rerank(const std::string& typed, CandidateList* list) override {
    typed_ = typed;
    for (int i = 0; i < list->GetCandidateCount(); ++i) {
      // The scores used with this model are negative, so 0 puts the favourite on top.
      if (list->GetCandidateString(i) == favourite_) list->SetCandidateScore(i, 0.0f);
    }
  }
  const std::string& typed() const { return typed_; }

 private:
  std::string favourite_;
  std::string typed_;
};

TEST(CandidateListTest, TwiddlerReranksThePathCandidatesWithTheTypedText) {
  Fixture f;
  f.list.SetSetting(BaseSetting());
  const int x = f.Add("x", 0, 2, -1.0f);
  const int y = f.Add("y", 0, 2, -2.0f);
  // "y" keeps the builder's default "x", so reading "ks" back below shows that the typed text was
  // taken from "x", the leader before the rerank.
  f.tokens.typed[x] = "ks";
  f.AddPath(2, {x}, -1.0f);
  f.AddPath(2, {y}, -2.0f);
  ASSERT_TRUE(f.list.Fill({0, 2}));
  EXPECT_EQ(f.Texts(), (std::vector<std::string>{"x", "y"}));

  FavouriteTwiddler twiddler("y");
  f.list.SetTwiddlerModel(&twiddler);
  ASSERT_TRUE(f.list.Fill({0, 2}));
  EXPECT_EQ(twiddler.typed(), "ks");
  EXPECT_EQ(f.Texts(), (std::vector<std::string>{"y", "x"}));
}

// A model that is neither a twiddler nor a dictionary.
class PlainModel : public DataModelInterface {};

TEST(CandidateListTest, DataChosenModelsOfAnotherKindAreNotUsed) {
  // Has to exist before the calls below, or their messages would not be counted.
  testing_util::ScopedLogCapture capture;
  RefCountedDataModel* plain = new RefCountedDataModel(new PlainModel);
  RefCountedDataModel* twiddler = new RefCountedDataModel(new FavouriteTwiddler("a"));
  // Each call passes its own name, which ties a logged message to the call that caused it. A
  // holder of the wrong kind gives null and one error; the matching kind gives the held model and
  // logs nothing.
  EXPECT_EQ(TwiddlerModelFromHolder(plain, "rerank-1"), nullptr);
  EXPECT_EQ(EmojiDictionaryFromHolder(twiddler, "emoji-2"), nullptr);
  EXPECT_EQ(TwiddlerModelFromHolder(twiddler, "rerank-3"), twiddler->model());
  EXPECT_EQ(TwiddlerModelFromHolder(nullptr, "none"), nullptr);
  EXPECT_EQ(capture.Count(kError, "rerank-1 is not a twiddler model"), 1);
  EXPECT_EQ(capture.Count(kError, "emoji-2 is not a dictionary"), 1);
  EXPECT_EQ(capture.Count(kError, "rerank-3"), 0);
  // Gives back the references taken at creation, after the last use of the holders and of the
  // model pointer.
  RefCountedDataModel::Unref(plain);
  RefCountedDataModel::Unref(twiddler);
}

std::unique_ptr<DictionaryInterface> EmojiDictionary() {
  const std::string key = "smile", value = "\xF0\x9F\x98\x80", payload = "\x01";
  std::vector<DictionaryBuilderEntry> entries(1);
  // The entry holds bare pointers and lengths into the local strings, which therefore have to live
  // until Build has returned.
  entries[0].key = key.data();
  entries[0].key_length = key.size();
  entries[0].value = value.data();
  entries[0].value_length = value.size();
  entries[0].payload = trie_test::ChunkOf(payload);
  DictionaryBuildOptions options;
  return std::unique_ptr<DictionaryInterface>(StaticDictionaryBuilder().Build(options, &entries));
}

TEST(CandidateListTest, EmojiFollowTheWordThatAsksForThem) {
  const std::string grin = "\xF0\x9F\x98\x80", cry = "\xF0\x9F\x98\xA2";
  // Built outside the loop, so it outlives both fixtures, whose lists get only a raw pointer to
  // it.
  std::unique_ptr<DictionaryInterface> emoji = EmojiDictionary();
  ASSERT_NE(emoji, nullptr);
  for (const bool copies : {false, true}) {
    SCOPED_TRACE(copies ? "copied" : "moved");
    Fixture f;
    proto::DecoderSetting setting = BaseSetting();
    setting.set_flag_63(copies);
    f.list.SetSetting(setting);
    f.list.SetEmojiDictionary(emoji.get());
    f.Add(grin, 0, 1, -1.0f, 2, DecodingState::kWordFlag2);
    // The last argument sets the bit in second_flags that makes this the asking word. The
    // dictionary maps its text to the same bytes as `grin`.
    f.Add("smile", 0, 1, -2.0f, 2, 0, 1);
    f.Add(cry, 0, 1, -3.0f, 2, DecodingState::kWordFlag2);
    ASSERT_TRUE(f.list.Fill({0, 1}));
    // When copying, the emoji states keep their places and `grin` appears again after "smile".
    // When moving, `grin` leaves its first place for the one after "smile", and `cry`, which no
    // word asks for, disappears.
    if (copies) {
      EXPECT_EQ(f.Texts(), (std::vector<std::string>{grin, "smile", grin, cry}));
    } else {
      EXPECT_EQ(f.Texts(), (std::vector<std::string>{"smile", grin}));
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
