/*
 * Serves one language model assembled from a main model and ancillary models that each cover a
 * range of word ids. LoadFromMemoryChunk reads the header and loads every sub-image through
 * LoadLanguageModelSubImage. Lookups then use RangeOf to decide whether the main model, an
 * ancillary one or both answer. ancillary_ and ranges_ run in parallel, so an index from RangeOf
 * is valid for either. Word ids pass between the models unchanged, and the main model reaches an
 * ancillary range through that range's class token.
 */
#include "quorra/engine/hmm/internal/storage/composed_ngram_model_reader.h"

#include <algorithm>
#include <cstring>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/bigram_model_reader.h"
#include "quorra/engine/hmm/internal/storage/storage_utils.h"
#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/composed_ngram_model_reader";
// Static initializers in one source file run from top to bottom, so the class is registered before
// its alias.
const auto kRegistration = DataModelRegisterer::Register(
    "ComposedNGramModelReader", kHeader,
    &DataModelRegisterer::Construct<ComposedNGramModelReader>);
const auto kAlias = DataModelRegisterer::RegisterAlias("ComposedNGramModelReader", kHeader,
                                                       "ComposedNGramModelReader");

util::Status Error(const std::string& message) {
  return util::InternalError("[ComposedNGramModelReader] " + message);
}

// memcpy lets the offset have any alignment. There is no bounds check here: the caller must have
// made sure that offset + 4 lies within the chunk.
uint32_t WordAt(const MemoryChunk& chunk, uint64_t offset) {
  uint32_t v;
  std::memcpy(&v, chunk.data() + offset, 4);
  return v;
}

}  // namespace

// Tries the image as a self-describing model first and falls back to a plain bigram model when no
// class name can be read or no model can be created from it. A null return comes with *error set.
// A model of the wrong kind is an error at once, without the fallback.
std::unique_ptr<LanguageModelReaderBase> LoadLanguageModelSubImage(const MemoryChunk& sub,
                                                                   const std::string& owner,
                                                                   util::Status* error) {
  uint32_t cursor = 0;
  std::string name;
  if (ReadClassName(sub, 8, &cursor, &name)) {
    DataModelInterface* model = CreateModelFromSelfDescribingChunk(sub, "", nullptr);
    if (model != nullptr) {
      LanguageModelReaderBase* reader = AsLanguageModelReader(model);
      if (reader == nullptr) {
        *error = util::InternalError("[" + owner + "] Failed to create language model " + name +
                                     ": the class is no language model reader.");
        return nullptr;
      }
      return std::unique_ptr<LanguageModelReaderBase>(reader);
    }
  }
  std::unique_ptr<BigramModelReader> bigram(new BigramModelReader);
  util::StatusOr<size_t> loaded = bigram->LoadFromMemoryChunk(sub, "");
  if (!loaded.ok()) {
    *error = loaded.status();
    return nullptr;
  }
  return bigram;
}

ComposedNGramModelReader::ComposedNGramModelReader() = default;
ComposedNGramModelReader::~ComposedNGramModelReader() = default;

// Both ends are inclusive. Where ranges overlap, the one loaded first wins; -1 means that the id
// belongs to no ancillary model.
int ComposedNGramModelReader::RangeOf(int id) const {
  for (size_t i = 0; i < ranges_.size(); ++i) {
    if (ranges_[i].first <= id && id <= ranges_[i].last) return static_cast<int>(i);
  }
  return -1;
}

int ComposedNGramModelReader::WordToId(const char* bytes, int length) const {
  if (main_ == nullptr) return -1;
  const int unknown = main_->GetUnknownWordId();
  const int id = main_->WordToId(bytes, length);
  // The main model has priority: ancillary models are asked, in load order, only about words it
  // does not know.
  if (id != unknown) return id;
  for (const auto& model : ancillary_) {
    const int other = model->WordToId(bytes, length);
    // An ancillary model's own unknown-word id is no word either.
    if (other != unknown && other != model->GetUnknownWordId()) return other;
  }
  return unknown;
}

std::string ComposedNGramModelReader::IdToWord(int id) const {
  if (main_ == nullptr) return std::string();
  std::string word = main_->IdToWord(id);
  // An empty string counts as "not known here" and passes the id on to the next model.
  if (!word.empty()) return word;
  for (const auto& model : ancillary_) {
    word = model->IdToWord(id);
    if (!word.empty()) return word;
  }
  return std::string();
}

float ComposedNGramModelReader::LookupNGram(const int* words, int n, uint64_t* new_history,
                                            int* found_order) const {
  if (main_ == nullptr || words == nullptr || n <= 0) {
    if (found_order != nullptr) *found_order = 0;
    return 0.0f;
  }
  if (ranges_.empty()) return main_->LookupNGram(words, n, new_history, found_order);
  for (int i = 0; i + 1 < n; ++i) {
    const int range = RangeOf(words[i]);
    // The first context word inside an ancillary range hands the whole n-gram to that model, and
    // the main model is not consulted. The last word is left out of this loop because it is scored
    // differently below.
    if (range >= 0) return ancillary_[range]->LookupNGram(words, n, new_history, found_order);
  }
  const int range = RangeOf(words[n - 1]);
  if (range < 0) return main_->LookupNGram(words, n, new_history, found_order);
  std::vector<int> classed(words, words + n);
  // The main model scores the class token in place of the word, and the ancillary model scores the
  // word itself. With range 1000 to 1999 and class token 7, {5, 1200} becomes {5, 7} for the main
  // model; scores of -1.5 and -2.0 add up to -3.5.
  classed[n - 1] = ranges_[range].class_token;
  double score = main_->LookupNGram(classed.data(), n, new_history, found_order);
  // Runs second, so whatever this call writes to new_history and found_order replaces the main
  // model's values.
  score += ancillary_[range]->LookupNGram(words, n, new_history, found_order);
  return static_cast<float>(score);
}

// The history is ignored and the word is scored as an n-gram of length one.
float ComposedNGramModelReader::LookupNGramWithHistory(uint64_t /*history*/, int word,
                                                       uint64_t* new_history,
                                                       int* found_order) const {
  return LookupNGram(&word, 1, new_history, found_order);
}

void ComposedNGramModelReader::LookupNGramNextWordsContinuedBackoff(
    const int* context, int n, int k, int* count, std::vector<int>* words,
    std::vector<float>* scores, std::vector<int>* orders) const {
  // Set before any check, so every early return reports zero words. The vectors are not cleared on
  // those returns, so callers must go by the count.
  if (count != nullptr) *count = 0;
  if (main_ == nullptr || context == nullptr || n < 1 || count == nullptr || words == nullptr ||
      scores == nullptr) {
    return;
  }
  // Keeps at most order - 1 of the latest context words: with a maximum order of 3 and n = 5, keep
  // is 2 and kept starts at context + 3.
  const int keep = std::max(0, std::min(GetMaxOrder() - 1, n));
  const int* kept = context + (n - keep);
  for (int i = 0; i < keep; ++i) {
    const int range = RangeOf(kept[i]);
    if (range >= 0) {
      const LanguageModelReaderBase& model = *ancillary_[range];
      // As in LookupNGram, a context word from an ancillary range gives that model the whole
      // request. Its answer is passed on without the class-token filter.
      if (model.SupportsNextWordsLookup()) {
        model.LookupNGramNextWordsContinuedBackoff(kept, keep, k, count, words, scores, orders);
      }
      return;
    }
  }
  if (!main_->SupportsNextWordsLookup()) return;
  int found = 0;
  main_->LookupNGramNextWordsContinuedBackoff(kept, keep, k, &found, words, scores, orders);
  // Limits the reported count to what both vectors really hold, since the loop below indexes them
  // by it.
  found = std::max(0, std::min<int>(found, static_cast<int>(std::min(words->size(), scores->size()))));
  int out = 0;
  for (int i = 0; i < found; ++i) {
    // A class token stands for a whole ancillary range and is no word to offer. The filter
    // compacts in place, which works because out never passes i: {12, 7, 30} with class token 7
    // becomes {12, 30}. It runs after the main model has applied k, so fewer than k words may
    // remain.
    if (class_tokens_.count((*words)[i]) != 0) continue;
    (*words)[out] = (*words)[i];
    (*scores)[out] = (*scores)[i];
    if (orders != nullptr && static_cast<size_t>(i) < orders->size()) {
      (*orders)[out] = (*orders)[i];
    }
    ++out;
  }
  words->resize(out);
  scores->resize(out);
  if (orders != nullptr && orders->size() > static_cast<size_t>(out)) orders->resize(out);
  *count = out;
}

util::StatusOr<size_t> ComposedNGramModelReader::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                     const std::string& /*params*/) {
  // A sub-image can itself be a composed model, which brings loading back here. The guard must
  // live for the whole call to bound that recursion.
  NestingGuard guard;
  if (!guard.ok()) return Error("Models nest too deeply.");
  const uint64_t size = chunk.size();
  if (size == 0) return Error("Empty chunk.");
  if (size % 8 != 0) return Error("Chunk size is not aligned by 8 bytes.");
  if (size < 12) return Error("Chunk is too short for its header.");
  const uint64_t count = WordAt(chunk, 0);
  // Covers the furthest word the record loop reads, the last record's class token. With count 1
  // that token occupies bytes 28 to 31, so the header needs 32 bytes. The 64-bit arithmetic cannot
  // overflow for a 32-bit count.
  const uint64_t header = 12 + 16 * count + (count >= 1 ? 4 : 0);
  if (header > size) return Error("Chunk is too short for its header.");
  auto sub_image = [&](uint64_t at, MemoryChunk* sub) {
    const uint64_t offset = WordAt(chunk, at);
    const uint64_t length = WordAt(chunk, at + 4);
    // Both values are 64-bit copies of 32-bit words, so their sum cannot wrap around and slip
    // under size.
    if (length == 0 || offset + length > size) return false;
    *sub = chunk.GetSubChunk(static_cast<uint32_t>(offset), static_cast<uint32_t>(length));
    return true;
  };
  MemoryChunk sub;
  if (!sub_image(4, &sub)) return Error("The main model's image is not inside the chunk.");
  util::Status error;
  std::unique_ptr<LanguageModelReaderBase> main =
      LoadLanguageModelSubImage(sub, "ComposedNGramModelReader", &error);
  if (main == nullptr) return error;
  // Everything is gathered in locals and moved into the members at the end, so a failed load
  // leaves a previously loaded model as it was.
  std::vector<std::unique_ptr<LanguageModelReaderBase>> ancillary;
  std::vector<Range> ranges;
  std::set<int> class_tokens;
  for (uint64_t k = 0; k < count; ++k) {
    const uint64_t record = 12 + 16 * k;
    Range range;
    range.first = static_cast<int32_t>(WordAt(chunk, record + 8));
    range.last = static_cast<int32_t>(WordAt(chunk, record + 12));
    range.class_token = static_cast<int32_t>(WordAt(chunk, record + 16));
    // Equal ends are valid and describe a range of a single id.
    if (range.first > range.last) return Error("An ancillary range ends before it starts.");
    ranges.push_back(range);
    class_tokens.insert(range.class_token);
    if (!sub_image(record, &sub)) {
      return Error("An ancillary model's image is not inside the chunk.");
    }
    std::unique_ptr<LanguageModelReaderBase> model =
        LoadLanguageModelSubImage(sub, "ComposedNGramModelReader", &error);
    if (model == nullptr) return error;
    ancillary.push_back(std::move(model));
  }
  if (ranges.size() != ancillary.size()) {
    return util::InternalError(
        "The number of ancillary models is not equal to the number of ancillary model "
        "definition.");
  }
  main_ = std::move(main);
  ancillary_ = std::move(ancillary);
  ranges_ = std::move(ranges);
  class_tokens_ = std::move(class_tokens);
  // The whole chunk is reported as consumed, including any bytes that no sub-image covers.
  return size_t{chunk.size()};
}

util::Status ComposedNGramModelReader::LoadFromFile(const std::string& /*path*/,
                                                    const std::string& /*params*/) {
  LOG(INFO) << "[ComposedNGramModelReader::LoadModelFromFile] "
            << "Starting loading composed ngram model.";
  return util::UnimplementedError("[ComposedNGramModelReader] LoadFromFile not implemented.");
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
