/*
 * Drives an HmmEngine through its public calls on in-memory data and settings, and checks what it
 * returns, logs and keeps. A fixture registers small generated models with a data manager and
 * writes serialized settings; the engine borrows both managers and takes the settings in during
 * RefreshData. Keys or bulk sequences then go in, and segments, tokens, candidates and predictions
 * are read back. Order matters: the refresh comes before input, input before a candidate list is
 * filled, and a filled list before one of its entries is selected. Positions are vertices between
 * keys, so "cat" covers 0 to 3, and 0x7fff stands for the largest vertex.
 */
#include "quorra/engine/hmm/internal/decoder/hmm_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/data_manager.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "testing/log_capture.h"
#include "testing/static_dictionary_image.h"
#include "tools/ngram/ngram_model_writer.h"
#include "tools/tokens/token_writers.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// The level handed to the log.Count calls, so an expected line counts only when it was logged at
// this level.
constexpr int kError = 6;
constexpr char kScheme[] = "scheme";
constexpr char kUser[] = "user";
constexpr char kNotInitialized[] =
    "Engine not initialized. Check whether decoder settings are specified completely.";

// Copies the bytes into a chunk that owns them, so the string may go away afterwards. Empty input
// skips the copy and gives a chunk of size 0.
MemoryChunk ChunkOf(const std::string& bytes) {
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) std::memcpy(chunk.mutable_data(), bytes.data(), bytes.size());
  return chunk;
}

// Serializes the ids in the given order. The order matters because the engine takes the model of
// the first id of such a list.
std::string DataIds(const std::vector<std::string>& ids) {
  proto::DataIdList list;
  for (const std::string& id : ids) list.add_data_id(id);
  return list.SerializeAsString();
}

// A static dictionary of (key, value) words, each with score byte 0 (word
// ids from 1 on).
std::string Dictionary(const std::vector<std::pair<std::string, std::string>>& words) {
  return testing_util::StaticDictionaryImage(words);
}

// The smallest decoder setting the tests need to initialize the engine. It names no sub state
// decoder; UseCatFixture adds one, with the lattice limits for tokens and states, before it
// expects words. A token decoder name that is not registered keeps a fresh engine from building
// its pipeline.
proto::DecoderSetting Decoder(int capacity, const std::string& token_decoder = "TokenDecoder") {
  proto::DecoderSetting setting;
  setting.set_input_capacity(capacity);
  setting.set_input_lattice_max_edges_per_vertex(4);
  setting.set_viterbi_num_best_paths(2);
  setting.mutable_token_decoder()->set_token_decoder_name(token_decoder);
  return setting;
}

// Holds one engine with its two managers. SetUp registers data but writes no setting, so the
// engine stays uninitialized until a test sets a decoder setting and refreshes.
class HmmEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A bigram model over two words, and a word id table: a model of
    // another kind wherever a language model or a dictionary is expected.
    ngram_tools::ArpaModel arpa;
    arpa.order = 2;
    // The index is the n-gram length less one, so ngrams[1] holds the bigrams entered below.
    arpa.ngrams.resize(2);
    // The reader keeps the highest id for itself: "zzz" is never a word.
    for (const char* w : {"<s>", "</s>", "<unk>", "hello", "world", "there", "zzz"}) {
      // Ids follow the order of adding, from 0: "hello" is 3, "world" 4 and "there" 5. The bigram
      // keys below rely on this, so a word put in earlier would shift them.
      arpa.AddWord(w, -1.0f);
    }
    // "hello world" at -0.5 and "hello there" at -0.7: two followers of the same word, so that a
    // test can see one of them filtered out by a dictionary.
    arpa.ngrams[1][{3, 4}] = {-0.5f, 0};
    arpa.ngrams[1][{3, 5}] = {-0.7f, 0};
    std::string bigram, table, error;
    ASSERT_TRUE(ngram_tools::WriteBigramModel(arpa, {}, &bigram, &error)) << error;
    ASSERT_TRUE(ngram_tools::WriteWordIdTable({"hello"}, {}, &table, nullptr, &error)) << error;
    ASSERT_TRUE(data_.AddData("bigram", DataInfo(29, ChunkOf(bigram))));
    ASSERT_TRUE(data_.AddData("table", DataInfo(28, ChunkOf(table))));
    // Holds "world" but not "there", which is what the next-word test depends on.
    ASSERT_TRUE(data_.AddData("words", DataInfo(1, ChunkOf(Dictionary({{"w", "world"}})))));
  }
  // Writes under the scheme and user the engine was built with. Callers refresh the engine
  // afterwards before they look for an effect. It returns void because ASSERT_TRUE can stand only
  // in a function that does.
  void Set(int type, const std::string& value) {
    ASSERT_TRUE(settings_.Set(kScheme, kUser, type, value));
  }
  void SetDecoder(const proto::DecoderSetting& setting) { Set(28, setting.SerializeAsString()); }
  // Appends one key in mode 0 and passes on Append's result: the new last vertex, or -1 when the
  // key is refused.
  int AppendKey(const std::string& key) { return engine_.Append({{key, -0.1f, 0.0f}}, 0); }

  // Tokens a-z; the conversion dictionary holds "cat" (keys are token
  // texts, last first); the prediction model follows "cat" with "sat".
  void UseCatFixture() {
    const std::string tokens_image = WithDataFileHead(
        "DirectTokenDictionary", WriteDirectTokenDictionary(0, 0, true, false, {{'a', 26}}));
    ASSERT_TRUE(data_.AddData("tokens", DataInfo(4, ChunkOf(tokens_image))));
    ASSERT_TRUE(data_.AddData("sys", DataInfo(1, ChunkOf(Dictionary({{"tac", "cat"}})))));
    ngram_tools::ArpaModel arpa;
    arpa.order = 2;
    arpa.ngrams.resize(2);
    // The highest id is special to the reader: "sat" is not the last word.
    for (const char* w : {"<s>", "</s>", "<unk>", "cat", "sat", "zzz"}) arpa.AddWord(w, -1.0f);
    // With ids counted from 0, "cat" is 3 and "sat" 4, so this is the pair "cat sat".
    arpa.ngrams[1][{3, 4}] = {-0.5f, 0};
    std::string bigram, error;
    ASSERT_TRUE(ngram_tools::WriteBigramModel(arpa, {}, &bigram, &error)) << error;
    ASSERT_TRUE(data_.AddData("next", DataInfo(29, ChunkOf(bigram))));

    proto::TokenDictionaryDataSetting tokens;
    tokens.add_data_id("tokens");
    Set(20, tokens.SerializeAsString());
    proto::DictionaryDataSetting dictionaries;
    auto* item = dictionaries.add_item();
    item->set_data_id("sys");
    item->set_dictionary_type(proto::DictionaryDataSetting::Item::DictionaryType(1));
    // Type 22 feeds the conversion dictionaries; the next-word test uses type 23 for the
    // prediction ones.
    Set(22, dictionaries.SerializeAsString());
    Set(29, DataIds({"next"}));
    // Room for ten keys. The incremental bulk test counts on this when it sends twelve tokens to
    // be refused.
    proto::DecoderSetting setting = Decoder(10);
    setting.set_token_lattice_max_edges_per_vertex(8);
    setting.set_state_lattice_max_edges_per_vertex(16);
    setting.set_state_best_count(8);
    setting.set_flag_43(true);
    setting.set_prediction_lm_weight(0.0f);
    setting.add_sub_state_decoder()->set_decoder_type(
        proto::SubStateDecoderSetting::T13N_DICTIONARY_STATE_DECODER);
    SetDecoder(setting);
    // One refresh after all the settings are written, so the pipeline, the dictionaries and the
    // prediction model are in place before the first key.
    engine_.RefreshData();
    ASSERT_TRUE(engine_.initialized());
  }
  // Types the three keys in mode 2, which the tokens later report as their input type. Called
  // again without a reset it goes on from the last vertex, so a second call covers 3 to 6.
  void TypeCat() {
    for (const char* key : {"c", "a", "t"}) {
      ASSERT_GT(engine_.Append({{key, -0.1f, 0.0f}}, 2), 0);
    }
  }

  // The engine borrows both managers, so they are declared before it: members are built in this
  // order and destroyed in the reverse one, which lets the managers outlive the engine.
  DataManager data_;
  SettingManager settings_;
  HmmEngine engine_{kScheme, kUser, &data_, &settings_};
};

// Covers the ways of having no usable decoder setting: none at all, one that does not parse, and
// one that names an unregistered token decoder. In each case the calls tried must return empty
// results although no pipeline exists.
TEST_F(HmmEngineTest, WithoutADecoderSettingTheEngineStaysInert) {
  struct Case {
    const char* name;
    std::string decoder_setting;  // empty: none
    const char* line;
  } cases[] = {
      {"no setting", "", nullptr},
      {"unparsable", std::string("\x0a\x20x", 3), "Parse decoder setting failed."},
      {"unknown token decoder", Decoder(10, "NoSuchDecoder").SerializeAsString(),
       "Unknown token decoder name: NoSuchDecoder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh managers and a fresh engine for each case, so that no setting or initialization
    // carries over from the one before.
    DataManager data;
    SettingManager settings;
    if (!c.decoder_setting.empty()) {
      ASSERT_TRUE(settings.Set(kScheme, kUser, 28, c.decoder_setting));
    }
    HmmEngine engine(kScheme, kUser, &data, &settings);
    // The "not initialized" line must come once on each refresh, hence a new log capture per
    // round. The case's own line is checked on the first refresh, when the setting is new.
    for (int refresh = 0; refresh < 2; ++refresh) {
      testing_util::ScopedLogCapture log;
      engine.RefreshData();
      EXPECT_EQ(log.Count(kError, kNotInitialized), 1);
      if (c.line != nullptr && refresh == 0) EXPECT_EQ(log.Count(kError, c.line), 1);
    }
    EXPECT_FALSE(engine.initialized());
    EXPECT_EQ(engine.token_decoder(), nullptr);
    EXPECT_EQ(engine.Append({{"a", -0.1f, 0.0f}}, 0), -1);
    EXPECT_EQ(engine.GetSegmentCount(), 0);
    EXPECT_EQ(engine.GetCandidateCount(), 0);
    EXPECT_EQ(engine.GetTokenCandidateCount(), 0);
    EXPECT_EQ(engine.GetPredictionCandidateCount(), 0);
  }
}

TEST_F(HmmEngineTest, TheFirstDecoderSettingBuildsThePipelineOnce) {
  SetDecoder(Decoder(3));
  engine_.RefreshData();
  ASSERT_TRUE(engine_.initialized());
  const TokenDecoderBase* decoder = engine_.token_decoder();
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(AppendKey("a"), 1);

  // A later setting is applied to the same pipeline, even one naming a
  // token decoder that does not exist.
  SetDecoder(Decoder(1, "NoSuchDecoder"));
  engine_.RefreshData();
  // The same pointer as before shows that the decoder was kept, not built again under the unknown
  // name.
  EXPECT_EQ(engine_.token_decoder(), decoder);
  EXPECT_EQ(engine_.setting().input_capacity(), 1);
  // The result is 1 and not 2 although "a" had been typed before the change: taking a new decoder
  // setting empties the input.
  EXPECT_EQ(AppendKey("a"), 1);
  EXPECT_EQ(AppendKey("b"), -1);  // at the new capacity
}

// Switching the user empties the input but leaves the engine initialized, so no second decoder
// setting is needed.
TEST_F(HmmEngineTest, ResetUserIdStartsTheInputAfresh) {
  SetDecoder(Decoder(5));
  engine_.RefreshData();
  AppendKey("a");
  AppendKey("b");
  ASSERT_EQ(engine_.GetDecodingRange().end, 2);
  engine_.ResetUserId("someone");
  EXPECT_EQ(engine_.GetDecodingRange().end, 0);
  EXPECT_TRUE(engine_.initialized());  // the default user's settings serve
}

TEST_F(HmmEngineTest, InputRefusals) {
  SetDecoder(Decoder(2));
  engine_.RefreshData();
  // Mode 4 is refused with -1 even though the input itself is fine and there is room for it.
  EXPECT_EQ(engine_.Append({{"a", -0.1f, 0.0f}}, 4), -1);
  EXPECT_EQ(engine_.Append({}, 0), -1);
  EXPECT_EQ(AppendKey("a"), 1);
  EXPECT_EQ(AppendKey("b"), 2);
  EXPECT_EQ(AppendKey("c"), -1);  // at capacity
  EXPECT_EQ(engine_.GetDecodingRange().end, 2);

  // Two keys give the vertices 0 to 2, so 3 and -1 lie outside and setting a separator there
  // fails.
  EXPECT_FALSE(engine_.SetSeparator(3, 1));
  EXPECT_FALSE(engine_.SetSeparator(-1, 1));
  // 0x7fff resolves to the largest vertex, 2 here, as the read of position 2 on the next line
  // confirms.
  EXPECT_TRUE(engine_.AddSeparator(0x7fff));
  EXPECT_TRUE(engine_.IsSeparator(2));
  EXPECT_TRUE(engine_.SetSeparator(2, 1));  // the same value
  EXPECT_EQ(engine_.GetSeparator(0x7fff), 1);
  // Reading outside the input gives 0, the value for no separator, where setting would fail.
  EXPECT_EQ(engine_.GetSeparator(-5), 0);
  EXPECT_EQ(engine_.GetSeparator(100), 0);

  EXPECT_FALSE(engine_.Delete({0, 1}));  // does not end at the largest vertex
  EXPECT_FALSE(engine_.Delete({2, 1}));
  // Takes away the second key and leaves vertices 0 and 1. Vertex 2, which held the separator, is
  // gone, so reading it gives 0 again.
  EXPECT_TRUE(engine_.Delete({1, 0x7fff}));
  EXPECT_EQ(engine_.GetDecodingRange().end, 1);
  EXPECT_EQ(engine_.GetSeparator(2), 0);
}

TEST_F(HmmEngineTest, ModelsOfTheWrongKindAreHeldAsNone) {
  SetDecoder(Decoder(5));
  Set(24, DataIds({"table"}));
  Set(29, DataIds({"table"}));
  Set(34, DataIds({"table"}));
  testing_util::ScopedLogCapture log;
  engine_.RefreshData();
  // One line from setting 24 and one from 29. Unlike a list that does not parse, a model of the
  // wrong kind is not taken a second time in the same refresh.
  EXPECT_EQ(log.Count(kError, "The model of data id table is not a language model."), 2);
  EXPECT_EQ(log.Count(kError, "The model of data id table is not a dictionary."), 1);
  EXPECT_EQ(engine_.ngram_delegate().language_model(), nullptr);
  EXPECT_EQ(engine_.predictions().language_model(), nullptr);
  EXPECT_EQ(engine_.predictions().emoji_dictionary(), nullptr);

  // The right kind is taken.
  Set(24, DataIds({"bigram"}));
  // The second id is of the wrong kind on purpose: the first one decides, so the list is still
  // accepted.
  Set(29, DataIds({"bigram", "table"}));
  engine_.RefreshData();
  EXPECT_NE(engine_.ngram_delegate().language_model(), nullptr);
  EXPECT_NE(engine_.predictions().language_model(), nullptr);
}

TEST_F(HmmEngineTest, UnparsableModelSettingsAreLogged) {
  SetDecoder(Decoder(5));
  const std::string bad("\x0a\x09x", 3);
  Set(24, bad);
  Set(26, bad);
  Set(29, bad);
  Set(34, bad);
  testing_util::ScopedLogCapture log;
  engine_.RefreshData();
  // The models of 24, 26 and 29 are taken again on every refresh while
  // none is held: once for the change, once for that reload.
  EXPECT_EQ(log.Count(kError, "Parsing language model setting failed."), 2);
  EXPECT_EQ(log.Count(kError, "Parsing twiddler setting failed."), 2);
  EXPECT_EQ(log.Count(kError, "Parsing prediction language model setting failed."), 2);
  // Setting 34 is not among those reloaded while nothing is held, so its line comes once.
  EXPECT_EQ(log.Count(kError, "Parsing emoji dictionary setting failed: "), 1);
  // A bad model setting costs the engine that model, not its initialization, which hangs on the
  // decoder setting.
  EXPECT_TRUE(engine_.initialized());
}

TEST_F(HmmEngineTest, AMissingLanguageModelSettingIsLoggedOnEveryRefresh) {
  SetDecoder(Decoder(5));
  for (int i = 0; i < 2; ++i) {
    // The capture lives for one round, so a count of 1 in the second round means the line was
    // logged again.
    testing_util::ScopedLogCapture log;
    engine_.RefreshData();
    EXPECT_EQ(log.Count(kError, "Unable to get language model data setting"), 1);
  }
}

TEST_F(HmmEngineTest, PredictsNextWordsThatThePredictionDictionariesHold) {
  SetDecoder(Decoder(10));
  Set(29, DataIds({"bigram"}));
  proto::DictionaryDataSetting dictionaries;
  auto* item = dictionaries.add_item();
  item->set_data_id("words");
  item->set_dictionary_type(proto::DictionaryDataSetting::Item::DictionaryType(1));
  Set(23, dictionaries.SerializeAsString());
  engine_.RefreshData();
  // Settings 20 and 22 are not written in this test, so no conversion dictionary supplies "hello";
  // the word comes from the typed keys.
  for (const char* key : {"h", "e", "l", "l", "o"}) {
    ASSERT_GT(engine_.Append({{key, -0.1f, 0.0f}}, 2), 0);
  }
  ASSERT_TRUE(engine_.SetSeparator(0x7fff, 2));
  ASSERT_TRUE(engine_.FillPredictionCandidateList());
  // "there" follows "hello" too, but no prediction dictionary holds it.
  ASSERT_EQ(engine_.GetPredictionCandidateCount(), 1);
  EXPECT_EQ(engine_.GetPredictionCandidateString(0), "world");
  EXPECT_TRUE(std::isfinite(engine_.predictions().predictions()[0].score));
  // The count is 1, so index 1 is the first past the end; it reads as an empty string, as a
  // negative index does.
  EXPECT_EQ(engine_.GetPredictionCandidateString(1), "");
  EXPECT_EQ(engine_.GetPredictionCandidateString(-1), "");
  // A truncation clears them.
  engine_.Reset();
  EXPECT_EQ(engine_.GetPredictionCandidateCount(), 0);
}

TEST_F(HmmEngineTest, TypedKeysDecodeIntoStatesTheCompositionAndPredictions) {
  UseCatFixture();
  for (const char* key : {"c", "a", "t"}) {
    ASSERT_GT(engine_.Append({{key, -0.1f, 0.0f}}, 2), 0);
  }
  std::vector<std::string> values;
  // Edges(3) gives the states that end after the third key. Those without a provider or a value
  // are passed over, and exactly one "cat" must be left.
  for (const DecodingState& s : engine_.state_decoder()->state_lattice().Edges(3)) {
    std::string value;
    if (s.provider != nullptr && s.provider->GetValue(s, &value)) values.push_back(value);
  }
  EXPECT_EQ(values, std::vector<std::string>({"cat"}));
  ASSERT_GE(engine_.composition()->GetSegmentCount(), 1);
  EXPECT_EQ(engine_.composition()->GetSegment(0)->end_vertex, 3);

  // The best path's word is the history of the next-word predictions.
  ASSERT_TRUE(engine_.FillPredictionCandidateList());
  ASSERT_GE(engine_.GetPredictionCandidateCount(), 1);
  EXPECT_EQ(engine_.GetPredictionCandidateString(0), "sat");

  // Deleting the last key decodes again from the shorter input.
  ASSERT_TRUE(engine_.Delete({2, 0x7fff}));
  EXPECT_EQ(engine_.GetDecodingRange().end, 2);
  EXPECT_EQ(engine_.GetPredictionCandidateCount(), 0);
}

// A second bulk result at the same start keeps the first one's tokens; the
// ones that now lead nowhere stay while the bulk input is open and are
// dropped by the next key, once tokens and words cross the new result.
TEST_F(HmmEngineTest, TheNextKeyPrunesWhatABulkInputLeftBehind) {
  UseCatFixture();
  auto sequence = [](std::vector<std::string> tokens, float score) {
    ScoredTokenSequence s;
    for (std::string& t : tokens) s.tokens.push_back({std::move(t), 26});
    s.score = score;
    s.total_score = score;
    return s;
  };
  // Counts the input edges with this text over all vertices; the comparison adds 1 for each match.
  auto edges_with = [this](const std::string& text) {
    int n = 0;
    const InputLattice& lattice = engine_.input_lattice();
    for (int v = 0; v < lattice.vertex_count(); ++v) {
      for (const InputEdge& e : lattice.Edges(v)) n += e.input_string == text;
    }
    return n;
  };
  ASSERT_EQ(engine_.BulkInput({sequence({"x"}, -2.0f), sequence({"c", "a", "t"}, -1.0f)},
                              {0, 0x7fff}).start, 0);
  const VertexRange range = engine_.BulkInput({sequence({"c", "a", "t"}, -1.0f)}, {0, 0x7fff});
  ASSERT_EQ(range.start, 0);
  // Pruning needs words across the result, so this makes sure that states run from 0 to its end
  // before the key is typed.
  ASSERT_TRUE(engine_.state_decoder()->state_lattice().IsReachable(0, range.end));
  EXPECT_EQ(edges_with("x"), 1);

  ASSERT_GT(AppendKey("s"), range.end);
  EXPECT_EQ(edges_with("x"), 0);
  // Three in total, one edge for each letter: the live path survives the pruning and the second
  // result has left no copies.
  EXPECT_EQ(edges_with("c") + edges_with("a") + edges_with("t"), 3);
}

// With incremental bulk input a second result at the same start keeps the
// tokens it shares with the first and drops the first's own tail; a result
// past the capacity changes nothing.
TEST_F(HmmEngineTest, IncrementalBulkResultsKeepTheSharedPrefix) {
  UseCatFixture();
  // Starts from the setting in force, so the incremental flag is the one thing that changes.
  proto::DecoderSetting setting = engine_.setting();
  setting.set_incremental_bulk_input(true);
  SetDecoder(setting);
  engine_.RefreshData();
  auto sequence = [](std::vector<std::string> tokens) {
    ScoredTokenSequence s;
    for (std::string& t : tokens) s.tokens.push_back({std::move(t), 26});
    return s;
  };
  // Collects the texts of the input edges, leaving out edges without text. Sorting makes the
  // comparison independent of where the edges lie in the lattice.
  auto edges = [this] {
    std::vector<std::string> texts;
    const InputLattice& lattice = engine_.input_lattice();
    for (int v = 0; v < lattice.vertex_count(); ++v) {
      for (const InputEdge& e : lattice.Edges(v)) {
        if (!e.input_string.empty()) texts.push_back(e.input_string);
      }
    }
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  ASSERT_EQ(engine_.BulkInput({sequence({"c", "a", "x"}), sequence({"c", "a", "t"})}, {0, 0x7fff})
                .start,
            0);
  ASSERT_EQ(engine_.BulkInput({sequence({"c", "a", "t"})}, {0, 0x7fff}).start, 0);
  // "c" and "a" appear once, shared by both results, and "x" is gone at once, without waiting for
  // the next key as in the test above.
  EXPECT_EQ(edges(), std::vector<std::string>({"a", "c", "t"}));

  const std::vector<std::string> before = edges();
  const int largest = engine_.input_lattice().largest_vertex();
  // Twelve tokens against a capacity of ten. The refusal is {-1, -1}, and the edges and the
  // largest vertex must stay as they were, so nothing may be added before the result is known to
  // fit.
  const VertexRange refused = engine_.BulkInput(
      {sequence({"c", "a", "t", "c", "a", "t", "c", "a", "t", "c", "a", "t"})}, {0, 0x7fff});
  EXPECT_EQ(refused.start, -1);
  EXPECT_EQ(refused.end, -1);
  EXPECT_EQ(edges(), before);
  EXPECT_EQ(engine_.input_lattice().largest_vertex(), largest);
}

// Without words across it, a bulk input keeps even its dead ends.
TEST_F(HmmEngineTest, ABulkInputThatNoWordCrossesIsNotPruned) {
  UseCatFixture();
  ScoredTokenSequence dead, live;
  dead.tokens = {{"x", 26}};
  live.tokens = {{"q", 26}, {"q", 26}};
  ASSERT_EQ(engine_.BulkInput({dead, live}, {0, 0x7fff}).start, 0);
  ASSERT_EQ(engine_.BulkInput({live}, {0, 0x7fff}).start, 0);
  auto x_edges = [this] {
    int n = 0;
    for (int v = 0; v < engine_.input_lattice().vertex_count(); ++v) {
      for (const InputEdge& e : engine_.input_lattice().Edges(v)) n += e.input_string == "x";
    }
    return n;
  };
  ASSERT_EQ(x_edges(), 1);
  ASSERT_GT(AppendKey("s"), 0);
  EXPECT_EQ(x_edges(), 1);
}

TEST_F(HmmEngineTest, ReadOutOfSegmentsTokensUnitsAndCandidates) {
  UseCatFixture();
  TypeCat();
  ASSERT_EQ(engine_.GetSegmentCount(), 1);
  const auto segment = engine_.GetSegment(0);
  ASSERT_NE(segment, nullptr);
  EXPECT_EQ(engine_.GetSegment(1), nullptr);
  EXPECT_EQ(engine_.GetSegment(-1), nullptr);
  EXPECT_EQ(engine_.GetSegmentRange(segment).start, 0);
  EXPECT_EQ(engine_.GetSegmentRange(segment).end, 3);
  // The segment's tokens chain over the input, each with its unit.
  const int tokens = engine_.GetSegmentTokenCount(segment);
  ASSERT_GE(tokens, 1);
  std::string typed;
  int vertex = 0;
  // Works for any split of the input into tokens: each token must start where the last one ended,
  // and its units must spell its string. The chain has to end at vertex 3 and spell "cat".
  for (int i = 0; i < tokens; ++i) {
    const auto token = engine_.GetSegmentToken(segment, i);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(engine_.GetTokenRange(token).start, vertex);
    vertex = engine_.GetTokenRange(token).end;
    std::string units;
    for (int u = 0; u < engine_.GetTokenInputUnitCount(token); ++u) {
      const auto unit = engine_.GetTokenInputUnit(token, u);
      units += engine_.GetInputUnitString(unit);
      EXPECT_FALSE(engine_.IsInputUnitEmpty(unit));
    }
    EXPECT_EQ(engine_.GetTokenString(token), units);
    EXPECT_EQ(engine_.GetTokenInputType(token), 2);
    typed += units;
  }
  EXPECT_EQ(vertex, 3);
  EXPECT_EQ(typed, "cat");

  // Candidates over the whole input, their ranges and tokens.
  ASSERT_TRUE(engine_.FillCandidateList({0, 0x7fff}));
  ASSERT_GE(engine_.GetCandidateCount(), 1);
  EXPECT_EQ(engine_.GetCandidateString(0), "cat");
  EXPECT_EQ(engine_.GetCandidateRange(0).start, 0);
  EXPECT_EQ(engine_.GetCandidateRange(0).end, 3);
  // An index equal to the count is already outside; such a range starts at -1, which no real range
  // does.
  EXPECT_EQ(engine_.GetCandidateRange(engine_.GetCandidateCount()).start, -1);
  EXPECT_EQ(engine_.GetCandidateString(-1), "");
  ASSERT_GE(engine_.GetCandidateTokenCount(0), 1);
  EXPECT_FALSE(engine_.GetTokenString(engine_.GetCandidateToken(0, 0)).empty());
  EXPECT_EQ(engine_.GetCandidateToken(0, 99), nullptr);
  EXPECT_EQ(engine_.GetCandidateListValue(), 1);

  // Token candidates from the start.
  ASSERT_TRUE(engine_.FillTokenCandidateList({0, 0x7fff}));
  ASSERT_GE(engine_.GetTokenCandidateCount(), 1);
  EXPECT_EQ(engine_.GetTokenCandidateRange(0).start, 0);
  EXPECT_EQ(engine_.GetTokenCandidateRange(-1).start, -1);
  EXPECT_FALSE(engine_.FillTokenCandidateList({2, 1}));
}

TEST_F(HmmEngineTest, HandlesNotAmongTheCurrentResultsReadEmpty) {
  UseCatFixture();
  TypeCat();
  ASSERT_EQ(engine_.GetSegmentCount(), 1);
  const auto segment = engine_.GetSegment(0);
  const auto token = engine_.GetSegmentToken(segment, 0);
  const auto unit = engine_.GetTokenInputUnit(token, 0);
  ASSERT_NE(unit, nullptr);
  int foreign = 0;
  // Stale after a reset, foreign, or zero: nothing behind them is read.
  engine_.Reset();
  // Passes each handle to getters of all three kinds, so a stale token handle is also tried as a
  // segment and as an input unit. An unknown handle reads as an empty string, 0 or false, and an
  // unknown unit counts as empty.
  for (const void* handle : {segment, token, unit, static_cast<const void*>(&foreign),
                             static_cast<const void*>(nullptr)}) {
    EXPECT_EQ(engine_.GetSegmentTokenCount(handle), 0);
    EXPECT_EQ(engine_.GetSegmentConvertedString(handle), "");
    EXPECT_FALSE(engine_.IsSegmentConverted(handle));
    EXPECT_EQ(engine_.GetSegmentRange(handle).end, 0);
    EXPECT_EQ(engine_.GetTokenString(handle), "");
    EXPECT_EQ(engine_.GetTokenInputUnitCount(handle), 0);
    EXPECT_EQ(engine_.GetTokenCategory(handle), 0);
    EXPECT_EQ(engine_.GetInputUnitString(handle), "");
    EXPECT_TRUE(engine_.IsInputUnitEmpty(handle));
    EXPECT_EQ(engine_.GetInputUnitRange(handle).end, 0);
  }
  // A batch holds the segments back until it ends.
  engine_.BeginBatchInput();
  // Keys are still accepted during the batch, as TypeCat checks for a positive result each time;
  // the segments built from them appear when the batch ends.
  TypeCat();
  EXPECT_EQ(engine_.GetSegmentCount(), 0);
  engine_.EndBatchInput();
  EXPECT_EQ(engine_.GetSegmentCount(), 1);
}

// Keys typed after a selected word are converted from the selection's end.
TEST_F(HmmEngineTest, TypingOnAfterASelectedWord) {
  UseCatFixture();
  TypeCat();
  ASSERT_TRUE(engine_.FillCandidateList({0, 0x7fff}));
  ASSERT_TRUE(engine_.SelectCandidate(0));
  TypeCat();
  // The second "cat" runs from vertex 3 to 6, so the list is asked for from the end of the
  // selected word.
  EXPECT_TRUE(engine_.FillCandidateList({3, 0x7fff}));
  ASSERT_GE(engine_.GetCandidateCount(), 1);
  EXPECT_EQ(engine_.GetCandidateString(0), "cat");
  EXPECT_EQ(engine_.GetCandidateRange(0).start, 3);
}

TEST_F(HmmEngineTest, SelectingAndUnconvertingACandidate) {
  UseCatFixture();
  TypeCat();
  EXPECT_FALSE(engine_.SelectCandidate(0));  // no candidates yet
  ASSERT_TRUE(engine_.FillCandidateList({0, 0x7fff}));
  EXPECT_FALSE(engine_.HighlightCandidate(engine_.GetCandidateCount()));
  EXPECT_TRUE(engine_.HighlightCandidate(0));
  EXPECT_EQ(engine_.GetHighlightedCandidate(), 0);
  ASSERT_TRUE(engine_.SelectCandidate(0));
  // Selecting uses up the list: it is empty afterwards and must be filled again before another
  // choice.
  EXPECT_EQ(engine_.GetCandidateCount(), 0);
  EXPECT_EQ(engine_.GetConvertedSegmentsRange().end, 3);
  ASSERT_EQ(engine_.GetSegmentCount(), 1);
  EXPECT_TRUE(engine_.IsSegmentConverted(engine_.GetSegment(0)));
  EXPECT_EQ(engine_.GetSegmentConvertedString(engine_.GetSegment(0)), "cat");

  EXPECT_TRUE(engine_.UnconvertSegments({2, 2}));  // empty: nothing to do
  ASSERT_TRUE(engine_.UnconvertSegments({0, 0x7fff}));
  EXPECT_EQ(engine_.GetConvertedSegmentsRange().end, 0);
  ASSERT_EQ(engine_.GetSegmentCount(), 1);
  EXPECT_FALSE(engine_.IsSegmentConverted(engine_.GetSegment(0)));

  // A range that does not end at the last vertex is refused.
  EXPECT_FALSE(engine_.SelectRange({0, 2}));
  // Converts the whole input without a candidate list, which the earlier UnconvertSegments call
  // does not leave filled.
  EXPECT_TRUE(engine_.SelectRange({0, 0x7fff}));
  EXPECT_EQ(engine_.GetConvertedSegmentsRange().end, 3);

  ASSERT_TRUE(engine_.UnconvertSegments({0, 0x7fff}));
  ASSERT_TRUE(engine_.FillCandidateList({0, 0x7fff}));
  EXPECT_TRUE(engine_.DeleteCandidate(0));
  EXPECT_EQ(engine_.GetCandidateCount(), 0);
  // Deleting a candidate clears the list, so index 0 no longer names anything.
  EXPECT_FALSE(engine_.DeleteCandidate(0));
}

TEST_F(HmmEngineTest, SelectingAndUnselectingTokens) {
  UseCatFixture();
  TypeCat();
  ASSERT_EQ(engine_.GetSegmentCount(), 1);
  const auto segment = engine_.GetSegment(0);
  ASSERT_GE(engine_.GetSegmentTokenCount(segment), 1);
  int foreign = 0;
  // A handle the engine does not hold ends the selection.
  EXPECT_EQ(engine_.SelectTokens({&foreign, engine_.GetSegmentToken(segment, 0)}), 0);
  EXPECT_EQ(engine_.SelectTokens({}), 0);
  EXPECT_EQ(engine_.SelectTokens({engine_.GetSegmentToken(segment, 0)}), 1);
  // An empty range succeeds with nothing to do, while a range that covers input fails once no
  // token in it is selected, as the third call shows.
  EXPECT_TRUE(engine_.UnselectTokens({1, 1}));  // empty
  EXPECT_TRUE(engine_.UnselectTokens({0, 0x7fff}));
  EXPECT_EQ(engine_.GetSegmentCount(), 1);
  EXPECT_FALSE(engine_.UnselectTokens({0, 0x7fff}));  // nothing selected any more

  ASSERT_TRUE(engine_.FillTokenCandidateList({0, 0x7fff}));
  EXPECT_FALSE(engine_.SelectTokenCandidate(engine_.GetTokenCandidateCount()));
  EXPECT_TRUE(engine_.SelectTokenCandidate(0));
  // Succeeds only if there is a selection to undo, so it also proves that SelectTokenCandidate
  // made one.
  EXPECT_TRUE(engine_.UnselectTokens({0, 0x7fff}));
}

TEST_F(HmmEngineTest, DecodingStatesAgainDropsTheSelectionOverThem) {
  UseCatFixture();
  TypeCat();
  ASSERT_TRUE(engine_.FillCandidateList({0, 0x7fff}));
  ASSERT_TRUE(engine_.SelectCandidate(0));
  ASSERT_EQ(engine_.GetConvertedSegmentsRange().end, 3);
  // Selecting the first key's token decodes the states from vertex 1 again:
  // the selected "cat" ended there and is let go of, not read afterwards.
  ASSERT_TRUE(engine_.FillTokenCandidateList({0, 0x7fff}));
  ASSERT_TRUE(engine_.SelectTokenCandidate(0));
  EXPECT_EQ(engine_.GetConvertedSegmentsRange().end, 0);
  EXPECT_TRUE(engine_.FillCandidateList({0, 0x7fff}));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
