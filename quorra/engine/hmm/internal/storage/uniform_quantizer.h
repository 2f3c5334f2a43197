// Maps a float score in [0, max] to a small index and back: 2^bits levels
// spaced max / (2^bits - 1) apart. With a range multiplier n the table of
// levels continues to n x max (indexes 0 .. n x (2^bits - 1)); encoding
// still saturates at max.
//
//   UniformQuantizer q;             // 256 levels over 0 .. 20
//   int b = q.Encode(3.1f);         // 40
//   float score = -q.Level(b);      // stored bytes stand for -table[b]
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_UNIFORM_QUANTIZER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_UNIFORM_QUANTIZER_H_

#include <cstdint>
#include <vector>

namespace quorra {
namespace engine {
namespace hmm {

class UniformQuantizer {
 public:
  // Both start as Init(20.0, 8).
  UniformQuantizer();
  explicit UniformQuantizer(uint32_t range_multiplier);

  // False, and nothing changed, for bits outside 1..31 (no levels to encode
  // to), a level count past int32, or a table above 2^26 levels.
  bool Init(float max_value, int bits);

  // The nearest level's index (ties to the lower); max and above give the
  // top level, below 0 and NaN give 0.
  int Encode(float x) const;
  // table[index]; 0.0 for an index outside the table.
  float Level(int index) const {
    return index >= 0 && static_cast<uint32_t>(index) <= last_index_ ? table_[index] : 0.0f;
  }

  float max_value() const { return max_value_; }
  int bits() const { return bits_; }
  int levels() const { return levels_; }
  uint32_t last_index() const { return last_index_; }
  uint32_t range_multiplier() const { return range_multiplier_; }

 private:
  uint32_t range_multiplier_;
  uint32_t last_index_ = 0;
  float max_value_ = 0.0f;
  int32_t bits_ = 0;
  int32_t levels_ = 0;
  std::vector<float> table_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_UNIFORM_QUANTIZER_H_
