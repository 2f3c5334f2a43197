#include "quorra/engine/hmm/internal/decoder/prediction_candidate_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/lstm_runner_interface.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/internal/storage/word_id_table.h"
#include "testing/fake_generation_model.h"
#include "testing/fake_ngram_model.h"
#include "testing/log_capture.h"
#include "tools/ngram/ngram_model_writer.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kError = 6;

// The fake n-gram model with a table of next words per context.
class NextWordModel : public testing_util::FakeNGramModel {
 public:
  // Order 3 limits a history to two words, which is why the contexts expected in the tests have at
  // most two ids.
  NextWordModel() : FakeNGramModel(/*order=*/3, /*history_states=*/false) {}

  bool SupportsNextWordsLookup() const override { return true; }
  // Appends at most k entries of the table in their listed order, without sorting or filtering.
  // The ids 0, 1 and 2 are passed on like any others, so leaving them out is up to the list under
  // test.
  void LookupNGramNextWordsContinuedBackoff(const int* context, int n, int k, int* count,
                                            std::vector<int>* words, std::vector<float>* scores,
                                            std::vector<int>* /*orders*/) const override {
    // Recorded before the lookup, so a context without next words shows up too; an empty
    // `contexts` therefore means that the model was not asked at all.
    contexts.emplace_back(context, context + n);
    *count = 0;
    auto it = next.find(contexts.back());
    if (it == next.end()) return;
    for (const auto& entry : it->second) {
      if (*count == k) break;
      words->push_back(entry.first);
      scores->push_back(entry.second);
      ++*count;
    }
  }

  // Keyed by the whole context, oldest word first: {good, mo} stands for "good" followed by "mo".
  // There is no backoff to a shorter context.
  std::map<std::vector<int>, std::vector<std::pair<int, float>>> next;
  // Mutable because the lookup is const. It grows over several Updates until a test clears it.
  mutable std::vector<std::vector<int>> contexts;
};

// Best paths given by the test.
class ScriptedViterbi : public StateViterbiDecoder {
 public:
  // Gives the same paths for every vertex; `asked` is what shows that the list wanted the paths
  // ending at the last vertex.
  void GetBestPaths(int vertex, std::vector<ScoredStatePath>* out) override {
    asked.push_back(vertex);
    out->insert(out->end(), paths.begin(), paths.end());
  }
  std::vector<ScoredStatePath> paths;
  std::vector<int> asked;
};

// States' texts by word id; type 4 for ids from 100 on.
class TextProvider : public StateInfoProviderInterface {
 public:
  bool GetValue(const DecodingState& state, std::string* value) const override {
    auto it = texts.find(state.word_id);
    if (it == texts.end()) return false;
    *value = it->second;
    return true;
  }
  bool GetFingerprint(const DecodingState&, uint16_t*) const override { return false; }
  int GetDictionaryIndex(const DecodingState&) const override { return 0; }
  int GetStateType(const DecodingState& state) const override {
    // Path() numbers its states from 1 by the size of `texts`, so a test must stay below 100 texts
    // or its plain states would turn into completions.
    return state.word_id >= 100 ? DecodingState::kCompletionType : 2;
  }
  std::map<int, std::string> texts;
};

// An exact-key dictionary of emoji: key -> values.
class FakeEmojiDictionary : public DictionaryInterface {
 public:
  // Holds the values of exactly the key built up so far. A borrowed pointer leads back to the
  // dictionary, which has to outlive the iterator.
  class KeyIterator : public Iterator {
   public:
    explicit KeyIterator(const FakeEmojiDictionary* dictionary) : dictionary_(dictionary) {}
    // Every extension looks the whole key up again and starts at its first value. A key without
    // values still returns true; the miss shows only through IsEnd().
    bool Extend(const char* bytes, int length) override {
      key_.append(bytes, length);
      values_.clear();
      position_ = 0;
      auto it = dictionary_->entries.find(key_);
      if (it != dictionary_->entries.end()) values_ = it->second;
      return true;
    }
    bool Pop() override { return false; }
    int GetDepth() override { return key_.empty() ? 0 : 1; }
    bool GetKey(std::string* key) override {
      *key = key_;
      return !IsEnd();
    }
    bool GetValue(std::string* value) override {
      if (IsEnd()) return false;
      *value = values_[position_];
      return true;
    }
    bool GetPayload(MemoryChunk*) override { return false; }
    bool GetValueData(MemoryChunk*) override { return false; }
    bool GetEntryId(DictionaryEntryId*) override { return false; }
    bool GetFingerprint(uint16_t*) override { return false; }
    bool IsEnd() override { return position_ >= values_.size(); }
    void Next() override { ++position_; }
    void Reset() override { key_.clear(); }

   private:
    const FakeEmojiDictionary* dictionary_;
    std::string key_;
    std::vector<std::string> values_;
    size_t position_ = 0;
  };

  bool Save(StoragePersisterInterface*) override { return false; }
  size_t GetSerializedSize() override { return 0; }
  uint32_t GetEntryCount() override { return static_cast<uint32_t>(entries.size()); }
  int32_t GetTokenCategory() override { return -1; }
  bool GetOptionFlag() override { return false; }
  Iterator* CreateKeyIterator(int type) override {
    return type == 0 ? new KeyIterator(this) : nullptr;
  }
  Iterator* CreateValueIterator(int) override { return nullptr; }
  BFSIterator* CreateBFSKeyIterator(const BFSIteratorOptions&) override { return nullptr; }
  BFSIterator* CreateBFSValueIterator(const BFSIteratorOptions&) override { return nullptr; }
  bool GetKey(DictionaryEntryId, std::string*) override { return false; }
  bool GetValue(DictionaryEntryId, std::string*) override { return false; }
  bool GetPayload(DictionaryEntryId, MemoryChunk*) override { return false; }
  bool GetValueData(DictionaryEntryId, MemoryChunk*) override { return false; }
  bool GetFingerprint(DictionaryEntryId, uint16_t*) override { return false; }

  std::map<std::string, std::vector<std::string>> entries;
};

// The raw LSTM model: fixed predictions, a NaN score among them; records
// its input.
std::vector<int> lstm_input;
class ScriptedLstmRunner : public DataModelInterface, public LstmRunnerInterface {
 public:
  // Takes any bytes as a model and reports them all as consumed, so the test can load the plain
  // string "weights".
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string&) override {
    return static_cast<size_t>(chunk.size());
  }
  // In the vocabulary of the LSTM test the ids 3, 4 and 0 are "hello", "world" and "<s>". Only the
  // first may become a prediction: the second has a NaN score, and the third has a finite score
  // but is the sentence start.
  bool Run(const std::vector<int>& input_ids, std::vector<int>* ids,
           std::vector<float>* scores) override {
    lstm_input = input_ids;
    *ids = {3, 4, 0};
    *scores = {-1.0f, std::numeric_limits<float>::quiet_NaN(), -2.0f};
    return true;
  }
};
const auto kRunner = DataModelRegisterer::Register(
    "QuivelLstmModel", "quorra/engine/hmm/internal/decoder/prediction_candidate_list_test",
    &DataModelRegisterer::Construct<ScriptedLstmRunner>);

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  // An empty chunk may have no buffer, and memcpy with a null pointer is undefined even for zero
  // bytes.
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Gives the reference back through Unref instead of deleting the holder, which is reference
// counted.
struct HolderDeleter {
  void operator()(RefCountedDataModel* holder) const { RefCountedDataModel::Unref(holder); }
};
using Holder = std::unique_ptr<RefCountedDataModel, HolderDeleter>;

WordInfo Info(float dictionary_score, uint32_t flags = 0) {
  WordInfo info;
  info.dictionary_score = dictionary_score;
  info.flags = flags;
  return info;
}

std::vector<std::string> Texts(const PredictionCandidateList& list) {
  std::vector<std::string> texts;
  for (const auto& p : list.predictions()) texts.push_back(p.text);
  return texts;
}

// Members are built in the order of their declaration and destroyed in reverse. `list_` comes last
// because it borrows the ones above it, and `lm_` and `emoji_` come before their holders because
// the holders are initialized from them. The raw pointers stay here so that tests can fill the
// fakes after handing them over.
class PredictionCandidateListTest : public ::testing::Test {
 protected:
  PredictionCandidateListTest()
      : lm_(new NextWordModel),
        lm_holder_(new RefCountedDataModel(lm_)),
        emoji_(new FakeEmojiDictionary),
        emoji_holder_(new RefCountedDataModel(emoji_)) {
    // Only the language model is connected for every test. The emoji dictionary is left out, so no
    // emoji turns up in the expected lists unless a test sets it.
    list_.SetLanguageModel(lm_holder_.get(), "lm");
  }

  // One key edge per character, each scored -0.5 on the recorder.
  void Type(const std::string& keys) {
    for (char c : keys) {
      InputEdge edge;
      // Each edge starts where the last one ended; an empty lattice has no such vertex yet, so the
      // first starts at 0. Typing "ab" gives the edges 0-1 and 1-2 and a best score of -1 at the
      // end.
      edge.start_vertex = static_cast<int16_t>(input_.vertex_count() == 0 ? 0
                                                                          : input_.largest_vertex());
      edge.end_vertex = static_cast<int16_t>(edge.start_vertex + 1);
      edge.input_type = 2;
      edge.input_string = std::string(1, c);
      ASSERT_TRUE(input_.AddEdge(edge));
      from_start_.AddEdge({edge.start_vertex, edge.end_vertex, -0.5f});
    }
  }
  void Configure(bool separator_override, bool history_mode, float weight) {
    proto::DecoderSetting setting;
    setting.set_flag_43(separator_override);
    setting.set_flag_60(history_mode);
    setting.set_prediction_lm_weight(weight);
    list_.SetSetting(setting);
  }
  // A path of states with the word mark, each with its text.
  ScoredStatePath Path(float score, const std::vector<std::string>& texts,
                       uint8_t flags = DecodingState::kStartsAtBoundary) {
    ScoredStatePath path;
    path.score = score;
    int vertex = 0;
    for (const std::string& text : texts) {
      auto state = std::make_unique<DecodingState>();
      // Taken before the text is stored, so the first state gets id 1. The map is shared by all
      // paths of a test, which keeps their ids apart.
      state->word_id = static_cast<int>(provider_.texts.size()) + 1;
      provider_.texts[state->word_id] = text;
      state->provider = &provider_;
      state->flags = flags;
      // A state covers one vertex step whatever the length of its text, so a path of two texts
      // ends at vertex 2. Tests need as many keys as texts for a path to reach the end of the
      // input.
      state->start_vertex = static_cast<int16_t>(vertex);
      state->end_vertex = static_cast<int16_t>(++vertex);
      // The path keeps a raw pointer. It stays valid when `states_` grows, since only the
      // unique_ptrs move and not the states.
      path.states.push_back(state.get());
      states_.push_back(std::move(state));
    }
    return path;
  }
  float BestAtEnd() const { return from_start_.GetBestScore(input_.largest_vertex()); }

  InputLattice input_{8};
  SeparatorManager separators_;
  LatticeBestPathFromStartRecorder from_start_;
  ScriptedViterbi viterbi_;
  testing_util::FakeGenerationModel generation_;
  TextProvider provider_;
  std::vector<std::unique_ptr<DecodingState>> states_;
  NextWordModel* lm_;
  Holder lm_holder_;
  FakeEmojiDictionary* emoji_;
  Holder emoji_holder_;
  PredictionCandidateList list_{&input_, &viterbi_, &generation_, &separators_, &from_start_};
};

TEST_F(PredictionCandidateListTest, OnlyASequenceOfSingleKeyEdgesIsPredictedFrom) {
  Configure(true, false, 0.0f);
  EXPECT_TRUE(list_.Update());  // no input at all
  Type("ab");
  InputEdge second;
  second.start_vertex = 1;
  second.end_vertex = 2;
  second.input_type = 2;
  second.input_string = "x";
  ASSERT_TRUE(input_.AddEdge(second));
  // A longer word starting with the typed keys is on offer, so the empty list below comes from the
  // second edge between vertices 1 and 2 and not from a lack of candidates.
  generation_.Add("abc", "abc", Info(-1.0f));
  EXPECT_FALSE(list_.Update());
  EXPECT_EQ(list_.size(), 0);
  EXPECT_EQ(list_.text(0), nullptr);
}

TEST_F(PredictionCandidateListTest, NextWordsOfTheTypedWordsWithTheirScores) {
  // "good" "mo" typed with a separator after each: the history is the
  // order - 1 = 2 last words, from the keys themselves.
  Type("goodmo");
  separators_.Set(4, 2);
  separators_.Set(6, 2);
  const int good = lm_->AddWord("good");
  const int mo = lm_->AddWord("mo");
  const int rning = lm_->AddWord("rning");
  const int night = lm_->AddWord("night");
  // The three special ids score better than "night" and two of them stand before it, so they have
  // to be skipped one by one without ending the loop. With six keys the history scores -3, which
  // puts "rning" at -4 and "night" at -7.
  lm_->next[{good, mo}] = {{rning, -1.0f}, {1, -0.1f}, {2, -0.2f}, {0, -0.3f}, {night, -4.0f}};
  Configure(false, false, 0.0f);
  ASSERT_TRUE(list_.Update());
  EXPECT_THAT(lm_->contexts, ElementsAre(ElementsAre(good, mo)));
  // Sentence start, end and the unknown word are never predicted.
  EXPECT_THAT(Texts(list_), ElementsAre("rning", "night"));
  EXPECT_FLOAT_EQ(list_.predictions()[0].score, BestAtEnd() - 1.0f);
  EXPECT_FLOAT_EQ(list_.predictions()[1].score, BestAtEnd() - 4.0f);

  // Without a separator at the end nothing comes from the language model.
  separators_.Set(6, 1);
  lm_->contexts.clear();
  ASSERT_TRUE(list_.Update());
  EXPECT_THAT(lm_->contexts, IsEmpty());
  EXPECT_EQ(list_.size(), 0);
}

TEST_F(PredictionCandidateListTest, AHistoryWithAnUnknownWordIsPassedOver) {
  Type("zz");
  separators_.Set(2, 2);
  Configure(false, false, 0.0f);
  ASSERT_TRUE(list_.Update());
  // The lookup is skipped altogether; the word is not replaced by the id of the unknown word.
  EXPECT_THAT(lm_->contexts, IsEmpty());
}

TEST_F(PredictionCandidateListTest, WeightMixesDictionaryAndModelScores) {
  Type("hi");
  separators_.Set(2, 2);
  const int hi = lm_->AddWord("hi");
  const int there = lm_->AddWord("there");
  const int you = lm_->AddWord("you");
  const int all = lm_->AddWord("all");
  const float m = -1.5f;
  const float d = -3.25f;
  // Once the weight is above 0 a next word also needs a usable dictionary entry, so "you" and
  // "all" drop out although the model offers them.
  lm_->next[{hi}] = {{there, m}, {you, -2.0f}, {all, -2.5f}};
  generation_.Add("there", "there", Info(d));
  generation_.Add("you", "you", Info(-1.0f, /*flags=*/1));  // not for prediction
  // "all" is not in the dictionaries.
  Configure(false, false, 0.1f);
  ASSERT_TRUE(list_.Update());
  ASSERT_THAT(Texts(list_), ElementsAre("there"));
  // The mix is made of probabilities, not of logs: 0.1 * e^-3.25 + 0.9 * e^-1.5 is about 0.2047,
  // whose log is -1.586. With -1 for the two keys the score is about -2.586.
  const double expected = BestAtEnd() + std::log(0.1 * std::exp(double{d}) +
                                                 0.9 * std::exp(double{m}));
  EXPECT_NEAR(list_.predictions()[0].score, expected, 1e-5);

  // A weight outside [0, 1] is clamped, NaN taken as 0: scores stay finite.
  struct Case {
    float weight;
    std::vector<std::string> texts;
    float score;
  } cases[] = {
      {1.5f, {"there"}, BestAtEnd() + d},
      {-2.0f, {"there", "you", "all"}, BestAtEnd() + m},
      {std::numeric_limits<float>::quiet_NaN(), {"there", "you", "all"}, BestAtEnd() + m},
  };
  // 1.5 becomes 1 and leaves the dictionary score alone, -1 - 3.25 = -4.25. The other two become
  // 0, where the dictionaries are not needed, so all three words return and "there" scores -1 -
  // 1.5 = -2.5. At both ends one share has the log of 0, minus infinity, which must not reach the
  // result.
  for (const Case& c : cases) {
    Configure(false, false, c.weight);
    ASSERT_TRUE(list_.Update());
    EXPECT_EQ(Texts(list_), c.texts) << c.weight;
    for (const auto& p : list_.predictions()) EXPECT_TRUE(std::isfinite(p.score)) << c.weight;
    EXPECT_FLOAT_EQ(list_.predictions()[0].score, c.score) << c.weight;
  }
}

TEST_F(PredictionCandidateListTest, PathHistoriesKeepTheFirstScoreOfAText) {
  // With the separator override, one history per best path, from the
  // states' texts.
  Type("xy");
  const int a = lm_->AddWord("a");
  const int b = lm_->AddWord("b");
  const int same = lm_->AddWord("same");
  const int other = lm_->AddWord("other");
  lm_->next[{b, a}] = {{same, -3.0f}};
  lm_->next[{a, b}] = {{same, -1.0f}, {other, -2.0f}};
  viterbi_.paths = {Path(-5.0f, {"b", "a"}), Path(-4.0f, {"a", "b"}),
                    Path(-1.0f, {"c", "a"}, /*flags=*/0)};  // no word mark: dropped
  Configure(true, false, 0.0f);
  ASSERT_TRUE(list_.Update());
  EXPECT_THAT(viterbi_.asked, ElementsAre(2));
  // The histories are used in the order of the paths, not by score: the one at -5 goes before the
  // one at -4. That order decides which score of "same" is kept.
  EXPECT_THAT(lm_->contexts, ElementsAre(ElementsAre(b, a), ElementsAre(a, b)));
  // "other" gets -6 and "same" -8. Keeping the better score of "same", -4 - 1 = -5, would have put
  // it first.
  EXPECT_THAT(Texts(list_), ElementsAre("other", "same"));
  EXPECT_FLOAT_EQ(list_.predictions()[0].score, -4.0f - 2.0f);
  EXPECT_FLOAT_EQ(list_.predictions()[1].score, -5.0f - 3.0f);  // first seen, not the best
}

TEST_F(PredictionCandidateListTest, BracedHistoriesAreMergedAndOrdered) {
  Type("ab");
  const int good = lm_->AddWord("{good}");
  const int day = lm_->AddWord("{day}");
  const int night = lm_->AddWord("{night}");
  const int sir = lm_->AddWord("{sir}");
  lm_->next[{good, night}] = {{sir, -1.0f}};
  lm_->next[{good, day}] = {{sir, -2.0f}};
  viterbi_.paths = {
      Path(-3.0f, {"{very}{good}", "{night}"}),  // two words kept of three
      Path(-2.0f, {"{good}", "{day}"}),
      Path(-1.0f, {"{good}{day}"}),  // the same words: the higher score stays
      Path(0.0f, {"{x}"}),           // ends before the last vertex
  };
  // A completion state at the end does not count.
  DecodingState completion;
  // The id 100 makes the provider report the completion type. With its score of 5 this path would
  // win the merge of {good} {day} if it were let through.
  completion.word_id = 100;
  completion.provider = &provider_;
  completion.start_vertex = 1;
  completion.end_vertex = 2;
  provider_.texts[100] = "{day}";
  ScoredStatePath completed = Path(5.0f, {"{good}"});
  completed.states.push_back(&completion);
  viterbi_.paths.push_back(completed);
  // Path() ended this single state at vertex 1; it has to reach vertex 2, the end of the input, to
  // count. The state itself is not const, only the path's pointer to it, so the cast is allowed.
  const_cast<DecodingState*>(viterbi_.paths[2].states.back())->end_vertex = 2;
  Configure(true, true, 0.0f);
  ASSERT_TRUE(list_.Update());
  // In the ascending order of the word lists.
  EXPECT_THAT(lm_->contexts, ElementsAre(ElementsAre(good, day), ElementsAre(good, night)));
  ASSERT_THAT(Texts(list_), ElementsAre("{sir}"));
  // {good} {day} comes first with its merged score of -1, giving -3. In the order of the paths
  // {good} {night} would have come first and fixed "{sir}" at -3 - 1 = -4.
  EXPECT_FLOAT_EQ(list_.predictions()[0].score, -1.0f - 2.0f);
}

TEST_F(PredictionCandidateListTest, CompletionsOfTheTypedWord) {
  Type("ca");
  generation_.Add("cat", "cat", Info(-1.0f));
  generation_.Add("cake", "cake", Info(-2.0f));
  generation_.Add("ca", "ca", Info(0.0f));                   // as long as the input
  generation_.Add("caterpillar", "caterpillar", Info(0.0f));  // 6 more or over: too long
  generation_.Add("cane", "cane", Info(0.0f, /*flags=*/1));  // not for prediction
  generation_.Add("caf\xc3\xa9", "caf\xc3\xa9", Info(-3.0f));
  Configure(false, false, 0.1f);
  ASSERT_TRUE(list_.Update());
  // Only the part after the typed keys is predicted, "t" and not "cat".
  EXPECT_THAT(Texts(list_), ElementsAre("t", "ke", "f\xc3\xa9"));
  // d + f(0) + ln(c_t / c_w), in code points.
  EXPECT_FLOAT_EQ(list_.predictions()[0].score, -1.0f + std::log(2.0f / 3.0f));
  EXPECT_FLOAT_EQ(list_.predictions()[1].score, -2.0f + std::log(2.0f / 4.0f));
  // The word has five bytes but four code points, so the share typed is 2/4. Counting bytes would
  // give 2/5 and a lower score.
  EXPECT_FLOAT_EQ(list_.predictions()[2].score, -3.0f + std::log(2.0f / 4.0f));

  // Without the override only the start of the input counts; with it every
  // vertex after the last separator (here the "a" alone, at vertex 1).
  generation_.Add("ax", "ax", Info(0.5f));
  Configure(true, false, 0.1f);
  ASSERT_TRUE(list_.Update());
  EXPECT_THAT(Texts(list_), ElementsAre("x", "t", "ke", "f\xc3\xa9"));
  // The path up to vertex 1 costs -0.5, so this comes to 0.5 - 0.5 + ln(1/2), about -0.69, ahead
  // of "t" at about -1.41.
  EXPECT_FLOAT_EQ(list_.predictions()[0].score,
                  0.5f + from_start_.GetBestScore(1) + std::log(1.0f / 2.0f));
}

TEST_F(PredictionCandidateListTest, TheBestTwentyAndAnEmojiInSecondPlace) {
  // Twenty words after one history, five after another, between them.
  Type("hi");
  const int hi = lm_->AddWord("hi");
  const int ho = lm_->AddWord("ho");
  for (int i = 0; i < 20; ++i) {
    // With the history's -1 these score -2 down to -21, and the five others all -11.5, which falls
    // between w9 at -11 and w10 at -12. The best twenty are then w0 to w9, the five x words and
    // w10 to w14.
    lm_->next[{hi}].emplace_back(lm_->AddWord("w" + std::to_string(i)), -1.0f - i);
  }
  for (int i = 0; i < 5; ++i) {
    lm_->next[{ho}].emplace_back(lm_->AddWord("x" + std::to_string(i)), -10.5f);
  }
  viterbi_.paths = {Path(-1.0f, {"hi"}), Path(-1.0f, {"ho"})};
  Configure(true, false, 0.0f);
  ASSERT_TRUE(list_.Update());
  ASSERT_EQ(list_.size(), 20);
  EXPECT_EQ(*list_.text(0), "w0");
  for (int i = 1; i < 20; ++i) {
    EXPECT_GE(list_.predictions()[i - 1].score, list_.predictions()[i].score);
  }
  EXPECT_EQ(Texts(list_).back(), "w14");

  // The emoji of the first key with entries (the last key, then the
  // history's words), the smallest value of that key.
  emoji_->entries["i"] = {};
  // The last key "i" has an entry without values and is passed over for the word "hi". Of its two
  // values the second is smaller in byte order, so the order of listing does not decide.
  emoji_->entries["hi"] = {"\xf0\x9f\x91\x8b", "\xf0\x9f\x91\x80"};
  list_.SetEmojiDictionary(emoji_holder_.get(), "emoji");
  ASSERT_TRUE(list_.Update());
  ASSERT_EQ(list_.size(), 20);
  EXPECT_EQ(*list_.text(0), "w0");
  EXPECT_EQ(*list_.text(1), "\xf0\x9f\x91\x80");
  // This is above the -2 of "w0", yet the emoji stands second: it is put in place after the
  // sorting. The list stays at twenty, so "w14" falls off the end.
  EXPECT_FLOAT_EQ(list_.predictions()[1].score, 1.0f);
  EXPECT_EQ(*list_.text(2), "w1");
  EXPECT_EQ(Texts(list_).back(), "w13");
}

TEST_F(PredictionCandidateListTest, AnEmojiAloneIsAppended) {
  Type("ok");
  emoji_->entries["k"] = {"\xf0\x9f\x91\x8c"};
  list_.SetEmojiDictionary(emoji_holder_.get(), "emoji");
  Configure(false, false, 0.0f);
  ASSERT_TRUE(list_.Update());
  // With no other prediction there is no first place to leave free, so the emoji becomes the only
  // entry.
  EXPECT_THAT(Texts(list_), ElementsAre("\xf0\x9f\x91\x8c"));
}

TEST_F(PredictionCandidateListTest, LstmPredictionsAfterBracedHistoriesWithoutNaN) {
  ngram_tools::WordIdTableOptions options;
  const int special[6] = {5, 0, 1, 2, -1, -1};
  std::copy(special, special + 6, options.special_ids);
  std::string table, error;
  ASSERT_TRUE(ngram_tools::WriteWordIdTable({"<s>", "</s>", "<unk>", "hello", "world", "there"},
                                            options, &table, nullptr, &error));
  DataManager data;
  SettingManager settings;
  ASSERT_TRUE(data.AddData("vocabulary", DataInfo(28, ChunkOf(table))));
  ASSERT_TRUE(data.AddData("lstm", DataInfo(33, ChunkOf("weights"))));
  proto::PredictionLstmModelDataSetting setting;
  setting.set_vocabulary_data_id("vocabulary");
  setting.set_model_data_id("lstm");
  // The scope and name given here must be the ones passed to the LstmModel below, or it would not
  // find its setting.
  ASSERT_TRUE(settings.Set("s", "u", LstmModel::kSettingType, setting.SerializeAsString()));
  LstmModel lstm(&data, &settings, "s", "u");
  // Has to follow the data and the setting above, which it reads to build the model. The list only
  // borrows the model, so it must live through the Update below.
  lstm.ReloadOnDataOrSettingChanged();
  ASSERT_TRUE(lstm.IsReady());
  list_.SetLstmModel(&lstm);

  Type("a");
  viterbi_.paths = {Path(-1.0f, {"{hello}"})};
  Configure(false, true, 0.0f);
  ASSERT_TRUE(list_.Update());
  // The sentence start, then "hello": the braces of the history's word are gone before it is
  // looked up in the vocabulary.
  EXPECT_THAT(lstm_input, ElementsAre(0, 3));
  // The runner's NaN score is not kept, nor its sentence start.
  EXPECT_THAT(Texts(list_), ElementsAre("hello"));
  EXPECT_FLOAT_EQ(list_.predictions()[0].score, -1.0f - 1.0f);
}

TEST_F(PredictionCandidateListTest, AModelOfAnotherKindIsHeldAsNone) {
  Holder table(new RefCountedDataModel(new WordIDTable));
  testing_util::ScopedLogCapture log;
  list_.SetLanguageModel(table.get(), "prediction_lm");
  // The fixture had already set a valid language model; a holder of the wrong kind replaces it
  // with none and does not leave the earlier one in use.
  EXPECT_EQ(list_.language_model(), nullptr);
  EXPECT_EQ(log.Count(kError, "The model of data id prediction_lm is not a language model."), 1);
  list_.SetEmojiDictionary(lm_holder_.get(), "emoji");
  EXPECT_EQ(list_.emoji_dictionary(), nullptr);
  EXPECT_EQ(log.Count(kError, "The model of data id emoji is not a dictionary."), 1);
  // Still usable without them.
  Type("ab");
  EXPECT_TRUE(list_.Update());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
