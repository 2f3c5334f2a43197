// The prediction list's update over 10,000 words: next words after a typed
// word (a bigram reader, each word looked up in the dictionaries to mix the
// scores) and completions of a word being typed. The dictionaries are a
// sorted word list behind the generation model's word iterators.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "quorra/engine/hmm/internal/decoder/prediction_candidate_list.h"
#include "quorra/engine/hmm/internal/storage/bigram_model_reader.h"
#include "tools/ngram/ngram_model_writer.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kWords = 10000;
// An upper bound per word: a successor drawn twice is stored once, so the model has at most 10,000
// * 40 = 400,000 bigrams.
constexpr int kSuccessors = 40;

std::string WordOf(int i) { return "w" + std::to_string(i); }

// Words in byte order with their dictionary scores.
class SortedWords : public GenerationModelInterface {
 public:
  struct Entry {
    std::string text;
    float score;
  };
  // Sorting is what the iterator's binary search rests on. The order is by bytes and not by
  // number, so "w10" comes before "w2".
  explicit SortedWords(std::vector<Entry> entries) : entries_(std::move(entries)) {
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.text < b.text; });
  }

  // Holds the matches as a range from `begin_` up to but not including `end_`. It borrows the
  // entry vector, so it must not outlive the SortedWords that made it.
  class Iterator : public WordIterator {
   public:
    Iterator(const std::vector<Entry>* entries, bool prefix) : entries_(entries), prefix_(prefix) {}
    // Appends to the text and searches again from the start. Sorted order keeps the matches next
    // to each other: among w1, w10, w11, w2 the text "w1" gives the range 0 to 3 with prefix
    // matching and 0 to 1 without. The appended bytes stay in the text even when nothing matches.
    bool Extend(const char* bytes, int length) override {
      text_.append(bytes, length);
      auto less = [](const Entry& e, const std::string& t) { return e.text < t; };
      begin_ = std::lower_bound(entries_->begin(), entries_->end(), text_, less) -
               entries_->begin();
      end_ = begin_;
      while (end_ < entries_->size() &&
             (prefix_ ? (*entries_)[end_].text.compare(0, text_.size(), text_) == 0
                      : (*entries_)[end_].text == text_)) {
        ++end_;
      }
      return end_ > begin_;
    }
    bool Pop() override { return false; }
    bool GetValue(std::string* value) override {
      if (IsEnd()) return false;
      *value = (*entries_)[begin_].text;
      return true;
    }
    bool GetWordInfo(WordInfo* info) override {
      if (IsEnd()) return false;
      *info = WordInfo();
      info->dictionary_score = (*entries_)[begin_].score;
      return true;
    }
    // Also true before the first Extend, when both ends are 0.
    bool IsEnd() override { return begin_ >= end_; }
    // Does not look at the end of the range; the caller has to ask IsEnd before reading on.
    void Next() override { ++begin_; }
    // Clears the text only; the next Extend works out a new range from it.
    void Reset() override { text_.clear(); }

   private:
    const std::vector<Entry>* entries_;
    const bool prefix_;
    std::string text_;
    size_t begin_ = 0;
    size_t end_ = 0;
  };

  // Of the iterators only the word iterator is provided. The token and breadth-first ones answer
  // null, and the lookups by id answer false.
  TokenIterator* CreateTokenIterator(int) override { return nullptr; }
  WordIterator* CreateWordIterator(bool prefix_match) override {
    return new Iterator(&entries_, prefix_match);
  }
  BFSIterator* CreateBFSKeyIterator(const DictionaryInterface::BFSIteratorOptions&) override {
    return nullptr;
  }
  BFSIterator* CreateBFSValueIterator(const DictionaryInterface::BFSIteratorOptions&) override {
    return nullptr;
  }
  bool GetTokens(uint64_t, std::vector<int>*) override { return false; }
  bool GetValue(uint64_t, std::string*) override { return false; }
  bool GetFingerprint(uint64_t, uint16_t*) override { return false; }
  int GetDictionaryCount() override { return 1; }
  bool GetDataId(int, std::string*) override { return false; }
  int GetDictionaryIndex(const std::string&) override { return -1; }

 private:
  std::vector<Entry> entries_;
};

// The list gets the addresses of the lattice, the separators and the recorder, so these must stay
// in place as long as it is used. The benchmarks change them through Type and then ask the list to
// update.
struct Fixture {
  std::string image;
  RefCountedDataModel* lm = nullptr;
  SortedWords* words = nullptr;
  InputLattice input{8};
  SeparatorManager separators;
  LatticeBestPathFromStartRecorder from_start;
  PredictionCandidateList* list = nullptr;

  // Replaces the typed text with one edge per key. "w12" gives the edges 0-1, 1-2 and 2-3, and the
  // recorder gets the same three, each with a score of -0.3. The lattice and the recorder have to
  // describe the same vertices.
  void Type(const std::string& keys) {
    // All three are emptied together, so neither keys nor separators of an earlier benchmark
    // remain.
    input.Truncate(0);
    separators.Truncate(0);
    from_start.Truncate(0);
    for (size_t i = 0; i < keys.size(); ++i) {
      InputEdge edge;
      edge.start_vertex = static_cast<int16_t>(i);
      edge.end_vertex = static_cast<int16_t>(i + 1);
      edge.input_type = 2;
      edge.input_string = keys.substr(i, 1);
      input.AddEdge(edge);
      from_start.AddEdge({edge.start_vertex, edge.end_vertex, -0.3f});
    }
  }
};

Fixture& Shared() {
  static Fixture* f = [] {
    auto* fixture = new Fixture;
    std::mt19937 random(3);
    ngram_tools::ArpaModel model;
    model.order = 2;
    model.ngrams.resize(2);
    std::vector<SortedWords::Entry> entries;
    // The three special words are added first and take the ids 0 to 2, so word i has the id i + 3:
    // "w1234" is 1237. The loops over ids below start at 3 for that reason.
    for (const char* special : {"<s>", "</s>", "<unk>"}) model.AddWord(special, -5.0f);
    for (int i = 0; i < kWords; ++i) {
      // Between -2.0 and -9.99. The unigram and the dictionary entry of a word get the same score.
      const float score = -2.0f - static_cast<float>(random() % 800) / 100.0f;
      model.AddWord(WordOf(i), score);
      entries.push_back({WordOf(i), score});
    }
    for (int w = 3; w < kWords + 3; ++w) {
      for (int k = 0; k < kSuccessors; ++k) {
        const int next = 3 + static_cast<int>(random() % kWords);
        // Bigram scores lie between -0.5 and -5.49, so they are on the whole better than the
        // unigram ones.
        model.ngrams[1][{w, next}] = {-0.5f - static_cast<float>(random() % 500) / 100.0f, 0};
      }
    }
    std::string error;
    if (!ngram_tools::WriteBigramModel(model, {}, &fixture->image, &error)) {
      std::fprintf(stderr, "cannot build the bigram model: %s\n", error.c_str());
      std::abort();
    }
    auto* reader = new BigramModelReader;
    MemoryChunk chunk;
    chunk.Resize(static_cast<uint32_t>(fixture->image.size()));
    std::memcpy(chunk.mutable_data(), fixture->image.data(), fixture->image.size());
    // The reader is loaded before it is wrapped and given to the list, which then finds a model
    // ready for use.
    if (!reader->LoadFromMemoryChunk(chunk, "").ok()) std::abort();
    fixture->lm = new RefCountedDataModel(reader);
    // The entries are moved, and from here on they exist only inside `words`.
    fixture->words = new SortedWords(std::move(entries));
    fixture->list = new PredictionCandidateList(&fixture->input, nullptr, fixture->words,
                                                &fixture->separators, &fixture->from_start);
    fixture->list->SetLanguageModel(fixture->lm, "bigram");
    return fixture;
  }();
  return *f;
}

// "w1234" typed, then a separator: twenty next words, each mixed with its
// dictionary score.
void BM_UpdateNextWords(benchmark::State& state) {
  Fixture& f = Shared();
  proto::DecoderSetting setting;
  // The fixture is shared, so each benchmark sets default settings instead of relying on what ran
  // before.
  f.list->SetSetting(setting);
  f.Type("w1234");
  // Vertex 5 is the end of the five typed keys. This must follow Type, which clears the
  // separators.
  f.separators.Set(5, 2);
  for (auto _ : state) benchmark::DoNotOptimize(f.list->Update());
  // Read after the loop, this is the size of the list left by the last update.
  state.counters["predictions"] = f.list->size();
}
BENCHMARK(BM_UpdateNextWords)->Unit(benchmark::kMicrosecond);

// "w12" being typed: the completions of every word that begins with it.
void BM_UpdateCompletions(benchmark::State& state) {
  Fixture& f = Shared();
  proto::DecoderSetting setting;
  f.list->SetSetting(setting);
  // No separator is set after Type, so the word is still open. Of w0 to w9999 the text matches
  // w12, w120 to w129 and w1200 to w1299, 111 words in all.
  f.Type("w12");
  for (auto _ : state) benchmark::DoNotOptimize(f.list->Update());
  state.counters["predictions"] = f.list->size();
}
BENCHMARK(BM_UpdateCompletions)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace quorra
