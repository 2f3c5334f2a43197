#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm_factory.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm_test_util.h"
#include "inputmethod/keyboard/lm/triemap/error_codes.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace lm {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using keyboard::lm::triemap::TrieMapLexicon;
using keyboard::lm::triemap::TrieMapLm;

constexpr int kError = 6;
constexpr float kInf = std::numeric_limits<float>::infinity();

// The file of a model that learnt one word, "a", once at time 0x12345678:
// IncrementNgram("a", "", 1, 0, 0x12345678). Derived by hand from the
// formats; the checksums are the scrambled degree-32 CRCs of the two map
// images (computed independently of the engine's implementation).
std::vector<uint8_t> OneWordModelFile() {
  std::vector<uint8_t> file = {
      0x9B, 0xC1, 0x3A, 0xFE,  // magic
      0x05, 0x2F, 0xAD, 0x3D,  // version 87010621
      0x00, 0x00, 0x00, 0x8E,  // lexicon map: 142 bytes
  };
  // Lexicon: 128 bytes of empty free lists, then entry 0, the top level:
  // bitmap with bit 1 (the slot of 'a', whose key hash is 0x101001) and
  // table at entry 1; entry 1: key 0x61, inline value 4 (its term id).
  file.insert(file.end(), 128, 0x00);
  file.insert(file.end(), {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01});
  file.insert(file.end(), {0x00, 0x00, 0x00, 0x61, 0x40, 0x00, 0x04});
  file.insert(file.end(), {0x00, 0x00, 0x00, 0x9C});  // store map: 156 bytes
  // Store: entry 0, bitmap with bit 0 (term id 4 hashes to 0x10000), table
  // at entry 1; entry 1: key 4, value in the block at entry 2; entry 2:
  // count 1 in bits 32.., time stamp 0x12345678 in bits 0..31, that is
  // 0x0000000112345678 split as A = bits 24..55, B = bits 0..23; entry 3:
  // the (empty) next level.
  file.insert(file.end(), 128, 0x00);
  file.insert(file.end(), {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01});
  file.insert(file.end(), {0x00, 0x00, 0x00, 0x04, 0x80, 0x00, 0x02});
  file.insert(file.end(), {0x00, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78});
  file.insert(file.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  file.insert(file.end(), {0x87, 0x80, 0xE6, 0x8B});  // checksum of the lexicon map
  file.insert(file.end(), {0xE2, 0x71, 0x3C, 0x1F});  // checksum of the store map
  return file;
}

class DynamicLmTest : public ::testing::Test {
 protected:
  std::unique_ptr<DynamicLm> NewModel(int32_t order = 3, int32_t vocabulary = 13000) {
    return std::unique_ptr<DynamicLm>(
        new DynamicLm(Descriptor(path_), order, -10.0f, vocabulary));
  }
  std::unique_ptr<DynamicLm> Loaded(int32_t order = 3, int32_t vocabulary = 13000) {
    std::unique_ptr<DynamicLm> model = NewModel(order, vocabulary);
    if (!model->LoadFromFile(path_)) return nullptr;
    return model;
  }
  int32_t TermId(const DynamicLm& model, const std::string& word) const {
    return model.lexicon()->trie_map_lexicon()->GetTermId(word);
  }
  // Every n-gram of the model as text -> count.
  static std::map<std::string, int32_t> Contents(const DynamicLm& model) {
    std::map<std::string, int32_t> contents;
    for (std::string word = model.NextTermAfter("", 0); !word.empty();
         word = model.NextTermAfter(word, 0)) {
      std::vector<NgramEntry> entries;
      model.GetNgramsStartingWith(word, 0, &entries);
      for (const NgramEntry& entry : entries) contents[entry.text] = entry.count;
    }
    return contents;
  }

  ScratchDir dir_;
  const std::string path_ = dir_.File("user.dict");
};

// ---------------------------------------------------------------------------
// The file format.

TEST_F(DynamicLmTest, SavesTheOneWordModelAsTheHandDerivedImage) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "plain");
    std::unique_ptr<DynamicLm> model = NewModel();
    EXPECT_EQ(1, model->IncrementNgram("a", "", 1, 0, 0x12345678));
    ASSERT_TRUE(model->Save(path_, compact));
    EXPECT_EQ(OneWordModelFile(), ReadBytes(path_));
    struct stat st;
    ASSERT_EQ(0, stat(path_.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
  }
}

TEST_F(DynamicLmTest, LoadsTheHandDerivedImage) {
  std::vector<uint8_t> file = OneWordModelFile();
  for (bool with_trailer : {true, false}) {
    SCOPED_TRACE(with_trailer ? "with checksums" : "without checksums");
    // The checksums are optional: a file may end after the store block.
    if (!with_trailer) file.resize(file.size() - 8);
    WriteBytes(path_, file);
    std::unique_ptr<DynamicLm> model = Loaded();
    ASSERT_NE(nullptr, model);
    EXPECT_FALSE(model->dirty());
    EXPECT_EQ(4, TermId(*model, "a"));
    EXPECT_EQ(1, model->GetNumTerms());
    EXPECT_EQ(1, model->GetNumNgrams());
    EXPECT_EQ(1, model->GetNgramCount("a", ""));
    std::vector<NgramEntry> entries;
    model->GetNgramsStartingWith("a", 0, &entries);
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("a", entries[0].text);
    EXPECT_EQ(0x12345678u, entries[0].timestamp);
    EXPECT_EQ(2, model->IncrementNgram("a", "", 1, 0, 1));
    EXPECT_EQ(1, model->IncrementNgram("b", "a", 1, 0, 1));
    EXPECT_EQ(5, TermId(*model, "b"));
  }
}

TEST_F(DynamicLmTest, EveryLoadFailureIsRefusedAndKeepsTheFileAside) {
  const std::vector<uint8_t> good = OneWordModelFile();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* log;
  };
  auto with = [&good](size_t offset, uint8_t value) {
    std::vector<uint8_t> bytes = good;
    bytes[offset] = value;
    return bytes;
  };
  auto cut = [&good](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + size); };
  std::vector<uint8_t> extra = good;
  extra.insert(extra.end(), 7, 0);
  std::vector<uint8_t> short_trailer = good;
  short_trailer.pop_back();
  const std::vector<Case> cases = {
      {"empty file", {}, "Cannot read DynamicLm, buffer too small."},
      {"header only", cut(8), "Cannot read DynamicLm, buffer too small."},
      {"wrong magic", with(0, 0x9A),
       "invalid magic number: 2596354814"},  // 0x9AC13AFE
      {"wrong version", with(7, 0x3E), "unsupported version code: 87010622"},
      {"lexicon cut short", cut(100), "Cannot read TrieMapLexicon, buffer too small."},
      {"store cut short", cut(200), "Cannot read TrieMapLm, buffer too small."},
      {"byte flipped in the lexicon", with(12 + 128 + 3, 0x03), nullptr},
      {"word id changed", with(12 + 128 + 7 + 6, 0x05), "Invalid checksum."},
      {"time stamp changed", with(12 + 142 + 4 + 128 + 14 + 3, 0x13), "Invalid checksum."},
      {"checksum changed", with(good.size() - 1, 0x20), "Invalid checksum."},
      {"7 extra bytes", extra, "Invalid size."},
      {"7 trailer bytes", short_trailer, "Invalid size."},
  };
  int kept = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, c.bytes);
    testing_util::ScopedLogCapture log;
    std::unique_ptr<DynamicLm> model = NewModel();
    model->IncrementNgram("before", "", 1, 0, 1);
    EXPECT_FALSE(model->LoadFromFile(path_));
    if (c.log != nullptr) {
      EXPECT_EQ(1, log.Count(kError, c.log));
    }
    // The failed load leaves an empty model, and the damaged file where no
    // save can replace it.
    EXPECT_EQ(0, model->GetNumTerms());
    EXPECT_FALSE(model->IsCorrupted());
    EXPECT_FALSE(Exists(path_));
    const std::string aside = path_ + ".corrupt" + (kept == 0 ? "" : "." + std::to_string(kept));
    EXPECT_EQ(c.bytes, ReadBytes(aside));
    EXPECT_EQ(1, log.Count(kError, "aside as " + aside));
    ++kept;
    EXPECT_TRUE(model->Flush(path_));
    EXPECT_EQ(c.bytes, ReadBytes(aside));
  }
}

TEST_F(DynamicLmTest, NoSingleFlippedByteLoads) {
  const std::vector<uint8_t> good = OneWordModelFile();
  testing_util::ScopedLogCapture log;  // keeps the failures out of the output
  for (size_t i = 0; i < good.size(); ++i) {
    for (uint8_t mask : {0x01, 0x80}) {
      std::vector<uint8_t> bytes = good;
      bytes[i] ^= mask;
      WriteBytes(path_, bytes);
      std::unique_ptr<DynamicLm> model = NewModel();
      EXPECT_FALSE(model->LoadFromFile(path_)) << "byte " << i << " mask " << int{mask};
      unlink((path_ + ".corrupt").c_str());
    }
  }
}

TEST_F(DynamicLmTest, AMissingFileIsNoDamage) {
  testing_util::ScopedLogCapture log;
  std::unique_ptr<DynamicLm> model = NewModel();
  EXPECT_FALSE(model->LoadFromFile(path_));
  EXPECT_EQ(0, log.Count(kError, "aside"));
  EXPECT_TRUE(dir_.Files().empty());
}

TEST_F(DynamicLmTest, SaveAndReloadKeepTermIdsAndCounts) {
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact" : "plain");
    std::unique_ptr<DynamicLm> model = NewModel();
    const std::vector<std::string> words = {"the", "cat", "sat", "on", "mat", "ünïcödé", "日本"};
    std::string context;
    for (int round = 0; round < 3; ++round) {
      for (const std::string& word : words) {
        model->IncrementNgram(word, context, 1, 0, 100 + round);
        context = word;
      }
    }
    std::map<std::string, int32_t> ids;
    for (const std::string& word : words) ids[word] = TermId(*model, word);
    const int32_t freed = ids["sat"];
    EXPECT_TRUE(model->RemoveTerm("sat"));
    ids.erase("sat");
    ASSERT_TRUE(compact ? model->SaveCompacted(path_) : model->Flush(path_));
    EXPECT_FALSE(model->dirty());
    std::unique_ptr<DynamicLm> read = Loaded();
    ASSERT_NE(nullptr, read);
    for (const auto& id : ids) EXPECT_EQ(id.second, TermId(*read, id.first)) << id.first;
    EXPECT_EQ(2, TermId(*read, "sat"));
    EXPECT_EQ(Contents(*model), Contents(*read));
    EXPECT_EQ(model->GetTotalUnigramCount(), read->GetTotalUnigramCount());
    EXPECT_EQ(model->GetNumNgrams(), read->GetNumNgrams());
    // The removed word's id goes to the next new word, with no counts.
    EXPECT_EQ(1, read->IncrementNgram("dog", "", 1, 0, 1));
    EXPECT_EQ(freed, TermId(*read, "dog"));
  }
}

TEST_F(DynamicLmTest, FlushWritesOnlyWhenChangedAndRecordsTheSaveTime) {
  MetricsCapture metrics;
  std::unique_ptr<DynamicLm> model = NewModel();
  EXPECT_TRUE(model->dirty());
  ASSERT_TRUE(model->Flush(path_));
  unlink(path_.c_str());
  EXPECT_TRUE(model->Flush(path_));  // clean: nothing written
  EXPECT_FALSE(Exists(path_));
  model->IncrementNgram("w", "", 1, 0, 1);
  EXPECT_TRUE(model->Flush(path_));
  EXPECT_TRUE(Exists(path_));
  EXPECT_TRUE(model->SaveCompacted(path_));
  EXPECT_THAT(metrics.save_metrics(),
              ElementsAre(metrics::DYNAMIC_LM_SAVE_TIME_MS, metrics::DYNAMIC_LM_SAVE_TIME_MS,
                          metrics::DYNAMIC_LM_COMPACTING_SAVE_TIME_MS));
  // Nothing but the model itself is left in the directory.
  EXPECT_THAT(dir_.Files(), ElementsAre("user.dict"));
}

TEST_F(DynamicLmTest, AFailedSaveLeavesTheFileAndTheModelDirty) {
  std::unique_ptr<DynamicLm> model = NewModel();
  model->IncrementNgram("w", "", 1, 0, 1);
  testing_util::ScopedLogCapture log;
  const std::string missing_dir = dir_.File("missing/user.dict");
  EXPECT_FALSE(model->Flush(missing_dir));
  EXPECT_TRUE(model->dirty());
  EXPECT_EQ(1, log.Count(kError, "Cannot write DynamicLm to " + missing_dir));
  EXPECT_TRUE(dir_.Files().empty());
}

// ---------------------------------------------------------------------------
// Learning.

TEST_F(DynamicLmTest, ContextsUseTheLastKnownWords) {
  std::unique_ptr<DynamicLm> model = NewModel(/*order=*/3);
  for (const char* word : {"a", "b", "c"}) model->IncrementNgram(word, "", 1, 0, 1);
  // Order 3 keeps the last two context words.
  model->IncrementNgram("d", "a b  c", 1, 0, 1);
  EXPECT_EQ(1, model->GetNgramCount("d", "b c"));
  EXPECT_EQ(0, model->GetNgramCount("d", "a b c"));
  // An unknown context word cuts the context there.
  model->IncrementNgram("e", "c unknown", 1, 0, 1);
  EXPECT_EQ(0, model->GetNgramCount("e", "unknown"));
  EXPECT_EQ(1, model->GetNgramCount("e", ""));
  EXPECT_EQ(0, model->GetNgramCount("e", "c"));
  // "<S>" is a context like any known word.
  model->IncrementNgram("f", "<S>", 1, 0, 1);
  EXPECT_EQ(1, model->GetNgramCount("f", "<S>"));
  // Reserved terms are never learnt.
  EXPECT_EQ(0, model->IncrementNgram("<S>", "", 1, 0, 1));
  EXPECT_EQ(0, model->IncrementNgram("<NONE>", "", 1, 0, 1));
  EXPECT_EQ(6, model->GetNumTerms());
}

TEST_F(DynamicLmTest, AFullVocabularyRefusesNewWordsOnly) {
  std::unique_ptr<DynamicLm> model = NewModel(3, /*vocabulary=*/2);
  EXPECT_EQ(1, model->IncrementNgram("one", "", 1, 0, 1));
  EXPECT_EQ(1, model->IncrementNgram("two", "one", 1, 0, 1));
  const std::map<std::string, int32_t> before = Contents(*model);
  EXPECT_EQ(0, model->IncrementNgram("three", "two", 1, 0, 1));
  model->SetNgram("three", "two", 5, 1);
  EXPECT_EQ(before, Contents(*model));
  EXPECT_EQ(2, model->IncrementNgram("one", "two", 1, 0, 1));
  EXPECT_EQ(2, model->GetNumTerms());
}

TEST_F(DynamicLmTest, DroppingToZeroForgetsTheWordAndItsNgrams) {
  std::unique_ptr<DynamicLm> model = NewModel();
  model->IncrementNgram("x", "", 3, 0, 1);
  model->IncrementNgram("y", "x", 3, 0, 1);
  model->IncrementNgram("x", "y", 1, 0, 1);
  EXPECT_EQ(0, model->IncrementNgram("y", "", -10, 0, 2));
  EXPECT_EQ(0, model->GetNgramCount("y", "x"));
  EXPECT_FALSE(model->ContainsTerm("y"));
  EXPECT_EQ((std::map<std::string, int32_t>{{"x", 4}}), Contents(*model));
  // The freed id starts clean for the next word.
  model->IncrementNgram("z", "", 1, 0, 3);
  EXPECT_EQ((std::map<std::string, int32_t>{{"x", 4}, {"z", 1}}), Contents(*model));
}

TEST_F(DynamicLmTest, SetNgram) {
  std::unique_ptr<DynamicLm> model = NewModel();
  model->SetNgram("b", "a", 7, 9);
  EXPECT_EQ(7, model->GetNgramCount("b", "a"));
  EXPECT_EQ(7, model->GetNgramCount("b", ""));
  EXPECT_EQ(7, model->GetNgramCount("a", ""));
  model->SetNgram("c", "b", 3, 9);
  // A count of 0 forgets the term, with every n-gram that holds it.
  model->SetNgram("b", "a", 0, 10);
  EXPECT_FALSE(model->ContainsTerm("b"));
  EXPECT_EQ((std::map<std::string, int32_t>{{"a", 7}, {"c", 3}}), Contents(*model));
  testing_util::ScopedLogCapture log;
  model->SetNgram("c", "", -1, 10);
  EXPECT_EQ(3, model->GetNgramCount("c", ""));
  EXPECT_EQ(1, log.Count(kError, "Invalid n-gram count -1"));
}

TEST_F(DynamicLmTest, PruningForgetsWordsWithAllTheirNgrams) {
  std::unique_ptr<DynamicLm> model = NewModel();
  model->IncrementNgram("old", "", 1, 0, 10);
  model->IncrementNgram("new", "", 1, 0, 20);
  // A recent n-gram ending in "old"; the unigram "old" keeps its time.
  model->SetNgram("old", "new", 1, 30);
  model->PruneByTimestamp(15);
  EXPECT_FALSE(model->ContainsTerm("old"));
  EXPECT_TRUE(model->ContainsTerm("new"));
  // The next word takes the freed id: it must not inherit (new old).
  model->IncrementNgram("other", "", 1, 0, 40);
  EXPECT_EQ(0, model->GetNgramCount("other", "new"));
  EXPECT_EQ((std::map<std::string, int32_t>{{"new", 1}, {"other", 1}}), Contents(*model));

  model->IncrementNgram("rare", "other", 1, 0, 50);
  model->IncrementNgram("other", "", 5, 0, 50);
  model->PruneByCount(2);
  EXPECT_EQ((std::map<std::string, int32_t>{{"other", 6}}), Contents(*model));
  EXPECT_EQ(1, model->GetNumTerms());
}

TEST_F(DynamicLmTest, PruneToSize) {
  std::unique_ptr<DynamicLm> model = NewModel();
  for (int i = 0; i < 6; ++i) model->IncrementNgram("w" + std::to_string(i), "", 10 - i, 0, 1);
  EXPECT_EQ(0, model->PruneToSize(7));
  EXPECT_EQ(2, model->PruneToSize(4));
  EXPECT_TRUE(model->ContainsTerm("w3"));
  EXPECT_FALSE(model->ContainsTerm("w4"));
  EXPECT_FALSE(model->ContainsTerm("w5"));
  EXPECT_EQ(4, model->GetNumTerms());
}

TEST_F(DynamicLmTest, PruneToSizeNeverGoesNegative) {
  // A valid file whose lexicon holds words without unigrams: more words
  // than unigrams.
  TrieMapLexicon lexicon;
  for (const char* word : {"a", "b", "c"}) lexicon.AddWord(word);
  TrieMapLm store;
  store.IncrementNgram(4, {}, 1, 0, 1);
  {
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(path_));
    const uint8_t header[] = {0x9B, 0xC1, 0x3A, 0xFE, 0x05, 0x2F, 0xAD, 0x3D};
    ASSERT_TRUE(writer.Append(header, sizeof(header)));
    ASSERT_TRUE(lexicon.Save(&writer, false));
    ASSERT_TRUE(store.Save(&writer, false));
    ASSERT_TRUE(writer.Commit());
  }
  std::unique_ptr<DynamicLm> model = Loaded();
  ASSERT_NE(nullptr, model);
  EXPECT_EQ(3, model->GetNumTerms());
  EXPECT_EQ(0, model->PruneToSize(2));
  EXPECT_EQ(3, model->GetNumTerms());
}

// ---------------------------------------------------------------------------
// Scoring and the lexicon view.

TEST_F(DynamicLmTest, Scoring) {
  std::unique_ptr<DynamicLm> model = NewModel(/*order=*/3);
  model->SetMinDenominators(1, 1);
  model->IncrementNgram("a", "", 3, 0, 1);
  model->IncrementNgram("b", "a", 1, 0, 1);  // a = 3, b = 1, (a b) = 1
  model->IncrementNgram("c", "", 1, 0, 1);   // total 5
  EXPECT_TRUE(model->ContainsTerm("a"));
  EXPECT_FALSE(model->ContainsTerm("<S>"));
  EXPECT_TRUE(model->SupportsNextTermLogProbs());

  // The unknown "x" ends the n-gram; the trigram slot it would have filled
  // costs one backoff.
  std::unique_ptr<LanguageModelScorerInterface> scorer = model->NewScorerOrNull("x a", "");
  ASSERT_NE(nullptr, scorer);
  EXPECT_EQ(-kInf, scorer->DecodedTermsLogProb({"b"}));
  EXPECT_FLOAT_EQ(std::log(1.0f / 3) - 1.0f, scorer->TermsLogProb({"b"}));
  // (a c) is absent: c's unigram after one more backoff.
  EXPECT_FLOAT_EQ(std::log(1.0f / 5) - 2.0f, scorer->TermsLogProb({"c"}));
  EXPECT_EQ(-kInf, scorer->TermsLogProb({"nope"}));
  // An unknown word among the terms ends the n-gram before the context.
  EXPECT_FLOAT_EQ(std::log(1.0f / 5) - 2.0f, scorer->TermsLogProb({"nope", "b"}));

  std::unique_ptr<LanguageModelScorerInterface> plain = model->NewScorerOrNull("", "");
  EXPECT_FLOAT_EQ(std::log(1.0f / 3), plain->TermsLogProb({"a", "b"}));
  EXPECT_FLOAT_EQ(std::log(1.0f / 3) - 1.0f, plain->TermsLogProb({"c", "a", "b"}));

  // Predictions are appended, in term-id order, with the missing context
  // slot charged.
  std::vector<std::pair<std::string, float>> next = {{"kept", 0.0f}};
  scorer->NextTermLogProbs({}, 1, &next);
  ASSERT_EQ(2u, next.size());
  EXPECT_EQ("kept", next[0].first);
  EXPECT_EQ("b", next[1].first);
  EXPECT_FLOAT_EQ(std::log(1.0f / 3) - 1.0f, next[1].second);
  next.clear();
  plain->NextTermLogProbs({}, 10, &next);
  EXPECT_TRUE(next.empty());  // no context, no predictions
}

TEST_F(DynamicLmTest, LexiconView) {
  std::unique_ptr<DynamicLm> model = NewModel();
  model->IncrementNgram("ab", "", 1, 0, 1);
  model->IncrementNgram("añ", "", 1, 0, 1);
  const LexiconInterface& lexicon = *model->lexicon();
  EXPECT_TRUE(lexicon.HasCodepointLabels());
  EXPECT_TRUE(lexicon.HasPrefixLogProbs());
  const LexiconNode root = lexicon.GetRoot();
  EXPECT_EQ(-1, root.label);
  EXPECT_EQ("", lexicon.GetNodeString(root));
  std::vector<LexiconNode> level1;
  lexicon.GetChildren(root, &level1);
  ASSERT_EQ(1u, level1.size());
  EXPECT_EQ('a', level1[0].label);
  EXPECT_FALSE(lexicon.IsTerminal(level1[0]));
  float value = 1.0f;
  EXPECT_FALSE(lexicon.GetTerminalValue(level1[0], &value));
  EXPECT_TRUE(lexicon.GetPrefixLogProb(level1[0], &value));
  EXPECT_EQ(-10.0f, value);
  std::vector<LexiconNode> level2;
  lexicon.GetChildren(level1[0], &level2);
  std::map<int32_t, std::string> words;
  for (const LexiconNode& node : level2) {
    EXPECT_TRUE(lexicon.IsTerminal(node));
    value = 0;
    EXPECT_TRUE(lexicon.GetTerminalValue(node, &value));
    EXPECT_EQ(-10.0f, value);
    words[node.label] = lexicon.GetNodeString(node);
  }
  EXPECT_EQ((std::map<int32_t, std::string>{{'b', "ab"}, {0xF1, "añ"}}), words);
}

// ---------------------------------------------------------------------------
// Damage and recovery.

// Marks the model's lexicon damaged, as an inconsistency found in use would.
void Damage(DynamicLm* model) {
  model->lexicon()->trie_map_lexicon()->AddWord("prefixed");
  model->lexicon()->trie_map_lexicon()->RemoveWord("prefix");
  ASSERT_TRUE(model->IsCorrupted());
}

TEST_F(DynamicLmTest, RecoveryReloadsTheFileFirstThenResets) {
  MetricsCapture metrics;
  std::unique_ptr<DynamicLm> model = NewModel();
  model->IncrementNgram("saved", "", 1, 0, 1);
  ASSERT_TRUE(model->Flush(path_));
  model->IncrementNgram("unsaved", "", 1, 0, 1);

  // A damaged model is never saved over the sound file.
  Damage(model.get());
  testing_util::ScopedLogCapture log;
  EXPECT_FALSE(model->Flush(path_));
  EXPECT_EQ(1, log.Count(kError, "the model is damaged"));
  EXPECT_EQ(-kInf, model->NewScorerOrNull("", "")->TermsLogProb({"saved"}));
  EXPECT_EQ("", model->NextTermAfter("", 0));

  // The first repair reloads the file: its words are back, unsaved ones
  // are gone.
  EXPECT_EQ(1, model->IncrementNgram("after", "", 1, 0, 2));
  EXPECT_FALSE(model->IsCorrupted());
  EXPECT_TRUE(model->ContainsTerm("saved"));
  EXPECT_FALSE(model->ContainsTerm("unsaved"));
  EXPECT_THAT(metrics.error_codes(), ElementsAre(keyboard::lm::triemap::kErrorRemovedNonWord,
                                                 keyboard::lm::triemap::kErrorCorruptionRecovery));

  // The second resets to an empty model; the file it would replace is kept.
  Damage(model.get());
  model->IncrementNgram("fresh", "", 1, 0, 3);
  EXPECT_FALSE(model->ContainsTerm("saved"));
  EXPECT_EQ(1, model->GetNumTerms());
  EXPECT_TRUE(model->dirty());
  EXPECT_FALSE(Exists(path_));
  std::unique_ptr<DynamicLm> kept = NewModel();
  ASSERT_TRUE(kept->LoadFromFile(path_ + ".corrupt"));
  EXPECT_TRUE(kept->ContainsTerm("saved"));
  ASSERT_TRUE(model->Flush(path_));
  EXPECT_THAT(dir_.Files(), ElementsAre("user.dict", "user.dict.corrupt"));
}

TEST_F(DynamicLmTest, RecoveryFromADamagedFileResetsAndKeepsIt) {
  std::unique_ptr<DynamicLm> model = NewModel();
  model->IncrementNgram("saved", "", 1, 0, 1);
  ASSERT_TRUE(model->Flush(path_));
  std::vector<uint8_t> bytes = ReadBytes(path_);
  bytes[bytes.size() - 1] ^= 1;
  WriteBytes(path_, bytes);
  Damage(model.get());
  testing_util::ScopedLogCapture log;
  EXPECT_EQ(1, model->IncrementNgram("fresh", "", 1, 0, 2));
  EXPECT_EQ(1, model->GetNumTerms());
  EXPECT_EQ(bytes, ReadBytes(path_ + ".corrupt"));
  EXPECT_EQ(1, log.Count(kError, "Invalid checksum."));
}

// ---------------------------------------------------------------------------
// The factory.

TEST(DynamicLmFactoryTest, LoadsOrCreates) {
  ScratchDir dir;
  const std::string path = dir.File("model");
  DynamicLmFactory factory;
  testing_util::ScopedLogCapture log;
  EXPECT_EQ(nullptr, factory.LoadFromFile(Descriptor(path), 3, -10.0f, 13000.0f));
  std::unique_ptr<DynamicLm> empty = factory.CreateEmpty(Descriptor(path), 3, -10.0f, 13000.7f);
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(13000, empty->max_vocabulary());
  EXPECT_EQ(path, empty->descriptor().file_path());
  empty->IncrementNgram("w", "", 1, 0, 1);
  ASSERT_TRUE(empty->Flush(path));
  std::unique_ptr<DynamicLm> loaded = factory.LoadFromFile(Descriptor(path), 3, -10.0f, 13000.0f);
  ASSERT_NE(nullptr, loaded);
  EXPECT_TRUE(loaded->ContainsTerm("w"));
  // Parameters from outside are kept within what the model can load again.
  EXPECT_EQ(10, factory.CreateEmpty(Descriptor(path), 50, -1.0f, -5.0f)->max_ngram_order());
  EXPECT_EQ(0, factory.CreateEmpty(Descriptor(path), 0, -1.0f, NAN)->max_vocabulary());
  EXPECT_EQ(1, factory.CreateEmpty(Descriptor(path), 0, -1.0f, 1e20f)->max_ngram_order());
}

TEST(DynamicLmFactoryDeathTest, PositivePrefixLogProbIsFatal) {
  DynamicLmFactory factory;
  EXPECT_DEATH(factory.LoadFromFile(Descriptor("/nonexistent"), 3, 0.5f, 13000.0f),
               "Check failed: prefix_logp <= 0 ");
}

}  // namespace
}  // namespace lm
}  // namespace decoder
}  // namespace keyboard
