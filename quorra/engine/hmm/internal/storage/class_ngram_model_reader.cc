/*
 * Scores word pairs through a map from words to classes laid over an inner class bigram model. A
 * pair is tried as two words, then as word and class with the in-class score added, and last by
 * back-off. Loading reads metadata, the map and the inner model in that order, and replaces the
 * members after the checks have passed, so a failed load leaves the earlier model in use.
 */
#include "quorra/engine/hmm/internal/storage/class_ngram_model_reader.h"

#include <algorithm>
#include <cstring>

#include "quorra/engine/lib/storage_stream.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/class_ngram_model_reader";
const auto kRegistration = DataModelRegisterer::Register(
    "ClassNGramModelReader", kHeader, &DataModelRegisterer::Construct<ClassNGramModelReader>);
const auto kAlias =
    DataModelRegisterer::RegisterAlias("ClassNGramModelReader", kHeader, "ClassNGramModel");

util::Status Error(const char* message) {
  return util::InternalError(std::string("[ClassNGramModelReader] ") + message);
}

}  // namespace

// An empty inner model exists from the start, so the next-word lookup can use inner_ before a
// load.
ClassNGramModelReader::ClassNGramModelReader() : inner_(new ClassBigramModelReader) {}
ClassNGramModelReader::~ClassNGramModelReader() = default;

void ClassNGramModelReader::ClassOf(int w, int* cls, float* in_class) const {
  if (w >= 0 && w <= max_word_id_) {
    // Offsets are signed and subtracted from the base: base 100 and offset -2 give class 102.
    int16_t offset;
    std::memcpy(&offset, offsets_ + 2 * size_t(w), 2);
    *cls = static_cast<int>(int64_t{base_} - offset);
    *in_class = w == unknown_id_ ? -20.0f : -quantizer_.Level(codes_[w]);
    return;
  }
  const uint32_t bits = static_cast<uint32_t>(w);
  // Ids outside the vocabulary can carry their own class: bit 23 marks this, bits 8 to 18 hold the
  // class index and the low 8 bits the in-class code. 0x800205 means class base_ + 2 with code 5.
  // Without the mark, class base_ and code 0 apply.
  if ((bits & 0x800000u) != 0) {
    *cls = static_cast<int>(uint64_t{base_} + ((bits >> 8) & 0x7FFu));
    *in_class = -quantizer_.Level(static_cast<int>(bits & 0xFFu));
  } else {
    *cls = static_cast<int>(base_);
    *in_class = -quantizer_.Level(0);
  }
}

float ClassNGramModelReader::LookupNGram(const int* words, int n, uint64_t* /*new_history*/,
                                         int* found_order) const {
  if (found_order != nullptr) *found_order = 0;
  if (words == nullptr || n <= 0 || offsets_ == nullptr) return 0.0f;
  if (n == 1) return inner_->UnigramScore(words[0], found_order);
  const int p = words[0];
  const int w = words[n - 1];
  int cls = 0;
  float in_class = 0.0f;
  ClassOf(w, &cls, &in_class);
  // A score of exactly 0 is no bigram.
  if (w >= 0 && w <= max_word_id_) {
    const float own = inner_->ExactBigramScore(p, w, found_order);
    if (own != 0.0f) return own;
  }
  // Each step overwrites found_order, so the caller sees the order of the one that gave the score:
  // 2 for either bigram, 1 or 0 for back-off.
  const float by_class = inner_->ExactBigramScore(p, cls, found_order);
  if (by_class != 0.0f) return by_class + in_class;
  return inner_->BackoffScore(p, w, found_order);
}

void ClassNGramModelReader::LookupNGramNextWordsContinuedBackoff(
    const int* context, int n, int k, int* count, std::vector<int>* words,
    std::vector<float>* scores, std::vector<int>* orders) const {
  if (count != nullptr) *count = 0;
  if (count == nullptr || words == nullptr || scores == nullptr) return;
  int found = 0;
  inner_->LookupNGramNextWordsContinuedBackoff(context, n, k, &found, words, scores, orders);
  found = std::max(0, std::min<int>(found, static_cast<int>(std::min(words->size(), scores->size()))));
  const int64_t first = base_;
  // With no classes last is below first, and nothing is dropped.
  const int64_t last = int64_t{base_} + classes_ - 1;
  int out = 0;
  // Compacts in place; out never passes i, so no unread item is overwritten. Dropped classes are
  // not replaced, so 3 results with one class among them give 2, even if k was 3.
  for (int i = 0; i < found; ++i) {
    const int64_t word = (*words)[i];
    if (word >= first && word <= last) continue;
    (*words)[out] = (*words)[i];
    (*scores)[out] = (*scores)[i];
    if (orders != nullptr && static_cast<size_t>(i) < orders->size()) (*orders)[out] = (*orders)[i];
    ++out;
  }
  words->resize(out);
  scores->resize(out);
  if (orders != nullptr && orders->size() > static_cast<size_t>(out)) orders->resize(out);
  *count = out;
}

util::StatusOr<size_t> ClassNGramModelReader::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                  const std::string& /*params*/) {
  proto::ClassNGramModelMetadata metadata;
  uint32_t cursor = 0;
  std::string bytes;
  if (!ReadLengthPrefixedStringAligned(chunk, 8, &cursor, &bytes)) {
    return Error("Can't read meta data string.");
  }
  if (!metadata.ParseFromString(bytes)) return Error("Can't parse meta data.");
  uint32_t head[3];
  const uint32_t map_start = cursor;
  if (!ReadFromBuffer(chunk, 12, &cursor, head)) return Error("Load word to class map failed.");
  // Added in 64 bits, since 0xFFFFFFFF + 1 would wrap to 0 entries. An entry takes 2 bytes of
  // offset and 1 of code: head[0] = 4 gives 5 entries, 12 + 15 = 27 bytes, padded to 32.
  const uint64_t entries = uint64_t{head[0]} + 1;
  const uint64_t map_bytes = (12 + 3 * entries + 7) / 8 * 8;
  if (map_start + map_bytes > chunk.size()) return Error("Load word to class map failed.");
  if (metadata.internal_model_type() != "ClassBigramModel") {
    return Error("Incorrect internal model type.");
  }
  const uint32_t inner_start = static_cast<uint32_t>(map_start + map_bytes);
  std::unique_ptr<ClassBigramModelReader> inner(new ClassBigramModelReader);
  util::StatusOr<size_t> loaded =
      inner->LoadFromMemoryChunk(chunk.GetSubChunk(inner_start, chunk.size() - inner_start), "");
  if (!loaded.ok()) return loaded.status();
  const int max_word_id = inner->GetMaxWordId();
  // Every word of the inner model has a map entry.
  if (max_word_id >= 0 && static_cast<uint64_t>(max_word_id) > head[0]) {
    return Error("The word to class map does not cover the vocabulary.");
  }
  const uint8_t* map = reinterpret_cast<const uint8_t*>(chunk.data()) + map_start;
  metadata_ = std::move(metadata);
  inner_ = std::move(inner);
  chunk_ = chunk;
  v_ = head[0];
  base_ = head[1];
  classes_ = head[2];
  offsets_ = map + 12;
  codes_ = map + 12 + 2 * entries;
  max_word_id_ = max_word_id;
  unknown_id_ = inner_->GetUnknownWordId();
  // The inner reader reports its whole sub chunk as used, so rounding up can pass the end: 101
  // becomes 104 and is cut back to 101.
  const uint64_t end = (uint64_t{inner_start} + loaded.value() + 7) / 8 * 8;
  return size_t(std::min<uint64_t>(end, chunk.size()));
}

util::Status ClassNGramModelReader::LoadFromFile(const std::string& /*path*/,
                                                 const std::string& /*params*/) {
  return util::UnimplementedError("[ClassNGramModelReader] LoadFromFile not implemented.");
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
