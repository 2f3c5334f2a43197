// Per input vertex, a small integer telling what kind of separator stands
// there: 0 none, greater than 0 a separator (vertex 0, the start, is 2).
// Vertices beyond the table, and negative ones, read 0.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_SEPARATOR_MANAGER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_SEPARATOR_MANAGER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorra {
namespace engine {
namespace hmm {

class SeparatorManager {
 public:
  SeparatorManager() : kinds_(1, 2) {}

  int Get(int vertex) const {
    if (vertex < 0 || vertex >= static_cast<int>(kinds_.size())) return 0;
    return kinds_[vertex];
  }
  bool IsSeparator(int vertex) const { return Get(vertex) > 0; }
  // Grows the table with 0 entries as needed; false for a negative vertex.
  bool Set(int vertex, int kind) {
    if (vertex < 0 || vertex > 0x7ffe) return false;
    if (vertex >= static_cast<int>(kinds_.size())) kinds_.resize(vertex + 1, 0);
    kinds_[vertex] = static_cast<int8_t>(kind);
    return true;
  }
  // Cuts the table to max(count, 1) entries when longer.
  void Truncate(int count) {
    const size_t n = count < 1 ? 1 : static_cast<size_t>(count);
    if (kinds_.size() > n) kinds_.resize(n);
  }
  int size() const { return static_cast<int>(kinds_.size()); }

 private:
  std::vector<int8_t> kinds_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_SEPARATOR_MANAGER_H_
