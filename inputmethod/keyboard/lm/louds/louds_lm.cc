/*
 * Reads a quantized n-gram model in place from a memory region and answers log-probability and
 * backoff queries on it. MapFromFile() maps a file range and hands it to Map(), which settles
 * alignment before MapRegion() walks the pieces with a single reader, so the reads must follow the
 * stored order. The parameters come early because they supply the quantizer maximum and decide
 * whether backoff pieces follow. The queries share the trie and quantizer set up there, so they
 * need a successful load first.
 */
#include "inputmethod/keyboard/lm/louds/louds_lm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "base/logging.h"
#include "base/stringprintf.h"
#include "inputmethod/keyboard/decoder/internal/reserved_terms.h"
#include "util/gtl/top_n.h"
#include "util/memory/page_size.h"

namespace keyboard {
namespace lm {
namespace louds {
namespace {

constexpr int kValueBits = 8;

struct BetterScore {
  bool operator()(const std::pair<uint16_t, float>& a, const std::pair<uint16_t, float>& b) const {
    return a.second > b.second;
  }
};

// Dynamic-model parameters that would stop the process later (the dynamic
// models and the user-history learner check them fatally) refuse the file.
bool CheckDynamicLmParams(const keyboard::decoder::android::DynamicLmParams& p,
                          std::string* error) {
  // The negated form also refuses NaN, which a plain > 0 test would let through.
  if (!(p.prefix_logp() <= 0.0f)) {
    *error = StringPrintf("prefix_logp %g is not <= 0", static_cast<double>(p.prefix_logp()));
  } else if (p.max_ngram_order() < 1) {
    *error = StringPrintf("max_ngram_order %d is below 1", p.max_ngram_order());
  } else if (p.unlearning_rate() < 0) {
    *error = StringPrintf("unlearning_rate %d is negative", p.unlearning_rate());
  } else if (p.min_denominator() < 1) {
    *error = StringPrintf("min_denominator %d is below 1", p.min_denominator());
  } else if (p.ngram_min_denominator() < 1) {
    *error = StringPrintf("ngram_min_denominator %d is below 1", p.ngram_min_denominator());
  } else {
    return true;
  }
  return false;
}

}  // namespace

// params_ is declared before quantizer_, so its default maximum is ready here; the pointer is
// non-null from construction on, which quantizer() relies on.
LoudsLm::LoudsLm() : quantizer_(new EqualSizeBinQuantizer(params_.quantizer_max(), kValueBits)) {}

LoudsLm::~LoudsLm() = default;

bool LoudsLm::MapFromFile(const std::string& path, int32_t offset, int32_t length) {
  // The magic and its padding take 8 bytes. This also turns away negative lengths, which would
  // become huge in the unsigned casts below.
  if (length < 8) {
    LOG(ERROR) << "Cannot map file: length too small to contain header";
    return false;
  }
  if (offset < 0) {
    LOG(ERROR) << "Cannot map file: negative offset " << offset;
    return false;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    LOG(ERROR) << "Can't open file descriptor. path = " << path;
    return false;
  }
  struct stat st;
  // Offset and length are at most 2^31 - 1 each; their sum is taken in 64
  // bits.
  const int64_t end = static_cast<int64_t>(offset) + static_cast<int64_t>(length);
  // Touching a mapped page past the end of the file raises SIGBUS, so the whole range must exist:
  // offset 4096 with length 100 needs at least 4196 bytes.
  if (fstat(fd, &st) != 0 || static_cast<int64_t>(st.st_size) < end) {
    LOG(ERROR) << "Cannot map file: (offset + length) greater than file size";
    close(fd);
    return false;
  }
  void* data = mmap_.MapFileRegion(fd, offset, static_cast<size_t>(length),
                                   static_cast<size_t>(SystemPageSize()), PROT_READ, MAP_PRIVATE);
  // A mapping outlives its descriptor, so one close serves both outcomes.
  close(fd);
  if (data == nullptr) return false;
  return Map(data, static_cast<uint32_t>(length));
}

bool LoudsLm::Map(const void* data, uint32_t length) {
  if (length < 8) {
    LOG(ERROR) << "Cannot map file: length too small to contain header";
    return false;
  }
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // The pieces are read in place as arrays of up to 8-byte elements.
  if (reinterpret_cast<uintptr_t>(bytes) % 8 != 0) {
    // Rounds up to whole 8-byte words: 13 bytes take 2 words. MapRegion() still gets the original
    // length, so the unused tail does not count as data.
    aligned_copy_.reset(new uint64_t[(length + 7) / 8]);
    std::memcpy(aligned_copy_.get(), bytes, length);
    bytes = reinterpret_cast<const uint8_t*>(aligned_copy_.get());
  }
  return MapRegion(bytes, length);
}

bool LoudsLm::MapRegion(const uint8_t* data, size_t length) {
  PieceReader reader(data, length);
  uint32_t magic = 0;
  if (!reader.ReadPaddedU32("magic", &magic)) {
    LOG(ERROR) << "Map failed: " << reader.error();
    return false;
  }
  if (magic != kLoudsLmMagic) {
    LOG(ERROR) << "Map failed: invalid magic number " << magic;
    return false;
  }
  MappedVector<char> params_bytes;
  if (!reader.ReadVector("parameters", &params_bytes)) {
    LOG(ERROR) << "Map failed: " << reader.error();
    return false;
  }
  if (!params_bytes.empty() &&
      !params_.ParseFromArray(params_bytes.data(), static_cast<int>(params_bytes.size()))) {
    LOG(ERROR) << "Cannot parse params string as protobuf";
    return false;
  }
  if (params_.format_version() != kLoudsLmFormatVersion) {
    LOG(ERROR) << "Map failed: invalid format version "
               << static_cast<int32_t>(params_.format_version());
    return false;
  }
  if (!CheckParams()) return false;

  std::string error;
  if (!lexicon_.Map(&reader, &error)) {
    LOG(ERROR) << "Map failed: " << error;
    return false;
  }
  if (!trie_.Map(&reader, "n-gram trie", /*needs_parents=*/false, &error) ||
      !reader.ReadPaddedU32("order", &order_)) {
    // The trie reports through error and the order read through the reader; an empty error selects
    // the reader's message.
    LOG(ERROR) << "Map failed: " << (error.empty() ? reader.error() : error);
    return false;
  }
  // The scorer computes order - 1 in unsigned arithmetic, where 0 would wrap around.
  if (order_ < 1) {
    LOG(ERROR) << "Map failed: order " << order_ << " is below 1";
    return false;
  }
  num_unigrams_ = static_cast<uint32_t>(trie_.Children(0).count);
  // The constructor's quantizer used the default maximum; values must be decoded with the one just
  // loaded.
  quantizer_.reset(new EqualSizeBinQuantizer(params_.quantizer_max(), kValueBits));

  if (params_.has_backoffs()) {
    if (!reader.ReadBitVector("backoff flags", kNeedsNoSelect, &backoff_flags_) ||
        !reader.ReadVector("backoff values", &backoff_values_)) {
      LOG(ERROR) << "Map failed: " << reader.error();
      return false;
    }
    // Values are stored for set flags alone, so flags 1,0,1,1 need exactly 3. A shortfall would
    // let Backoff() index past the values.
    if (backoff_values_.size() != backoff_flags_.num_1s()) {
      LOG(ERROR) << "Map failed: " << backoff_values_.size() << " backoff values for "
                 << backoff_flags_.num_1s() << " backoff flags";
      return false;
    }
  }
  // Runs last because it decodes unigrams through the trie, num_unigrams_ and the quantizer.
  if (params_.use_unigram_cache()) BuildUnigramCache();
  return true;
}

bool LoudsLm::CheckParams() {
  if (!IsValidQuantizerMax(params_.quantizer_max())) {
    LOG(ERROR) << "Map failed: invalid quantizer maximum " << params_.quantizer_max();
    return false;
  }
  std::string error;
  if (params_.has_dynamic_lm_params() &&
      !CheckDynamicLmParams(params_.dynamic_lm_params(), &error)) {
    LOG(ERROR) << "Map failed: invalid dynamic_lm_params: " << error;
    return false;
  }
  return true;
}

// Both bounds matter: the first keeps the values of longer n-grams from passing as unigrams, the
// second keeps the index inside the values. log_prob is written on success alone.
bool LoudsLm::UnigramLogProb(uint32_t term_id, float* log_prob) const {
  // Unigram values are indexed by term id, which only the unigrams have.
  if (term_id >= num_unigrams_ || term_id >= trie_.num_terminals()) return false;
  *log_prob = -quantizer_->Decode(trie_.value(term_id));
  return true;
}

bool LoudsLm::NgramLogProb(int32_t node, float* log_prob) const {
  const int64_t t = trie_.TerminalIndex(node);
  if (t < 0) return false;
  *log_prob = -quantizer_->Decode(trie_.value(static_cast<size_t>(t)));
  return true;
}

float LoudsLm::Backoff(const uint16_t* ids, size_t count) const {
  if (!has_backoffs()) return params_.default_backoff();
  int64_t index = -1;
  // A single id is its own terminal index, which spares the trie search.
  if (count == 1) {
    index = ids[0];
  } else {
    index = trie_.TerminalIndex(trie_.FindNode(ids, count));
  }
  // 0 is neutral in a sum of logarithms, so a context without a weight costs nothing.
  if (index < 0 || static_cast<size_t>(index) >= backoff_flags_.size() ||
      !backoff_flags_.Get(static_cast<size_t>(index))) {
    return 0.0f;
  }
  // Rank1 counts the set flags before the index: with flags 1,0,1,1, index 3 has rank 2 and reads
  // the third value.
  return -quantizer_->Decode(backoff_values_[backoff_flags_.Rank1(static_cast<size_t>(index))]);
}

void LoudsLm::BuildUnigramCache() {
  if (!unigram_cache_.empty()) return;
  gtl::TopN<std::pair<uint16_t, float>, BetterScore> best(kUnigramCacheSize);
  const LoudsChildren unigrams = trie_.Children(0);
  for (int32_t i = 0; i < unigrams.count; ++i) {
    const uint16_t term_id = trie_.label(unigrams.first + i);
    float log_prob = 0;
    // Reserved ids sit below the first ordinary one and would take up cache slots without being
    // usable as predictions.
    if (term_id < lm::kFirstOrdinaryTermId || !UnigramLogProb(term_id, &log_prob)) continue;
    best.push(std::make_pair(term_id, log_prob));
  }
  unigram_cache_ = best.Extract();
}

}  // namespace louds
}  // namespace lm
}  // namespace keyboard
