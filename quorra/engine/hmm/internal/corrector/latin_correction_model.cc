/*
 * Builds spelling hypotheses for the Latin input that ends at one vertex, and later maps a chosen
 * hypothesis back to the input edges it covers. Each accepted Correct call appends one list to the
 * correction lattice and fills it from the edges ending at the vertex and those ending where they
 * start. Recasing also reads pending_, which earlier calls left at lower vertices, so the vertices
 * of a word have to be visited in increasing order. GetInputEdges undoes the packing done by Ref,
 * or walks the best edges back when the reference is 0.
 */
#include "quorra/engine/hmm/internal/corrector/latin_correction_model.h"

#include <set>

namespace quorra {
namespace engine {
namespace hmm {
namespace {

const auto kRegistration = CorrectionModelRegisterer::Register(
    "LatinCorrectionModel", "quorra/engine/hmm/internal/corrector/latin_correction_model",
    &CorrectionModelRegisterer::Construct<LatinCorrectionModel>);

// The offset of 2 keeps 0 free for the whole-word chain and 1 for "no second edge". Ref(0, -1)
// gives 0x00010002, and Ref(1, 0) gives 0x00020003.
int Ref(int low_index, int high_index) {
  return (low_index + 2) | ((high_index < 0 ? 1 : high_index + 2) << 16);
}

// Only ASCII letters change, so the bytes of multi-byte UTF-8 characters stay as they are and the
// length is kept.
std::string Upper(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The index of the first confident type-0 edge ending at `v`, or -1.
int FirstBest(const InputLattice& input, int v) {
  const auto edges = input.Edges(v);
  for (int i = 0; i < edges.size(); ++i) {
    if (edges[i].input_type == 0 && edges[i].confident) return i;
  }
  return -1;
}

bool AtWordStart(const SeparatorManager& separators, int vertex) {
  return vertex == 0 || separators.IsSeparator(vertex);
}

}  // namespace

LatinCorrectionModel::LatinCorrectionModel(const proto::CorrectionModelSetting& setting)
    : penalty_(setting.correction_penalty()),
      characters_(SplitCorrectableCharacters(setting)),
      substitute_(setting.flag_3()),
      recase_(setting.flag_4()),
      recase_penalty_(setting.float_5()) {}

void LatinCorrectionModel::Correct(const InputLattice& input, const SeparatorManager& separators,
                                   const CorrectionVertexMap& map, int v,
                                   CorrectionLattice* lattice) {
  const int f = static_cast<int>(lattice->size());
  // Checked before the list is appended, so a refused call leaves both the lattice and pending_
  // unchanged.
  if (f > lib::lattice::kMaxVertex || v < 0 || v > lib::lattice::kMaxVertex) return;
  lattice->emplace_back();
  std::vector<CorrectionEdge>& out = (*lattice)[f];
  // The start is passed as an input vertex and mapped to correction numbering here, while the end
  // is the list just appended. Language and category come from `on`, the edge being corrected.
  auto add = [&](const InputEdge& on, int start_input, const std::string& text, float score,
                 int reference, float cost) {
    CorrectionEdge h;
    h.start = static_cast<int16_t>(map.ToCorrection(start_input));
    h.end = static_cast<int16_t>(f);
    h.score = score;
    h.input_vertex = v;
    h.input_reference = reference;
    h.language = on.language;
    h.category = on.category();
    h.text = text;
    h.cost = cost;
    h.on_input = true;
    out.push_back(std::move(h));
  };

  std::set<std::string> seen;
  const auto edges = input.Edges(v);
  int q_index = -1;
  for (int i = 0; i < edges.size(); ++i) {
    const InputEdge& e = edges[i];
    // Recorded before the filter below, so unconfident alternatives also keep the substitution
    // step from proposing their text again.
    seen.insert(e.input_string);
    if (e.input_type != 0 || !e.confident || e.input_string.empty()) continue;
    // After the loop this is the last edge that passed the filter; substitution and recasing work
    // on that one alone.
    q_index = i;
    const auto before = input.Edges(e.start_vertex);
    for (int j = 0; j < before.size(); ++j) {
      const InputEdge& d = before[j];
      if (d.input_type != 0) continue;
      // Deletion: the text of d stands for both edges, from d's start to v. With "a" then "b"
      // typed this proposes "a", and b's own score is not counted.
      add(e, d.start_vertex, d.input_string, d.score + penalty_, Ref(i, j), 1.0f);
    }
    const int o_index = e.start_vertex > 0 ? FirstBest(input, e.start_vertex) : -1;
    // Swapping two equal strings would give back the typed text. With "e" then "h" the swap
    // proposes "he", for 0.6 of the penalty.
    if (o_index >= 0 && before[o_index].input_string != e.input_string) {
      const InputEdge& o = before[o_index];
      add(e, o.start_vertex, e.input_string + o.input_string, e.score + o.score + 0.6f * penalty_,
          Ref(i, o_index), 1.0f);
    }
    for (const std::string& c : characters_) {
      // Insertion: the extra character goes in front of e, and the span stays that of e alone.
      add(e, e.start_vertex, c + e.input_string, e.score + penalty_, Ref(i, -1), 1.0f);
    }
  }
  if (static_cast<int>(pending_.size()) <= v) pending_.resize(v + 1);
  // Cleared before the early return, so a vertex without a usable edge ends the word chain and no
  // hypothesis from an earlier pass survives.
  pending_[v] = Pending();
  if (q_index < 0) return;
  const InputEdge& q = edges[q_index];

  if (substitute_) {
    // Inside a word the replacement is joined to the letter before it: after "c", replacing "x" by
    // "a" proposes "ca" over both edges. At a word start, or without a best edge before it, the
    // character stands alone.
    const int s_index = AtWordStart(separators, q.start_vertex) ? -1
                                                                : FirstBest(input, q.start_vertex);
    for (const std::string& c : characters_) {
      if (seen.count(c) != 0) continue;
      if (s_index >= 0) {
        const InputEdge& s = input.Edges(q.start_vertex)[s_index];
        add(q, s.start_vertex, s.input_string + c, q.score + s.score + penalty_,
            Ref(q_index, s_index), 1.0f);
      } else {
        add(q, q.start_vertex, c, q.score + penalty_, Ref(q_index, -1), 1.0f);
      }
    }
  }

  if (recase_) {
    const std::string upper = Upper(q.input_string);
    const bool changed = upper != q.input_string;
    Pending& next = pending_[v];
    if (AtWordStart(separators, q.start_vertex)) {
      if (q.input_string.size() == 1 && q.input_string[0] >= 'A' && q.input_string[0] <= 'Z') {
        std::string lower(1, static_cast<char>(q.input_string[0] - 'A' + 'a'));
        add(q, q.start_vertex, lower, q.score, Ref(q_index, -1), 1.0f);
      }
      next.valid = true;
      next.start = q.start_vertex;
      // The recasing penalty is charged once per word, at the first letter that changes, and a
      // nonzero cost records that it was paid. For "Ab" the "A" is free and the "b" pays; "AB"
      // stays at cost 0 and yields no hypothesis.
      next.score = q.score + (changed ? recase_penalty_ : 0.0f);
      next.text = upper;
      next.cost = changed ? 1.0f : 0.0f;
      if (changed) add(q, next.start, next.text, next.score, 0, next.cost);
    } else {
      // Only a word hypothesis that reaches this edge's start goes on.
      const int from = q.start_vertex;
      if (from < static_cast<int>(pending_.size()) && pending_[from].valid) {
        // A copy, so the hypothesis at `from` stays available to other edges that start there.
        next = pending_[from];
        next.score += q.score + (next.cost == 0.0f && changed ? recase_penalty_ : 0.0f);
        next.text += upper;
        if (changed) next.cost = 1.0f;
        if (next.cost != 0.0f) add(q, next.start, next.text, next.score, 0, next.cost);
      }
      // Capitalises this one letter, whether or not a word hypothesis reaches it.
      if (changed) {
        add(q, q.start_vertex, upper, q.score + recase_penalty_, Ref(q_index, -1), 1.0f);
      }
    }
  }
}

bool LatinCorrectionModel::GetInputEdges(const InputLattice& input,
                                         const SeparatorManager& separators,
                                         const CorrectionEdge& edge,
                                         std::vector<std::pair<int, int>>* out) {
  out->clear();
  const int low = edge.input_reference & 0xffff;
  const int high = (edge.input_reference >> 16) & 0xffff;
  if (low != 0) {
    const auto edges = input.Edges(edge.input_vertex);
    // A reference that names no existing edge yields an empty list, still with true.
    if (low - 2 < 0 || low - 2 >= edges.size()) return true;
    out->emplace_back(edge.input_vertex, low - 2);
    if (high != 1 && high >= 2) out->emplace_back(edges[low - 2].start_vertex, high - 2);
    return true;
  }
  // The chain of best edges back to the word's start; it stops at a vertex
  // without one.
  int vertex = edge.input_vertex;
  // The edge is recorded before the separator test. With one-letter edges, input vertex 5 and a
  // separator at 3, the edges ending at 5 and 4 are listed.
  while (vertex > 0) {
    const int best = FirstBest(input, vertex);
    if (best < 0) break;
    out->emplace_back(vertex, best);
    vertex = input.Edges(vertex)[best].start_vertex;
    if (separators.IsSeparator(vertex)) break;
  }
  return true;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
