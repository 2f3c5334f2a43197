// Quantizers turn floats in [0, max] into small unsigned codes and back; the
// static language model stores its log-probabilities this way, 8 bits wide.
#ifndef NLP_COMMON_INTERNAL_QUANTIZER_H_
#define NLP_COMMON_INTERNAL_QUANTIZER_H_

#include <cstdint>

class Quantizer {
 public:
  Quantizer() = default;
  virtual ~Quantizer();

  // Sets the range [0, max] and the code width. Fatal unless max >= 0 and
  // 0 < nbits <= 32.
  virtual void Init(float max, int nbits);
  virtual bool IsInitialized() const { return nbits_ != 0; }
  virtual float max() const { return max_; }
  virtual int nbits() const { return nbits_; }

  virtual uint32_t Encode(float x) const = 0;
  virtual float Decode(uint32_t code) const = 0;

 private:
  float max_ = 0;
  int nbits_ = 0;
};

// Splits [0, max] into 2^nbits - 1 equal steps: code i stands for i * step.
class EqualSizeBinQuantizer : public Quantizer {
 public:
  EqualSizeBinQuantizer(float max, int nbits);

  void Init(float max, int nbits) override;
  // 0 for x <= 0 and for NaN, the largest code for x >= max, else the
  // nearest code (halfway rounds up).
  uint32_t Encode(float x) const override;
  // Fatal for a code above the largest.
  float Decode(uint32_t code) const override;

  uint32_t max_encoded() const { return max_encoded_; }
  float step() const { return step_; }

 private:
  uint32_t max_encoded_ = 0;
  float step_ = 0;
};

#endif  // NLP_COMMON_INTERNAL_QUANTIZER_H_
