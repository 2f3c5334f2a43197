#include "nlp/common/internal/quantizer.h"

#include <cmath>

#include "base/logging.h"

Quantizer::~Quantizer() = default;

void Quantizer::Init(float max, int nbits) {
  CHECK_GE(max, 0.0);
  CHECK_GT(nbits, 0);
  CHECK_LE(nbits, 32);
  nbits_ = nbits;
  max_ = max;
}

EqualSizeBinQuantizer::EqualSizeBinQuantizer(float max, int nbits) { Init(max, nbits); }

void EqualSizeBinQuantizer::Init(float max, int nbits) {
  Quantizer::Init(max, nbits);
  max_encoded_ = nbits == 32 ? 0xFFFFFFFFu : (uint32_t{1} << nbits) - 1;
  step_ = max / static_cast<float>(max_encoded_);
}

uint32_t EqualSizeBinQuantizer::Encode(float x) const {
  // The negated test also catches NaN, whose conversion to an integer would
  // be undefined.
  if (!(x > 0)) return 0;
  if (x >= max()) return max_encoded_;
  const double rounded = std::floor(static_cast<double>(x / step_) + 0.5);
  // With 32-bit codes the float quotient can round up past the largest code.
  if (rounded >= static_cast<double>(max_encoded_)) return max_encoded_;
  return static_cast<uint32_t>(rounded);
}

float EqualSizeBinQuantizer::Decode(uint32_t i) const {
  CHECK_GE(max_encoded_, i);
  return static_cast<float>(i) * step_;
}
