/*
 * Proposes that a character was left out after the typed input. For one input vertex, Correct adds
 * a correction vertex holding the typed alternatives and a second one reached by an empty step or
 * by inserting a correctable character. The corrector maps the input vertex to the last one added,
 * so the next key's hypotheses start after the optional insertion.
 */
#include "quorra/engine/hmm/internal/corrector/korean_correction_model.h"

#include "quorra/engine/hmm/internal/storage/token_text_util.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

constexpr int kKorean = 9;

// Runs during static initialization, so the corrector can later create the model by its name.
const auto kRegistration = CorrectionModelRegisterer::Register(
    "KoreanCorrectionModel", "quorra/engine/hmm/internal/corrector/korean_correction_model",
    &CorrectionModelRegisterer::Construct<KoreanCorrectionModel>);

}  // namespace

std::vector<std::string> SplitCorrectableCharacters(const proto::CorrectionModelSetting& setting) {
  std::vector<std::string> out;
  const std::string& text = setting.correctable_characters();
  SplitUtf8Characters(text.data(), static_cast<int>(text.size()), &out);
  return out;
}

KoreanCorrectionModel::KoreanCorrectionModel(const proto::CorrectionModelSetting& setting)
    : penalty_(setting.correction_penalty()), characters_(SplitCorrectableCharacters(setting)) {}

void KoreanCorrectionModel::Correct(const InputLattice& input, const SeparatorManager&,
                                    const CorrectionVertexMap& map, int v,
                                    CorrectionLattice* lattice) {
  const int f = static_cast<int>(lattice->size());
  // Room is needed for both vertices, f and f + 1.
  if (f + 1 > lib::lattice::kMaxVertex) return;
  lattice->emplace_back();
  const auto edges = input.Edges(v);
  for (int i = 0; i < edges.size(); ++i) {
    const InputEdge& e = edges[i];
    // Takes non-empty input of type 0 whose language is Korean or 26, the value a CorrectionEdge
    // has by default.
    if (e.input_type != 0 || (e.language != kKorean && e.language != 26) ||
        e.input_string.empty()) {
      continue;
    }
    CorrectionEdge h;
    // Becomes -1 if the start vertex is unmapped; the corrector then passes over the hypothesis.
    h.start = static_cast<int16_t>(map.ToCorrection(e.start_vertex));
    h.end = static_cast<int16_t>(f);
    h.score = e.score;
    h.input_vertex = v;
    h.input_reference = i;
    h.language = e.language;
    h.category = e.category();
    h.text = e.input_string;
    // Choosing an alternative that is not confident uses up one correction.
    h.cost = e.confident ? 0.0f : 1.0f;
    h.on_input = true;
    (*lattice)[f].push_back(std::move(h));
  }
  if ((*lattice)[f].empty()) return;
  lattice->emplace_back();
  // Carries uncorrected input from f to f + 1 at no cost. Input vertex 1 thus takes correction
  // vertices 1 and 2, and input vertex 2 takes 3 and 4.
  CorrectionEdge skip;
  skip.start = static_cast<int16_t>(f);
  skip.end = static_cast<int16_t>(f + 1);
  skip.input_vertex = 0;
  skip.input_reference = -1;
  skip.language = kKorean;
  (*lattice)[f + 1].push_back(skip);
  for (const std::string& c : characters_) {
    // The copy keeps the reference of -1, so GetInputEdges reports no coverage, and leaves
    // on_input false, so the corrector does not let a token start with the inserted character.
    CorrectionEdge insertion = skip;
    insertion.score = penalty_;
    insertion.text = c;
    insertion.cost = 1.0f;
    (*lattice)[f + 1].push_back(std::move(insertion));
  }
}

bool KoreanCorrectionModel::GetInputEdges(const InputLattice&, const SeparatorManager&,
                                          const CorrectionEdge& edge,
                                          std::vector<std::pair<int, int>>* out) {
  out->clear();
  if (edge.input_reference < 0) return false;
  out->emplace_back(edge.input_vertex, edge.input_reference);
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
