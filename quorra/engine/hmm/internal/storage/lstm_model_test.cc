/*
 * Drives LstmModel through a real data manager and setting manager, with a scripted runner in
 * place of the raw model. The data manager constructs the runner itself, so tests reach it through
 * the global script, which supplies the answers and records the input. The fixture stores two
 * vocabularies and one model, and each test picks among them by the ids in its setting. Failures
 * are checked by captured log lines and by outputs that keep their earlier contents.
 */
#include "quorra/engine/hmm/internal/storage/lstm_model.h"

#include <cstring>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "testing/log_capture.h"
#include "tools/ngram/ngram_model_writer.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

using ::testing::ElementsAre;

constexpr int kError = 6;
constexpr char kScheme[] = "scheme";
constexpr char kUser[] = "user";

// What the raw model answers, and what it was asked last.
struct Script {
  std::vector<int> ids;
  std::vector<float> scores;
  std::vector<int> last_input;
  // Lets a test show that Predict returned before reaching the runner.
  int runs = 0;
};
// Global because the runner is built by the registry and no test holds a pointer to it. SetUp
// resets it for each test.
Script script;

// The platform's raw model stands outside the library: tests provide it.
class ScriptedLstmRunner : public DataModelInterface, public LstmRunnerInterface {
 public:
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& /*params*/) override {
    // Accepts whatever bytes it is given and reports them as fully consumed, so the tests can
    // store plain text such as "weights" as the model.
    return static_cast<size_t>(chunk.size());
  }
  bool Run(const std::vector<int>& input_ids, std::vector<int>* ids,
           std::vector<float>* scores) override {
    script.last_input = input_ids;
    ++script.runs;
    *ids = script.ids;
    *scores = script.scores;
    return true;
  }
};

// Registered during static initialization, before a test body runs, so that the data manager can
// construct the runner for the entries of type 33.
const auto kRunner = DataModelRegisterer::Register(
    "QuivelLstmModel", "quorra/engine/hmm/internal/storage/lstm_model_test",
    &DataModelRegisterer::Construct<ScriptedLstmRunner>);

MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  // An empty string skips the copy, since memcpy needs valid pointers even for zero bytes.
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Word i has id i; "there", the highest id, is special id 0.
std::string Vocabulary(bool with_special_ids) {
  ngram_tools::WordIdTableOptions options;
  if (with_special_ids) {
    // Slot 0 is "there" (5), slot 1 the sentence start (0), slot 2 "</s>" (1) and slot 3 the
    // unknown word (2); the last two slots are unset. LstmModel needs slots 1 and 3.
    const int ids[6] = {5, 0, 1, 2, -1, -1};
    std::copy(ids, ids + 6, options.special_ids);
  }
  std::string out, error;
  EXPECT_TRUE(ngram_tools::WriteWordIdTable({"<s>", "</s>", "<unk>", "hello", "world", "there"},
                                            options, &out, nullptr, &error))
      << error;
  return out;
}

std::string Setting(const std::string& vocabulary, const std::string& model) {
  proto::PredictionLstmModelDataSetting setting;
  setting.set_vocabulary_data_id(vocabulary);
  setting.set_model_data_id(model);
  return setting.SerializeAsString();
}

class LstmModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Answers and counts from an earlier test would otherwise carry over.
    script = Script();
    ASSERT_TRUE(data_.AddData("vocabulary", DataInfo(28, ChunkOf(Vocabulary(true)))));
    // The same words without the special ids: a table that loads, but that OnSettingChanged must
    // refuse.
    ASSERT_TRUE(data_.AddData("bare", DataInfo(28, ChunkOf(Vocabulary(false)))));
    ASSERT_TRUE(data_.AddData("lstm", DataInfo(33, ChunkOf("weights"))));
  }
  void Use(const std::string& value) {
    // Only stores the value; lstm_ takes it up at its next refresh.
    ASSERT_TRUE(settings_.Set(kScheme, kUser, LstmModel::kSettingType, value));
  }

  DataManager data_;
  SettingManager settings_;
  // Declared last so that it is destroyed first, while the managers it borrows still exist.
  LstmModel lstm_{&data_, &settings_, kScheme, kUser};
};

TEST_F(LstmModelTest, PredictsWordsOfTheBracedContextLeavingOutSpecialIds) {
  Use(Setting("vocabulary", "lstm"));
  EXPECT_TRUE(lstm_.ReloadOnDataOrSettingChanged());
  ASSERT_TRUE(lstm_.IsReady());
  // Every special id of the vocabulary (0, 1, 2 and the highest id 5) is
  // passed over.
  script.ids = {4, 0, 1, 3, 2, 5};
  // Distinct scores show that each kept word keeps its own: id 4 goes with -1 and id 3, the fourth
  // entry, with -4.
  script.scores = {-1.0f, -2.0f, -3.0f, -4.0f, -5.0f, -6.0f};
  // Old contents must be replaced, not appended to.
  std::vector<std::string> words = {"stale"};
  std::vector<float> scores = {9.0f};
  lstm_.Predict({"{hello}", "{nowhere}"}, &words, &scores);
  // Sentence start, hello, then the unknown word.
  EXPECT_THAT(script.last_input, ElementsAre(0, 3, 2));
  EXPECT_THAT(words, ElementsAre("world", "hello"));
  EXPECT_THAT(scores, ElementsAre(-1.0f, -4.0f));
}

TEST_F(LstmModelTest, AContextWordWithoutBothBracesFailsThePrediction) {
  Use(Setting("vocabulary", "lstm"));
  lstm_.ReloadOnDataOrSettingChanged();
  // The empty string matters most: the length test must reject it before front() and back() are
  // called.
  for (const char* bad : {"hello", "{hello", "hello}", "{", ""}) {
    testing_util::ScopedLogCapture log;
    std::vector<std::string> words = {"kept"};
    std::vector<float> scores = {1.0f};
    // The good word comes first, so the failure happens with part of the input already built.
    lstm_.Predict({"{hello}", bad}, &words, &scores);
    EXPECT_EQ(log.Count(kError, "Invalid input context word: not flanked by '{' & '}'."), 1)
        << bad;
    EXPECT_THAT(words, ElementsAre("kept")) << bad;
    EXPECT_THAT(scores, ElementsAre(1.0f)) << bad;
  }
  EXPECT_EQ(script.runs, 0);
}

TEST_F(LstmModelTest, AnIdPastTheVocabularyEndsTheOutputThere) {
  Use(Setting("vocabulary", "lstm"));
  lstm_.ReloadOnDataOrSettingChanged();
  // Two scores limit the loop to two entries: 3 gives "hello", then 99 has no word and ends the
  // output. Id 4 has no score and is not read.
  script.ids = {3, 99, 4};
  script.scores = {-1.0f, -2.0f};  // shorter than the ids: read as far as both go
  testing_util::ScopedLogCapture log;
  std::vector<std::string> words;
  std::vector<float> scores;
  lstm_.Predict({}, &words, &scores);
  EXPECT_EQ(log.Count(kError, "Getting the word string for ID 99failed"), 1);
  EXPECT_THAT(words, ElementsAre("hello"));
  EXPECT_THAT(scores, ElementsAre(-1.0f));
  // An empty context still sends the sentence start to the runner.
  EXPECT_THAT(script.last_input, ElementsAre(0));
}

TEST_F(LstmModelTest, SettingFailuresLeaveTheModelNotReady) {
  // The cases follow the order of the checks in OnSettingChanged: parsing, the vocabulary's
  // presence, class and special ids, then the model's presence and class. A wrong class logs two
  // lines, one from TakeModel and one from its caller.
  struct Case {
    std::string value;
    std::vector<std::string> lines;
  } cases[] = {
      {std::string("\x0a\x09vocab", 7), {"Parsing setting for lstm model failed"}},
      {Setting("missing", "lstm"), {"Loading lstm vocabulary failed"}},
      {Setting("lstm", "lstm"),
       {"The model of data id lstm is not a WordIDTable.", "Loading lstm vocabulary failed"}},
      {Setting("bare", "lstm"), {"Could not find special tokens in lstm vocabulary"}},
      {Setting("vocabulary", "missing"), {"Loading raw lstm vocabulary failed"}},
      {Setting("vocabulary", "vocabulary"),
       {"The model of data id vocabulary is not an LSTM model.",
        "Loading raw lstm vocabulary failed"}},
  };
  for (const Case& c : cases) {
    // A ready model first, so that the failure must also drop it.
    lstm_.OnSettingChanged(LstmModel::kSettingType, Setting("vocabulary", "lstm"));
    ASSERT_TRUE(lstm_.IsReady());
    // Capture starts after the good setting is applied, so the counts cover only the failing one.
    testing_util::ScopedLogCapture log;
    lstm_.OnSettingChanged(LstmModel::kSettingType, c.value);
    for (const std::string& line : c.lines) EXPECT_EQ(log.Count(kError, line), 1) << line;
    EXPECT_FALSE(lstm_.IsReady()) << c.lines[0];
    std::vector<std::string> words = {"kept"};
    std::vector<float> scores;
    lstm_.Predict({}, &words, &scores);
    // Without models Predict returns before it clears the outputs.
    EXPECT_THAT(words, ElementsAre("kept"));
  }
  EXPECT_EQ(script.runs, 0);
}

TEST_F(LstmModelTest, ReloadsWhenTheSettingChangesOrAModelIsReplaced) {
  // With no models held the refresh goes on to look up the setting, finds none and reports false.
  EXPECT_FALSE(lstm_.ReloadOnDataOrSettingChanged());  // no setting
  EXPECT_FALSE(lstm_.IsReady());
  Use(Setting("vocabulary", "lstm"));
  EXPECT_TRUE(lstm_.ReloadOnDataOrSettingChanged());
  EXPECT_TRUE(lstm_.IsReady());
  // Both models are held and neither is stale, so nothing is taken again.
  EXPECT_FALSE(lstm_.ReloadOnDataOrSettingChanged());
  // A replaced model is taken again.
  ASSERT_TRUE(data_.AddData("lstm", DataInfo(33, ChunkOf("newer"))));
  // The setting is the same as before; replacing the data makes the held model stale, and that
  // alone triggers the reload.
  EXPECT_TRUE(lstm_.ReloadOnDataOrSettingChanged());
  EXPECT_TRUE(lstm_.IsReady());
  EXPECT_FALSE(lstm_.ReloadOnDataOrSettingChanged());
  // A removed one leaves the model not ready, and every refresh tries again.
  ASSERT_TRUE(data_.RemoveData("lstm"));
  // True although loading fails, because the setting was applied again. The failure also released
  // the vocabulary, so both holders are now null.
  EXPECT_TRUE(lstm_.ReloadOnDataOrSettingChanged());
  EXPECT_FALSE(lstm_.IsReady());
  ASSERT_TRUE(data_.AddData("lstm", DataInfo(33, ChunkOf("back"))));
  // The null holders make this refresh try again, with no change to the setting.
  EXPECT_TRUE(lstm_.ReloadOnDataOrSettingChanged());
  EXPECT_TRUE(lstm_.IsReady());
  std::vector<std::string> words;
  std::vector<float> scores;
  script.ids = {4};
  script.scores = {-0.5f};
  lstm_.Predict({"{hello}"}, &words, &scores);
  // Shows that the vocabulary was taken again along with the runner: id 4 maps back to its word.
  EXPECT_THAT(words, ElementsAre("world"));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
