/*
 * Drives a GestureDecoderManager over a real setting manager and an in-memory store of two models,
 * a three-word lexicon and a fake language model. A test writes a serialized configuration into
 * the settings, constructs the manager, and then reloads or decodes, since sub-decoders are built
 * only at that point. The checks cover result order, the layout table, data entries that cannot be
 * used, and reference counts when a model goes stale. Gestures are synthetic strokes over a QWERTY
 * layout.
 */
#include "quorra/engine/gesture/internal/gesture_decoder_manager.h"

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/internal/decoder_test_util.h"
#include "quorra/engine/gesture/internal/fake_ngram_reader.h"
#include "quorra/engine/gesture/internal/forward_test_lexicon.h"
#include "quorra/engine/hmm/internal/storage/data_info.h"
#include "quorra/engine/hmm/internal/storage/setting_manager.h"
#include "testing/log_capture.h"

namespace quorra {
namespace engine {
namespace gesture {
namespace {

using keyboard::decoder::test_util::QwertyLayout;
using keyboard::decoder::test_util::WordGesture;

// Models by data id; nothing else.
class FakeDataManager : public hmm::DataManagerInterface {
 public:
  // Drops the one reference the map holds on each model. References handed out by GetModel belong
  // to their callers and are not counted here.
  ~FakeDataManager() override {
    for (auto& entry : models) hmm::RefCountedDataModel::Unref(entry.second);
  }
  // Owns one reference per entry. Assigning over an entry does not release the old model, so a
  // test that swaps one must Unref the old pointer itself.
  std::map<std::string, hmm::RefCountedDataModel*> models;

  bool AddData(const std::string&, const hmm::DataInfo&) override { return false; }
  bool LoadDataScheme(const std::string&) override { return false; }
  bool InstallData(const std::string&) override { return false; }
  bool HasData(const std::string& id) override { return models.count(id) != 0; }
  bool RemoveData(const std::string&) override { return false; }
  bool UnloadDataScheme(const std::string&) override { return false; }
  std::unique_ptr<hmm::DataInfo> GetDataInfo(const std::string&) override { return nullptr; }
  // Adds a reference for the caller, who has to Unref it. An unknown id gives null and changes no
  // count.
  hmm::RefCountedDataModel* GetModel(const std::string& id) override {
    auto it = models.find(id);
    if (it == models.end()) return nullptr;
    it->second->AddRef();
    return it->second;
  }
};

proto::Config_DataInfo Lexicon(const std::string& id) {
  proto::Config_DataInfo info;
  info.set_usage(proto::Config_DataInfo::USAGE_LEXICON);
  info.set_data_type(proto::Config_DataInfo::DATA_TOKEN_DICTIONARY);
  info.set_data_id(id);
  return info;
}

proto::Config_DataInfo Model(const std::string& id) {
  proto::Config_DataInfo info;
  info.set_usage(proto::Config_DataInfo::USAGE_LANGUAGE_MODEL);
  info.set_data_type(proto::Config_DataInfo::DATA_LANGUAGE_MODEL);
  info.set_data_id(id);
  return info;
}

class GestureDecoderManagerTest : public ::testing::Test {
 protected:
  GestureDecoderManagerTest() {
    const std::vector<std::string> words = {"dig", "dog", "hello"};
    data_.models["lexicon"] = ForwardLexicon(words);
    auto* reader = new FakeNgramReader(words, 2);
    reader->default_score = -1.0f;
    data_.models["lm"] = new hmm::RefCountedDataModel(reader);
  }

  // The returned message lives inside `config`, so a test can go on editing it until Configure
  // serializes the whole. The lexicon is data entry 0 and the language model entry 1.
  proto::Config_SubDecoderConfig* AddSubDecoder(proto::Config* config, const std::string& id,
                                                int language) {
    proto::Config_SubDecoderConfig* sub = config->add_sub_decoder();
    sub->set_id(id);
    sub->set_language(language);
    *sub->add_data_info() = Lexicon("lexicon");
    *sub->add_data_info() = Model("lm");
    return sub;
  }

  // Stores a serialized copy, so later edits to `config` have no effect. The scheme and user must
  // be the pair the tests give their managers.
  void Configure(const proto::Config& config) {
    settings_.Set("ko", "user", GestureDecoderManager::kSettingType, config.SerializeAsString());
  }

  // Both are fixture members because the manager only borrows them: one made in a test body is
  // destroyed first and has returned its model references by then.
  hmm::SettingManager settings_;
  FakeDataManager data_;
};

TEST_F(GestureDecoderManagerTest, NothingDecodesWithoutAConfiguration) {
  GestureDecoderManager manager(&settings_, &data_, "ko", "user");
  manager.SetKeyboardLayout(26, QwertyLayout());
  // Starts with one element, so the empty check below proves that Decode clears old output even
  // when it finds nothing.
  std::vector<ScoredTokenSequence> out(1);
  EXPECT_EQ(0, manager.Decode(WordGesture(QwertyLayout(), "dog", 6), &out));
  EXPECT_TRUE(out.empty());
  // An empty configuration builds no sub-decoder.
  Configure(proto::Config());
  manager.ReloadOnDataOrSettingChanged();
  EXPECT_EQ(0, manager.Decode(WordGesture(QwertyLayout(), "dog", 6), &out));
}

TEST_F(GestureDecoderManagerTest, SubDecodersRunInIdOrder) {
  proto::Config config;
  // Added as b then a, with b having the smaller language number. Neither insertion order nor
  // language order would put a's results first; only id order does.
  AddSubDecoder(&config, "b", 3);
  AddSubDecoder(&config, "a", 9);
  Configure(config);
  GestureDecoderManager manager(&settings_, &data_, "ko", "user");
  manager.SetKeyboardLayout(26, QwertyLayout());
  std::vector<ScoredTokenSequence> out;
  ASSERT_GT(manager.Decode(WordGesture(QwertyLayout(), "dog", 6), &out), 1);
  EXPECT_EQ("dog", out[0].tokens[0].first);
  EXPECT_EQ(9, out[0].tokens[0].second);
  // All of a's results, then all of b's.
  size_t i = 0;
  while (i < out.size() && out[i].tokens[0].second == 9) ++i;
  // Stopping short of the end proves that b gave results too; the loop below then finds no 9 after
  // the first 3.
  ASSERT_LT(i, out.size());
  for (; i < out.size(); ++i) EXPECT_EQ(3, out[i].tokens[0].second);

  // The last decode's results stay until a reset.
  std::vector<ScoredTokenSequence> again;
  // An empty word list filters nothing, so the count equals that of the decode.
  EXPECT_EQ(static_cast<int>(out.size()), manager.GetFilteredResults({}, &again));
  manager.Reset();
  EXPECT_EQ(0, manager.GetFilteredResults({}, &again));
}

TEST_F(GestureDecoderManagerTest, ALanguagesLayoutReplacesTheUniversalOne) {
  GestureDecoderManager manager(&settings_, &data_, "ko", "user");
  manager.SetKeyboardLayout(26, QwertyLayout());
  EXPECT_EQ(1u, manager.layouts().count(26));
  // The table goes from {26} to {9}, then to {3, 9}; setting 26 again below drops both and leaves
  // one entry.
  manager.SetKeyboardLayout(9, QwertyLayout());
  manager.SetKeyboardLayout(3, QwertyLayout());
  EXPECT_EQ(0u, manager.layouts().count(26));
  EXPECT_EQ(2u, manager.layouts().size());
  manager.SetKeyboardLayout(26, QwertyLayout());
  EXPECT_EQ(1u, manager.layouts().size());
}

TEST_F(GestureDecoderManagerTest, MissingAndUnusableDataAreSkipped) {
  proto::Config config;
  // Six data entries result: the usable lexicon and model at 0 and 1, two with unknown ids, and
  // two whose model or declared type does not fit a lexicon.
  proto::Config_SubDecoderConfig* sub = AddSubDecoder(&config, "ko", 9);
  *sub->add_data_info() = Lexicon("missing");
  *sub->add_data_info() = Model("missing");
  // A term expander over a missing dictionary expands nothing; the model
  // stays.
  sub->mutable_data_info(1)->mutable_term_expander()->set_string_1("missing");
  // A language model is no lexicon, a lexicon is no dictionary.
  *sub->add_data_info() = Lexicon("lm");
  proto::Config_DataInfo dictionary = Lexicon("lexicon");
  dictionary.set_data_type(proto::Config_DataInfo::DATA_DICTIONARY);
  *sub->add_data_info() = dictionary;
  Configure(config);
  GestureDecoderManager manager(&settings_, &data_, "ko", "user");
  // Must exist before the reload, which is when the sub-decoder is built and the message logged.
  testing_util::ScopedLogCapture capture;
  manager.ReloadOnDataOrSettingChanged();
  EXPECT_EQ(1, capture.Count(6, "The term expander has no token dictionary; terms are not "
                                "expanded."));
  const GestureDecoderImpl* decoder = manager.sub_decoder("ko");
  ASSERT_NE(nullptr, decoder);
  // One of four lexicon entries and one of two language model entries remain.
  EXPECT_EQ(1u, decoder->lexicon_count());
  EXPECT_EQ(1u, decoder->language_model_count());
  EXPECT_EQ(9, decoder->config().language());
}

TEST_F(GestureDecoderManagerTest, AStaleModelIsReplacedAtTheNextReload) {
  proto::Config config;
  AddSubDecoder(&config, "ko", 9);
  Configure(config);
  GestureDecoderManager manager(&settings_, &data_, "ko", "user");
  manager.ReloadOnDataOrSettingChanged();
  hmm::RefCountedDataModel* old = data_.models["lexicon"];
  EXPECT_EQ(3, old->ref_count_for_testing());  // the data, the manager and the wrapper
  // The extra reference keeps the model alive while it is marked, and is returned straight after,
  // so the count is 3 again before the reload.
  old->AddRef();
  old->MarkStale();
  hmm::RefCountedDataModel::Unref(old);
  // The map forgets the old model without releasing it; that reference now belongs to `old`.
  data_.models["lexicon"] = ForwardLexicon({"dog"});
  manager.ReloadOnDataOrSettingChanged();
  // The manager and the wrapper have both let go, from 3 to 1. The last reference is the map's
  // former one, released on the next line.
  EXPECT_EQ(1, old->ref_count_for_testing());
  hmm::RefCountedDataModel::Unref(old);
  EXPECT_EQ(3, data_.models["lexicon"]->ref_count_for_testing());
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace quorra
