/*
 * Presents two language models as one by translating word ids and histories and passing each
 * lookup to the model that owns the word. The lowest bit of an id selects the level, and the rest
 * is that level's own id. A caller threads one packed 64-bit history through successive lookups,
 * and each call updates the part or parts its word affects. Loading sets both models together, so
 * the methods test only high_ to learn whether the reader is ready.
 */
#include "quorra/engine/hmm/internal/storage/double_level_language_model_reader.h"

#include <algorithm>

#include "base/logging.h"
#include "quorra/engine/lib/public/storage_utils.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/double_level_language_model_reader";
const auto kRegistration = DataModelRegisterer::Register(
    "DoubleLevelLanguageModelReader", kHeader,
    &DataModelRegisterer::Construct<DoubleLevelLanguageModelReader>);
const auto kAlias = DataModelRegisterer::RegisterAlias("DoubleLevelLanguageModelReader", kHeader,
                                                       "DoubleLevelLanguageModel");

util::Status Error(const std::string& message) {
  return util::InternalError("[DoubleLevelLanguageModelReader] " + message);
}

// The unsigned cast makes this a plain test of the lowest bit, for negative ids too.
bool IsOdd(int id) { return (static_cast<uint32_t>(id) & 1u) != 0; }

// The level's model named `name`, loaded from `chunk`; null with *error.
std::unique_ptr<LanguageModelReaderBase> LoadLevel(const MemoryChunk& chunk,
                                                   const std::string& name, const char* level,
                                                   util::Status* error) {
  // The result is null when the name yields no language model reader, for example when it names
  // some other kind of data model. Otherwise the unique_ptr below takes ownership, so later
  // failures free the model.
  LanguageModelReaderBase* reader = AsLanguageModelReader(lib::CreateDataModel(name));
  if (reader == nullptr) {
    *error = Error(std::string("Failed to create ") + level + " level model " + name);
    return nullptr;
  }
  std::unique_ptr<LanguageModelReaderBase> model(reader);
  util::StatusOr<size_t> loaded = model->LoadFromMemoryChunk(chunk, "");
  if (!loaded.ok()) {
    *error = Error(std::string("Failed to load ") + level + " level model:\n" +
                   std::string(loaded.status().message()));
    return nullptr;
  }
  // Lookups go through the level's histories: a model without history
  // states would take them for words' histories it cannot find.
  if (!model->HasHistoryState()) {
    *error = Error(std::string("The ") + level + " level model " + name +
                   " keeps no history states.");
    return nullptr;
  }
  return model;
}

}  // namespace

DoubleLevelLanguageModelReader::DoubleLevelLanguageModelReader() = default;
DoubleLevelLanguageModelReader::~DoubleLevelLanguageModelReader() = default;

// The high level is asked first, so a word known to both gets the odd id. If "cat" is high word 2
// it becomes 5; if "a" is known only to the low level as word 2 it becomes 4. A word unknown to
// both gets the high level's unknown id.
int DoubleLevelLanguageModelReader::WordToId(const char* bytes, int length) const {
  if (high_ == nullptr) return -1;
  const int high = high_->WordToId(bytes, length);
  if (high != high_->GetUnknownWordId()) return HighId(high);
  const int low = low_->WordToId(bytes, length);
  if (low != low_->GetUnknownWordId()) return static_cast<int>(2u * static_cast<uint32_t>(low));
  return GetUnknownWordId();
}

// Shifting drops the level bit for both kinds: 5 gives high word 2 and 4 gives low word 2.
std::string DoubleLevelLanguageModelReader::IdToWord(int id) const {
  if (high_ == nullptr) return std::string();
  return IsOdd(id) ? high_->IdToWord(id >> 1) : low_->IdToWord(id >> 1);
}

int DoubleLevelLanguageModelReader::GetSentenceStartId() const {
  return high_ == nullptr ? -1 : HighId(high_->GetSentenceStartId());
}
int DoubleLevelLanguageModelReader::GetSentenceEndId() const {
  return high_ == nullptr ? -1 : HighId(high_->GetSentenceEndId());
}
int DoubleLevelLanguageModelReader::GetUnknownWordId() const {
  return high_ == nullptr ? -1 : HighId(high_->GetUnknownWordId());
}

// Each level's history has to fit its share of the bits, because Pack cuts off whatever exceeds
// it.
uint64_t DoubleLevelLanguageModelReader::GetEmptyHistory() const {
  if (high_ == nullptr) return 0;
  return Pack(high_->GetEmptyHistory(), low_->GetEmptyHistory());
}

uint64_t DoubleLevelLanguageModelReader::GetSentenceStartHistory() const {
  if (high_ == nullptr) return 0;
  // Without flag_3 a sentence starts from the empty history. With it only the high part changes,
  // as no word is being spelled yet.
  if (!params_.common().flag_3()) return GetEmptyHistory();
  return Pack(high_->GetSentenceStartHistory(), low_->GetEmptyHistory());
}

int DoubleLevelLanguageModelReader::GetMaxOrder() const {
  if (high_ == nullptr) return 0;
  return std::max(high_->GetMaxOrder(), low_->GetMaxOrder());
}

float DoubleLevelLanguageModelReader::LookupNGram(const int* words, int n, uint64_t* new_history,
                                                  int* found_order) const {
  if (high_ == nullptr || words == nullptr || n <= 0) {
    if (found_order != nullptr) *found_order = 0;
    return 0.0f;
  }
  std::vector<int> halved(static_cast<size_t>(n));
  // Each id must be odd and is halved to the high level's own id, so 5,7 becomes 2,3. In 5,4 the 4
  // is a low-level word, which ends the lookup with a warning.
  for (int i = 0; i < n; ++i) {
    if (!IsOdd(words[i])) {
      std::string ids;
      for (int j = 0; j < n; ++j) {
        if (j > 0) ids += ",";
        ids += std::to_string(words[j]);
      }
      LOG(WARNING) << "DoubleLevelLanguageModelReader::LookupNGram only supports "
                   << "lookup for a sequence high level words: " << ids;
      return 0.0f;
    }
    halved[static_cast<size_t>(i)] = words[i] >> 1;
  }
  return high_->LookupNGram(halved.data(), n, new_history, found_order);
}

// An odd word is scored by the high level and clears the low history. The low level's sentence
// start opens a spelled word: the high level scores its unknown word once, and the low level
// begins a new sequence. Other even words are scored by the low level and leave the high history
// alone. If the low ids are start 0, c 1 and end 4, then 0,2,8 scores one unknown word, then c,
// then the end, which empties the low history.
float DoubleLevelLanguageModelReader::LookupNGramWithHistory(uint64_t history, int word,
                                                             uint64_t* new_history,
                                                             int* found_order) const {
  if (high_ == nullptr) {
    if (new_history != nullptr) *new_history = 0;
    return 0.0f;
  }
  const int k = word >> 1;
  uint64_t next = 0;
  float score;
  if (IsOdd(word)) {
    score = high_->LookupNGramWithHistory(High(history), k, &next, found_order);
    next = Pack(next, low_->GetEmptyHistory());
  } else if (k != low_->GetSentenceStartId()) {
    score = low_->LookupNGramWithHistory(Low(history), k, &next, found_order);
    if (k == low_->GetSentenceEndId()) next = low_->GetEmptyHistory();
    next = Pack(High(history), next);
  } else {
    score = high_->LookupNGramWithHistory(High(history), high_->GetUnknownWordId(), &next,
                                          found_order);
    next = Pack(next, low_->GetSentenceStartHistory());
  }
  // The result is built in a local because new_history may be null.
  if (new_history != nullptr) *new_history = next;
  return score;
}

void DoubleLevelLanguageModelReader::LookupNGramNextWordsContinuedBackoff(
    const int* context, int n, int k, int* count, std::vector<int>* words,
    std::vector<float>* scores, std::vector<int>* orders) const {
  // Zeroed before the checks, so the early returns below report no words.
  if (count != nullptr) *count = 0;
  if (high_ == nullptr || count == nullptr || words == nullptr || scores == nullptr ||
      n < 0 || (n > 0 && context == nullptr) || !high_->SupportsNextWordsLookup()) {
    return;
  }
  std::vector<int> halved(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // Only the high level proposes next words, so a context with a low-level word gives no
    // results.
    if (!IsOdd(context[i])) return;
    halved[static_cast<size_t>(i)] = context[i] >> 1;
  }
  high_->LookupNGramNextWordsContinuedBackoff(halved.data(), n, k, count, words, scores, orders);
  // The count is limited to the entries really present in words before those ids are turned into
  // odd ones in place.
  const size_t found = std::min<size_t>(static_cast<size_t>(std::max(0, *count)), words->size());
  for (size_t i = 0; i < found; ++i) (*words)[i] = HighId((*words)[i]);
  *count = static_cast<int>(found);
}

util::StatusOr<size_t> DoubleLevelLanguageModelReader::LoadFromMemoryChunk(
    const MemoryChunk& chunk, const std::string& /*params*/) {
  // A level may itself be a reader of this class, so loading can recurse through LoadLevel. The
  // guard stays alive until this call returns and so covers the inner loads.
  NestingGuard guard;
  if (!guard.ok()) return Error("Models nest too deeply.");
  uint32_t cursor = 0;
  std::string bytes;
  if (!ReadLengthPrefixedStringAligned(chunk, 8, &cursor, &bytes)) {
    return Error("Can't read meta data string.");
  }
  proto::DoubleLevelLanguageModelParams params;
  if (!params.ParseFromString(bytes)) return Error("Can't parse meta data.");
  // Both parts of a history must fit the 64 bits, each at least one bit.
  const int high_bits = params.int_4();
  const int low_bits = params.int_5();
  // The sum alone is not enough: 96 and -32 also add up to 64. The range check keeps the shifts by
  // low_bits_ below 64, since shifting a 64-bit value by 64 is undefined.
  if (high_bits < 1 || high_bits > 63 || low_bits < 1 || low_bits > 63 ||
      high_bits + low_bits != 64) {
    return Error("The history bits of the two levels do not add up to 64.");
  }
  MemoryChunk high_chunk, low_chunk;
  if (!ReadSizedMemoryChunkAligned(chunk, 8, &cursor, &high_chunk)) {
    return Error("Failed to load high level model chunk.");
  }
  util::Status error;
  std::unique_ptr<LanguageModelReaderBase> high = LoadLevel(high_chunk, params.string_2(), "high", &error);
  if (high == nullptr) return error;
  if (!ReadSizedMemoryChunkAligned(chunk, 8, &cursor, &low_chunk)) {
    return Error("Failed to load low level model.");
  }
  std::unique_ptr<LanguageModelReaderBase> low = LoadLevel(low_chunk, params.string_3(), "low", &error);
  if (low == nullptr) return error;
  // Members change only after both levels have loaded, so a failed load keeps the earlier state
  // and high_ is never set without low_.
  params_ = std::move(params);
  high_ = std::move(high);
  low_ = std::move(low);
  low_bits_ = low_bits;
  return size_t{std::min<uint32_t>(cursor, chunk.size())};
}

util::Status DoubleLevelLanguageModelReader::LoadFromFile(const std::string& /*path*/,
                                                          const std::string& /*params*/) {
  return util::UnimplementedError("[DoubleLevelLanguageModelReader] LoadFromFile not implemented.");
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
