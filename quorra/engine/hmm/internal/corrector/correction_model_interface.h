// Correction models propose edit hypotheses (inserted, deleted, swapped,
// replaced or re-cased input) for the input ending at one vertex, as edges
// of the corrector's own correction lattice. Models are created by class
// name from a CorrectionModelSetting.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_INTERFACE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/separator_manager.h"
#include "quorra/engine/hmm/lib/lattice/input_edge.h"
#include "quorra/engine/hmm/proto/setting.pb.h"
#include "util/registration/registerer.h"

namespace quorra {
namespace engine {
namespace hmm {

// One edit hypothesis.
struct CorrectionEdge {
  int16_t start = 0;  // correction vertex; -1 when the input vertex has none
  int16_t end = 0;
  float score = 0.0f;  // added to the token's score
  int input_vertex = 0;
  int input_reference = 0;  // the covered input edges, in the model's own form
  int input_type = 0;
  int language = 26;
  int category = -1;
  std::string text;   // matched in the dictionary
  float cost = 0.0f;  // corrections counted: 0 or 1
  bool on_input = false;
};

// Per correction vertex, the hypotheses ending there.
using CorrectionLattice = std::vector<std::vector<CorrectionEdge>>;

// Input vertex <-> correction vertex; -1 where none.
class CorrectionVertexMap {
 public:
  CorrectionVertexMap() : to_correction_(1, 0), to_input_(1, 0) {}
  int ToCorrection(int input) const {
    return input >= 0 && input < static_cast<int>(to_correction_.size()) ? to_correction_[input]
                                                                          : -1;
  }
  int ToInput(int correction) const {
    return correction >= 0 && correction < static_cast<int>(to_input_.size())
               ? to_input_[correction]
               : -1;
  }
  void Map(int input, int correction) {
    if (input < 0 || correction < 0) return;
    if (static_cast<int>(to_correction_.size()) <= input) to_correction_.resize(input + 1, -1);
    if (static_cast<int>(to_input_.size()) <= correction) to_input_.resize(correction + 1, -1);
    to_correction_[input] = correction;
    to_input_[correction] = input;
  }
  // Keeps input vertices below `input_count` and correction vertices below
  // `correction_count`.
  void Cut(int input_count, int correction_count) {
    if (input_count < 1) input_count = 1;
    if (correction_count < 1) correction_count = 1;
    if (static_cast<int>(to_correction_.size()) > input_count) to_correction_.resize(input_count);
    if (static_cast<int>(to_input_.size()) > correction_count) to_input_.resize(correction_count);
    for (int& c : to_correction_) {
      if (c >= correction_count) c = -1;
    }
    for (int& i : to_input_) {
      if (i >= input_count) i = -1;
    }
  }
  int input_size() const { return static_cast<int>(to_correction_.size()); }

 private:
  std::vector<int> to_correction_;
  std::vector<int> to_input_;
};

class CorrectionModelInterface {
 public:
  virtual ~CorrectionModelInterface() = default;
  // Appends the hypotheses for the input ending at `v`.
  virtual void Correct(const InputLattice& input, const SeparatorManager& separators,
                       const CorrectionVertexMap& map, int v, CorrectionLattice* lattice) = 0;
  // The input edges a hypothesis covers as (input vertex, edge index),
  // latest first; false when it covers none.
  virtual bool GetInputEdges(const InputLattice& input, const SeparatorManager& separators,
                             const CorrectionEdge& edge,
                             std::vector<std::pair<int, int>>* out) = 0;
};

using CorrectionModelRegisterer =
    ClassRegisterer<CorrectionModelInterface, const proto::CorrectionModelSetting&>;

// The setting's correctable characters, one string per character.
std::vector<std::string> SplitCorrectableCharacters(const proto::CorrectionModelSetting& setting);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_CORRECTOR_CORRECTION_MODEL_INTERFACE_H_
