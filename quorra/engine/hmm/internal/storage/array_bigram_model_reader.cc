#include "quorra/engine/hmm/internal/storage/array_bigram_model_reader.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr char kHeader[] = "quorra/engine/hmm/internal/storage/array_bigram_model_reader";
const auto kRegistration = DataModelRegisterer::Register(
    "ArrayBigramModelReader", kHeader, &DataModelRegisterer::Construct<ArrayBigramModelReader>);
const auto kAlias =
    DataModelRegisterer::RegisterAlias("ArrayBigramModelReader", kHeader, "ArrayBigramModel");

}  // namespace

std::string ArrayBigramModelReader::IdToWord(int id) const {
  std::string word;
  if (!table_.IdToWord(id, &word)) word.clear();
  return word;
}

float ArrayBigramModelReader::LookupNGram(const int* words, int n, uint64_t* /*new_history*/,
                                          int* found_order) const {
  if (found_order != nullptr) *found_order = 0;
  if (words == nullptr || n <= 0 || v_ == 0) return 0.0f;
  const uint32_t unknown = static_cast<uint32_t>(unknown_id_);
  if (n == 1) {
    const uint32_t w = Index(words[0]);
    const uint8_t c = unigrams_[w];
    if (found_order != nullptr) *found_order = w != unknown && c != kAbsent ? 1 : 0;
    return Score(c);
  }
  const uint32_t w1 = Index(words[n - 2]);
  const uint32_t w2 = Index(words[n - 1]);
  const uint8_t c = bigrams_[uint64_t{w1} * v_ + w2];
  if (c != kAbsent) {
    if (found_order != nullptr) *found_order = w2 == unknown ? 0 : w1 == unknown ? 1 : 2;
    return Score(c);
  }
  const uint8_t u = unigrams_[w2];
  if (found_order != nullptr) *found_order = w2 != unknown && u != kAbsent ? 1 : 0;
  const uint8_t b = backoffs_[w1];
  return (b == kAbsent ? 0.0f : Score(b)) + Score(u);
}

void ArrayBigramModelReader::LookupNGramNextWordsContinuedBackoff(
    const int* /*context*/, int /*n*/, int /*k*/, int* count, std::vector<int>* /*words*/,
    std::vector<float>* /*scores*/, std::vector<int>* /*orders*/) const {
  if (count != nullptr) *count = 0;
}

util::StatusOr<size_t> ArrayBigramModelReader::LoadFromMemoryChunk(const MemoryChunk& chunk,
                                                                   const std::string& params) {
  quantizer_ = UniformQuantizer(2);
  util::StatusOr<size_t> table = table_.LoadFromMemoryChunk(chunk, params);
  if (!table.ok()) {
    return util::InternalError("[ArrayBigramModelReader] Failed to load word id table.");
  }
  const int max_word_id = table_.GetSpecialId(0);
  const int unknown_id = table_.GetSpecialId(3);
  // Lookups index with U for every id outside 0..H.
  if (max_word_id < 0 || unknown_id < 0 || unknown_id > max_word_id) {
    return util::InternalError(
        "[ArrayBigramModelReader] The unknown-word id is not a word of the model.");
  }
  const uint64_t v = uint64_t{static_cast<uint32_t>(max_word_id)} + 1;
  const uint64_t total = table.value() + v * v + 2 * v;
  if (chunk.size() < total) {
    return util::InternalError(
        "[ArrayBigramModelReader] Insufficient chunk to load language model. ");
  }
  const uint8_t* data = reinterpret_cast<const uint8_t*>(chunk.data()) + table.value();
  chunk_ = chunk;
  max_word_id_ = max_word_id;
  unknown_id_ = unknown_id;
  excluded_id_ = table_.GetSpecialId(4);
  v_ = static_cast<uint32_t>(v);
  bigrams_ = data;
  unigrams_ = data + v * v;
  backoffs_ = data + v * v + v;
  return size_t{total};
}

util::Status ArrayBigramModelReader::LoadFromFile(const std::string& /*path*/,
                                                  const std::string& /*params*/) {
  return util::UnimplementedError("[ArrayBigramModelReader] LoadFromFile is not supported.");
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
