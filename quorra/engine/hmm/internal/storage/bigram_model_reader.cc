/*
 * Answers one- and two-word lookups straight from the bytes of a loaded image. Loading checks the
 * sizes and the closing magic, then sets pointers into the chunk; until then no word has tables
 * and scores come from default codes. A pair lookup goes from FindBigram through Row, which bounds
 * the first word's entries, to a binary search; a hit yields the conditional score and a miss goes
 * to BackoffScore. Lookups are const and write one shared atomic flag, which limits the log to one
 * bad-row message per load.
 */
#include "quorra/engine/hmm/internal/storage/bigram_model_reader.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"
#include "quorra/engine/lib/internal/storage_utils.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/bigram_model_reader";
// Registration runs during static initialization, in the order written here, so each alias follows
// the name it points to.
const auto kBigram = DataModelRegisterer::Register(
    "BigramModelReader", kHeader, &DataModelRegisterer::Construct<BigramModelReader>);
const auto kBigramAlias =
    DataModelRegisterer::RegisterAlias("BigramModelReader", kHeader, "BigramModel");
const auto kSimpleAlias =
    DataModelRegisterer::RegisterAlias("BigramModelReader", kHeader, "SimpleBigramModel");
const auto kClass = DataModelRegisterer::Register(
    "ClassBigramModelReader", kHeader, &DataModelRegisterer::Construct<ClassBigramModelReader>);
const auto kClassAlias =
    DataModelRegisterer::RegisterAlias("ClassBigramModelReader", kHeader, "ClassBigramModel");

util::Status Error(const char* message) {
  return util::InternalError(std::string("[BigramModelReader] ") + message);
}

void SetOrder(int* found_order, int order) {
  if (found_order != nullptr) *found_order = order;
}

}  // namespace

// Needed before C++17: memcmp takes the array's address, and the in-class declaration alone gives
// it no storage.
constexpr char BigramModelReader::kMagic[8];

BigramModelReader::BigramModelReader(bool eight_special_ids) : table_(eight_special_ids) {}

int BigramModelReader::WordToId(const char* bytes, int length) const {
  return table_.WordToId(bytes, length);
}

std::string BigramModelReader::IdToWord(int id) const {
  std::string word;
  if (!table_.IdToWord(id, &word)) word.clear();
  return word;
}

uint32_t BigramModelReader::Offset(uint32_t i) const {
  uint32_t v;
  // Copied with memcpy because nothing at load checks the alignment of this address. The caller
  // must keep i below N.
  std::memcpy(&v, offsets_ + 4 * size_t{i}, 4);
  return v;
}

uint16_t BigramModelReader::SecondWord(uint32_t i) const {
  uint16_t v;
  std::memcpy(&v, second_words_ + 2 * size_t{i}, 2);
  return v;
}

bool BigramModelReader::Row(uint32_t w, uint32_t* begin, uint32_t* end) const {
  *begin = RowBegin(w);
  *end = Offset(w);
  // The second test keeps the entries of an accepted row below M, so later reads of second words
  // and conditional codes stay in the part whose size was checked. Equal ends pass: an empty row
  // is valid.
  if (*begin <= *end && *end <= m_) return true;
  // exchange returns the previous value, so among concurrent readers just one sees false and logs.
  // Relaxed order is enough because the flag guards no other data.
  if (!logged_bad_row_.exchange(true, std::memory_order_relaxed)) {
    LOG(ERROR) << "[BigramModelReader] Row offsets are not in order.";
  }
  return false;
}

int64_t BigramModelReader::FindBigram(int w1, int w2) const {
  // The unknown word never matches, even when its id has tables; LookupNGram then scores it
  // through BackoffScore, which makes no such test.
  if (w1 == unknown_id_ || w2 == unknown_id_ || !HasTables(w1) || !HasTables(w2)) return -1;
  uint32_t lo = 0;
  uint32_t hi = 0;
  // An empty row must stop here, since hi - 1 below would wrap when hi is 0.
  if (!Row(static_cast<uint32_t>(w1), &lo, &hi) || lo >= hi) return -1;
  // Compared as ints: no narrowing of w2 to the stored 16 bits.
  if (w2 < SecondWord(lo) || w2 > SecondWord(hi - 1)) return -1;
  // Searches the half-open range [lo, hi) and relies on ascending second words. For a row 5, 8, 9
  // and w2 = 9, mid 1 moves lo to 2, where mid 2 matches.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const int s = SecondWord(mid);
    if (s == w2) return mid;
    if (s < w2) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return -1;
}

float BigramModelReader::BackoffScore(int w1, int w2, int* found_order) const {
  SetOrder(found_order, HasTables(w1) ? 1 : 0);
  const uint32_t b = HasTables(w1) ? backoffs_[w1] : default_backoff_;
  uint32_t u = default_unigram_;
  const int start = GetSentenceStartId();
  // A sentence end without tables borrows the unigram of the sentence start; another w2 without
  // tables keeps the default. The codes are added as 32-bit values, so 5 + 255 gives 260 with no
  // wrap at 8 bits.
  if (HasTables(w2)) {
    u = unigrams_[w2];
  } else if (w2 == GetSentenceEndId() && HasTables(start)) {
    u = unigrams_[start];
  }
  return Score(b + u);
}

float BigramModelReader::ExactBigramScore(int w1, int w2, int* found_order) const {
  const int64_t entry = FindBigram(w1, w2);
  if (entry < 0) {
    SetOrder(found_order, 0);
    return 0.0f;
  }
  SetOrder(found_order, 2);
  return Score(conditionals_[entry]);
}

float BigramModelReader::UnigramScore(int w, int* found) const {
  if (found != nullptr) *found = HasTables(w) ? 1 : 0;
  return Score(HasTables(w) ? unigrams_[w] : default_unigram_);
}

// For n of 1 or 2 new_history becomes the last word, found or not, so lookups can be chained.
// Another n, or null words, returns 0 with order 0 and leaves new_history as it was.
float BigramModelReader::LookupNGram(const int* words, int n, uint64_t* new_history,
                                     int* found_order) const {
  SetOrder(found_order, 0);
  if (words == nullptr) return 0.0f;
  if (n == 2) {
    if (new_history != nullptr) *new_history = static_cast<uint32_t>(words[1]);
    const int64_t entry = FindBigram(words[0], words[1]);
    if (entry >= 0) {
      SetOrder(found_order, 2);
      return Score(conditionals_[entry]);
    }
    return BackoffScore(words[0], words[1], found_order);
  }
  if (n == 1) {
    if (new_history != nullptr) *new_history = static_cast<uint32_t>(words[0]);
    return UnigramScore(words[0], found_order);
  }
  return 0.0f;
}

// Differs from LookupNGram for pairs alone, which do not back off; a single word without tables
// still gets the default unigram.
float BigramModelReader::LookupExactNGram(const int* words, int n, uint64_t* new_history,
                                          int* found_order) const {
  SetOrder(found_order, 0);
  if (words == nullptr) return 0.0f;
  if (n == 2) {
    if (new_history != nullptr) *new_history = static_cast<uint32_t>(words[1]);
    return ExactBigramScore(words[0], words[1], found_order);
  }
  if (n == 1) {
    if (new_history != nullptr) *new_history = static_cast<uint32_t>(words[0]);
    return UnigramScore(words[0], found_order);
  }
  return 0.0f;
}

bool BigramModelReader::FindHistory(uint64_t history, int* words, int* count) const {
  if (history == kEmptyHistory) {
    if (count != nullptr) *count = 0;
    return true;
  }
  // The bound is the highest word id, not N, so a word without tables is a valid history.
  if (history >> 32 != 0 || max_word_id_ < 0 || history > static_cast<uint64_t>(max_word_id_)) {
    return false;
  }
  if (words != nullptr) words[0] = static_cast<int>(history);
  if (count != nullptr) *count = 1;
  return true;
}

uint64_t BigramModelReader::GetHistoryFromNGram(const int* words, int n) const {
  if (words == nullptr || n <= 0) return kEmptyHistory;
  // Earlier words do not matter to a bigram. Id -1 becomes 0xFFFFFFFF, the empty history, so a
  // lookup after it is a unigram lookup.
  return static_cast<uint32_t>(words[n - 1]);
}

float BigramModelReader::LookupNGramWithHistory(uint64_t history, int word,
                                                uint64_t* new_history, int* found_order) const {
  if (history == kEmptyHistory) return LookupNGram(&word, 1, new_history, found_order);
  const int words[2] = {static_cast<int>(static_cast<uint32_t>(history)), word};
  return LookupNGram(words, 2, new_history, found_order);
}

void BigramModelReader::LookupNGramNextWordsContinuedBackoff(
    const int* context, int n, int k, int* count, std::vector<int>* words,
    std::vector<float>* scores, std::vector<int>* orders) const {
  if (count != nullptr) *count = 0;
  // On an early return the vectors keep their old contents; the count of 0 tells the caller to
  // ignore them.
  if (context == nullptr || n < 1 || count == nullptr || words == nullptr || scores == nullptr) {
    return;
  }
  const int w1 = context[n - 1];
  if (w1 == unknown_id_ || !HasTables(w1)) return;
  uint32_t begin = 0;
  uint32_t end = 0;
  if (!Row(static_cast<uint32_t>(w1), &begin, &end) || begin >= end) return;
  std::vector<uint32_t> entries(end - begin);
  for (uint32_t i = begin; i < end; ++i) entries[i - begin] = i;
  const size_t keep = k <= 0 ? entries.size() : std::min<size_t>(entries.size(), size_t(k));
  // Score negates the code, so the smallest code is the best score: codes 40, 50, 40 come out as
  // entries 0, 2, 1. Ties go to the lower entry, which makes the result repeatable.
  std::partial_sort(entries.begin(), entries.begin() + keep, entries.end(),
                    [this](uint32_t a, uint32_t b) {
                      return conditionals_[a] != conditionals_[b]
                                 ? conditionals_[a] < conditionals_[b]
                                 : a < b;
                    });
  words->resize(keep);
  scores->resize(keep);
  if (orders != nullptr) orders->assign(keep, 2);
  for (size_t i = 0; i < keep; ++i) {
    (*words)[i] = SecondWord(entries[i]);
    (*scores)[i] = Score(conditionals_[entries[i]]);
  }
  *count = static_cast<int>(keep);
}

util::StatusOr<size_t> BigramModelReader::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                              const std::string& params) {
  util::StatusOr<size_t> table = table_.LoadFromMemoryChunk(chunk, params);
  if (!table.ok()) return Error("Empty chunk.");
  const size_t start = table.value();
  if (start > chunk.size()) return Error("Failed to load the data sub chunk.");
  const uint32_t size = chunk.size() - static_cast<uint32_t>(start);
  const uint8_t* data = reinterpret_cast<const uint8_t*>(chunk.data()) + start;
  if (size < 4) {
    LOG(ERROR) << "chunk doesn't have enough data: " << size << " < 4";
    return Error("Insufficient data to load bigram num limit.");
  }
  uint32_t n = 0;
  std::memcpy(&n, data, 4);
  // Each word takes 4 + 1 + 1 bytes; the other 6 are the count and two defaults, so N = 3 gives
  // 24. The sum is done in 64 bits because N comes from the image and could wrap a 32-bit product
  // to a small size that passes.
  const uint64_t tables = 6 + 6 * uint64_t{n};
  if (size < tables) {
    LOG(ERROR) << "chunk doesn't have enough data: " << size << " < " << tables;
    return Error("Insufficient data to load offset, unigram and backoff tables.");
  }
  const uint8_t* offsets = data + 4;
  // Rows are consecutive ranges: the last row ends at M. Each row's ends are
  // checked when it is read.
  uint32_t m = 0;
  if (n > 0) std::memcpy(&m, offsets + 4 * (size_t{n} - 1), 4);
  const uint64_t rows = tables + 3 * uint64_t{m};
  if (size < rows) {
    LOG(ERROR) << "chunk doesn't have enough data: " << size << " < " << rows;
    return Error("Insufficient data to load w2 index and conditional prob table.");
  }
  // Rounded up from the start of the data part, not of the chunk: 30 becomes 32.
  const uint64_t magic_at = (rows + 7) / 8 * 8;
  if (magic_at + 8 > size) return Error("Insufficient data to load magic number.");
  if (std::memcmp(data + magic_at, kMagic, 8) != 0) {
    return Error("Unexpected bigram model magic string.");
  }
  // The data part has passed its checks. The pointers set below lead into the chunk's bytes, which
  // must stay valid as long as lookups run.
  chunk_ = chunk;
  n_ = n;
  m_ = m;
  offsets_ = offsets;
  default_unigram_ = data[4 + 4 * size_t{n}];
  default_backoff_ = data[5 + 4 * size_t{n}];
  unigrams_ = data + 6 + 4 * size_t{n};
  backoffs_ = data + 6 + 5 * size_t{n};
  second_words_ = data + tables;
  conditionals_ = data + tables + 2 * size_t{m};
  unknown_id_ = table_.GetSpecialId(3);
  excluded_id_ = table_.GetSpecialId(4);
  max_word_id_ = table_.GetSpecialId(0);
  logged_bad_row_.store(false, std::memory_order_relaxed);
  // Bytes after the magic are accepted and counted as used.
  return size_t{chunk.size()};
}

util::Status BigramModelReader::LoadFromFile(const std::string& path, const std::string& params) {
  MemoryChunk chunk;
  if (!LoadMemoryChunkFromFile(path, &chunk)) {
    return util::InternalError("[BigramModelReader] Create memory chunk from file failed.");
  }
  util::StatusOr<size_t> loaded = LoadFromMemoryChunk(chunk, params);
  if (!loaded.ok()) return loaded.status();
  return util::Status();
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
