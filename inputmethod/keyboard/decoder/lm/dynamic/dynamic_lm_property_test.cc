// Random learning, saving and reloading: whatever the model learns, the file
// it writes loads again and gives back the same model.
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm.h"
#include "inputmethod/keyboard/decoder/lm/dynamic/dynamic_lm_test_util.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace lm {
namespace {

// Everything a model knows: word ids and every n-gram with its count and
// time stamp.
struct Snapshot {
  std::map<std::string, int32_t> ids;
  // Keyed by the text of the n-gram, with its count first and its time stamp second.
  std::map<std::string, std::pair<int32_t, uint32_t>> ngrams;
  int32_t total = 0;
  int32_t num_ngrams = 0;
  bool operator==(const Snapshot& o) const {
    return ids == o.ids && ngrams == o.ngrams && total == o.total && num_ngrams == o.num_ngrams;
  }
};

// Ids come from the lexicon and n-grams from the store, so a word that has an id but no unigram
// still shows up in the comparison. The sorted maps make two snapshots equal whatever order the
// model lists its entries in.
Snapshot Take(const DynamicLm& model) {
  Snapshot snapshot;
  const auto* lexicon = model.lexicon()->trie_map_lexicon();
  // The table pairs id with word; it is turned round here to look ids up by word.
  for (const auto& entry : lexicon->GetWordTable()) snapshot.ids[entry.second] = entry.first;
  for (const auto& unigram : model.store().GetUnigrams()) {
    std::vector<NgramEntry> entries;
    const std::string word = lexicon->GetWord(unigram.first);
    // Every stored n-gram belongs to a known word (or a reserved term).
    EXPECT_NE("<UNK>", word) << "unigram id " << unigram.first;
    model.GetNgramsStartingWith(word, 0, &entries);
    for (const NgramEntry& entry : entries) {
      EXPECT_EQ(std::string::npos, entry.text.find("<UNK>")) << entry.text;
      snapshot.ngrams[entry.text] = {entry.count, entry.timestamp};
    }
  }
  // The model's own totals are compared too, so a total that changes on reload is caught even when
  // the n-grams agree.
  snapshot.total = model.GetTotalUnigramCount();
  snapshot.num_ngrams = model.GetNumNgrams();
  return snapshot;
}

// Mixes reserved terms, the empty string, words that are prefixes of others, multi-byte text and a
// word with a space. The 50 entries outnumber either vocabulary limit used below, so a full
// vocabulary can be reached.
std::vector<std::string> WordPool() {
  std::vector<std::string> pool = {"<S>", "</S>", "<UNK>", "<NONE>", "", "a", "ab", "abc",
                                   "b", "ba", "the", "then", "they", "über", "日本", "日本語",
                                   "😀", "x y"};
  for (int i = 0; i < 30; ++i) pool.push_back("w" + std::to_string(i));
  std::string longest;
  for (int i = 0; i < 100; ++i) longest += "é";
  pool.push_back(longest);
  pool.push_back(longest + "é");
  return pool;
}

// One generator drives each choice, so an added or removed draw changes all that follows for that
// seed. The ASSERT macros return from this function only, which must therefore stay void.
void RunRandomLearning(uint32_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const std::vector<std::string> pool = WordPool();
  auto word = [&]() { return pool[uniform(0, static_cast<int>(pool.size()) - 1)]; };
  auto context = [&]() {
    std::string text;
    // Up to four words, while order 4 has room for three in a context, so overlong contexts occur
    // at each order.
    for (int n = uniform(0, 4); n > 0; --n) text += (text.empty() ? "" : " ") + word();
    return text;
  };

  ScratchDir dir;
  const std::string path = dir.File("model");
  const int32_t order = uniform(1, 4);
  const int32_t vocabulary = uniform(0, 3) == 0 ? 8 : 40;
  auto fresh = [&]() {
    return std::unique_ptr<DynamicLm>(new DynamicLm(Descriptor(path), order, -10.0f, vocabulary));
  };
  std::unique_ptr<DynamicLm> model = fresh();
  // Starting at 1000 keeps `now` minus up to 60 in the pruning case from wrapping below zero.
  uint32_t now = 1000;
  for (int step = 0; step < 1500; ++step) {
    now += static_cast<uint32_t>(uniform(0, 3));
    switch (uniform(0, 19)) {
      case 0:
        model->SetNgram(word(), context(), uniform(0, 12), now);
        break;
      case 1:
        // One draw in four is 0, which forgets the term; the others set the largest int32_t, so
        // later increments start from the top of the range.
        model->SetNgram(word(), context(), uniform(0, 3) == 0 ? 0 : 0x7FFFFFFF, now);
        break;
      case 2:
        model->RemoveTerm(word());
        break;
      case 3:
        model->PruneByTimestamp(now - static_cast<uint32_t>(uniform(0, 60)));
        break;
      case 4:
        model->PruneByCount(uniform(0, 4));
        break;
      case 5:
        model->PruneToSize(uniform(0, 30));
        break;
      case 6:
      case 7:
        model->IncrementNgram(word(), context(), uniform(-6, 0), uniform(-1, 6), now);
        break;
      case 8:
        model->IncrementNgram(word(), context(), uniform(1, 5), uniform(1, 4), now);
        break;
      // Covers 9 to 19, 11 draws in 20, so that learning outweighs the removals and pruning above.
      default:
        model->IncrementNgram(word(), context(), uniform(1, 3), uniform(0, 2) == 0 ? 0 : 20,
                              now);
        break;
    }
    // Checked at each step, so damage is reported where it arises and not up to 24 steps later.
    ASSERT_FALSE(model->IsCorrupted()) << "step " << step;
    // Steps 24, 49, 74 and so on go further: 60 round trips per seed.
    if (step % 25 != 24) continue;
    // Save, reload, compare; go on with the reloaded model half the time,
    // so that learning also runs over maps read in place from a file.
    const bool compact = uniform(0, 1) == 1;
    // Flush writes only a changed model; if nothing changed, the file from the previous round trip
    // must still match.
    ASSERT_TRUE(compact ? model->SaveCompacted(path) : model->Flush(path)) << "step " << step;
    std::unique_ptr<DynamicLm> read = fresh();
    ASSERT_TRUE(read->LoadFromFile(path)) << "step " << step;
    ASSERT_TRUE(Take(*model) == Take(*read)) << "step " << step;
    if (uniform(0, 1) == 1) model = std::move(read);
  }
}

TEST(DynamicLmPropertyTest, EverySavedModelLoadsBackUnchanged) {
  testing_util::ScopedLogCapture log;  // refusals log; keep the output short
  for (uint32_t seed = 1; seed <= 12; ++seed) RunRandomLearning(seed);
}

}  // namespace
}  // namespace lm
}  // namespace decoder
}  // namespace keyboard
