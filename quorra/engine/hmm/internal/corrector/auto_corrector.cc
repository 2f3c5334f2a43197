/*
 * Finds dictionary tokens that the input ending at one vertex would match after a few edits, and
 * adds them to the token lattice. Correct drops old state from that vertex on, has the model
 * append hypotheses to lattice_, and feeds them to the BFS cursor. Tokens reached are traced back
 * through their hypotheses to live input edges, then sorted and deduplicated. Correction vertices
 * are numbered apart from input vertices and map_ joins the two, so map_, lattice_, fewest_, the
 * cursor and the cached summary have to be cut together.
 */
#include "quorra/engine/hmm/internal/corrector/auto_corrector.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/logging.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Stands for "no count known" at an input vertex. Adding a correction count to it stays well
// inside int, and the sum exceeds whatever count the end vertex holds, so paths from such a vertex
// are dropped when keep_fewest_ is set.
constexpr int kNoCount = 0x7fff;

}  // namespace

AutoCorrector::AutoCorrector(const InputLattice* input, const SeparatorManager* separators,
                             TokenDictionaryInterface* target, InputPathStore* paths,
                             TokenLattice* tokens, const std::string& model_name,
                             const proto::CorrectionModelSetting& setting, int max_corrections,
                             bool keep_fewest_corrections)
    : input_(input),
      separators_(separators),
      paths_(paths),
      tokens_(tokens),
      max_corrections_(max_corrections),
      keep_fewest_(keep_fewest_corrections),
      lattice_(1),
      fewest_(1, 0) {
  if (CorrectionModelRegisterer::IsRegistered(model_name)) {
    model_.reset(CorrectionModelRegisterer::GetFactory(model_name)->Run(setting));
  } else {
    LOG(ERROR) << "Unknown correction model name: " << model_name;
  }
  SetTokenDictionaryManager(target);
}

AutoCorrector::~AutoCorrector() {
  if (iterator_ != nullptr) iterator_->Release();
}

// Node ids belong to one cursor, so the cached summary is dropped along with the old cursor. The
// new one calls back into ShouldPrune on this object.
void AutoCorrector::SetTokenDictionaryManager(TokenDictionaryInterface* target) {
  if (iterator_ != nullptr) iterator_->Release();
  iterator_ = target == nullptr ? nullptr : target->CreateBFSIterator();
  if (iterator_ != nullptr) iterator_->SetPruner(this);
  cache_valid_ = false;
}

// The score here is built from the `cost` values fed in Correct, not from the hypotheses' scores,
// so it counts corrections: with a limit of 2, a path at 2 goes on and one at 3 is cut.
bool AutoCorrector::ShouldPrune(int, int, float score) { return score > max_corrections_; }

// `k` counts correction vertices and `input_count` input vertices; they differ when a model adds
// two correction vertices for one input vertex. Vertex 0 stays in both.
void AutoCorrector::TruncateCorrectionState(int k, int input_count) {
  if (k < 1) k = 1;
  if (iterator_ != nullptr) iterator_->Truncate(k);
  cache_valid_ = false;
  if (static_cast<int>(lattice_.size()) > k) lattice_.resize(k);
  // Counts are per input vertex.
  if (input_count < 1) input_count = 1;
  if (static_cast<int>(fewest_.size()) > input_count) fewest_.resize(input_count);
}

// Drops input vertex v and those after it. If inputs 1 and 2 map to corrections 2 and 4,
// Truncate(2) finds u = 1 and c = 2, so correction vertices 0 to 2 stay.
void AutoCorrector::Truncate(int v) {
  if (v <= 0) {
    map_.Cut(1, 1);
    TruncateCorrectionState(1, 1);
    return;
  }
  // The last mapped input vertex below v keeps its correction vertices.
  int u = std::min(v - 1, map_.input_size() - 1);
  while (u > 0 && map_.ToCorrection(u) < 0) --u;
  const int c = std::max(map_.ToCorrection(u), 0);
  map_.Cut(v, c + 1);
  TruncateCorrectionState(c + 1, v);
}

bool AutoCorrector::BuildSummary(uint64_t node, int u, int v, PathSummary* summary) {
  std::vector<std::pair<int32_t, int32_t>> hypotheses;
  if (!iterator_->GetInputPath(node, &hypotheses)) return false;
  std::vector<int16_t> entries;
  float score = 0.0f, second = 0.0f;
  int expected = v;  // the input vertex the next covered edge must end at
  std::vector<std::pair<int, int>> covered;
  for (const auto& h : hypotheses) {
    // A hypothesis is named by its end vertex in lattice_ and its index there, which Correct
    // handed to the cursor as the edge's tag.
    if (h.first < 0 || h.first >= static_cast<int>(lattice_.size())) return false;
    const std::vector<CorrectionEdge>& list = lattice_[h.first];
    if (h.second < 0 || h.second >= static_cast<int>(list.size())) return false;
    const CorrectionEdge& edge = list[h.second];
    // Added before the coverage test because an insertion covers no input but its penalty still
    // counts. For "a" read as "ab", -7 for the insertion and -1 for the key give -8, while the
    // stored path holds just the key's edge.
    score += edge.score;
    if (!model_->GetInputEdges(*input_, *separators_, edge, &covered)) continue;
    for (const auto& c : covered) {
      const auto edges = input_->Edges(c.first);
      // The covered edges must chain back from v through live edges.
      if (c.first != expected || c.second < 0 || c.second >= edges.size()) return false;
      entries.push_back(static_cast<int16_t>(c.second));
      second += edges[c.second].secondary_score;
      expected = edges[c.second].start_vertex;
    }
  }
  // The covered input must run from the token's start to v.
  if (entries.empty() || expected != u) return false;
  if (!AppendInputPath(paths_, v, entries, &summary->offset, &summary->length)) return false;
  summary->score = score;
  summary->second_score = second;
  return true;
}

void AutoCorrector::Correct(int v) {
  if (model_ == nullptr || max_corrections_ == 0 || iterator_ == nullptr) return;
  if (v <= 0 || v > input_->largest_vertex() || input_->empty()) return;
  // Clears what an earlier call left at v, so correcting the same vertex again does not pile up
  // hypotheses.
  Truncate(v);
  const int first_new = static_cast<int>(lattice_.size());
  model_->Correct(*input_, *separators_, map_, v, &lattice_);
  const int f = static_cast<int>(lattice_.size()) - 1;
  if (f > lib::lattice::kMaxVertex) return;
  map_.Map(v, f);

  bool fed = false;
  for (int c = first_new; c <= f; ++c) {
    const std::vector<CorrectionEdge>& list = lattice_[c];
    for (size_t i = 0; i < list.size(); ++i) {
      const CorrectionEdge& h = list[i];
      // A hypothesis from an input vertex without correction vertex starts
      // nowhere.
      if (h.start < 0 || h.start >= h.end) continue;
      // A correction vertex lying between two mapped ones gives -1 here, so it is not taken for a
      // separator.
      const int from = map_.ToInput(h.start);
      const bool at_separator = from >= 0 && separators_->IsSeparator(from);
      if (at_separator && h.text.empty()) continue;
      TokenBFSInputEdge edge;
      edge.start = static_cast<uint32_t>(h.start);
      edge.end = static_cast<uint32_t>(h.end);
      edge.score = h.cost;
      edge.text = h.text.data();
      edge.text_length = static_cast<int32_t>(h.text.size());
      edge.weight = 1;
      edge.tag = static_cast<int32_t>(i);
      edge.may_start = h.on_input;
      edge.may_continue = !at_separator;
      edge.extendable = true;
      edge.type = h.input_type;
      edge.category = h.category;
      edge.language = h.language;
      iterator_->Extend(edge);
      fed = true;
    }
  }
  if (!fed) return;

  if (keep_fewest_) {
    if (static_cast<int>(fewest_.size()) <= v) fewest_.resize(v + 1, kNoCount);
    int least = kNoCount;
    // Complete tokens already ending at v set the count to beat. If one starts at vertex 0,
    // `least` is 0 and a corrected token, which needs at least 1, cannot qualify.
    for (const TokenEdge& e : tokens_->Edges(v)) {
      if ((e.token.id & kCompleteTokenBit) == 0) continue;
      if (e.start_vertex >= 0 && e.start_vertex < static_cast<int>(fewest_.size())) {
        least = std::min(least, fewest_[e.start_vertex]);
      }
    }
    fewest_[v] = least;
  }

  std::vector<TokenEdge> collected;
  iterator_->Start(f);
  cache_valid_ = false;
  for (; !iterator_->IsDone(); iterator_->Next()) {
    uint64_t node = 0;
    if (!iterator_->GetNodeId(&node)) continue;
    float cost = 0.0f;
    iterator_->GetInputScore(node, &cost);
    const int w = static_cast<int>(cost);
    int32_t range[2] = {-1, -1};
    if (!iterator_->GetInputRange(node, range)) continue;
    const int u = map_.ToInput(range[0]);
    // A token that needs no correction is left out, as is one whose start has no input vertex.
    if (w <= 0 || u < 0 || u >= v) continue;
    auto fewest_at = [this](int i) {
      return i >= 0 && i < static_cast<int>(fewest_.size()) ? fewest_[i] : kNoCount;
    };
    if (keep_fewest_ && fewest_at(u) + w > fewest_at(v)) continue;
    TokenInfo token;
    if (!iterator_->GetToken(&token) || (token.id & kCompleteTokenBit) == 0) continue;
    uint64_t again = 0;
    if (!iterator_->GetNodeId(&again)) {
      LOG(ERROR) << "Can't get bfs status id.";
      continue;
    }
    // Tokens on the same node share one stored input path instead of appending it to the store
    // again.
    if (!cache_valid_ || again != cache_node_) {
      cache_valid_ = false;
      if (!BuildSummary(again, u, v, &cache_)) continue;
      cache_valid_ = true;
      cache_node_ = again;
    }
    // Comes after BuildSummary so that a rejected path cannot lower the count. With totals 2 and
    // then 1, the first token is discarded and fewest_[v] ends at 1; equal totals are kept side by
    // side.
    if (keep_fewest_ && fewest_at(u) + w < fewest_at(v)) {
      collected.clear();
      fewest_[v] = fewest_at(u) + w;
    }
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(u);
    edge.end_vertex = static_cast<int16_t>(v);
    edge.score = cache_.score + iterator_->GetScore();
    edge.token = token;
    edge.source_token = token;
    edge.input_path_offset = cache_.offset;
    edge.input_path_length = cache_.length;
    edge.second_score = cache_.second_score;
    edge.correction_count = static_cast<int16_t>(std::min(w, 0x7fff));
    edge.flags = TokenEdge::kCorrected;
    collected.push_back(std::move(edge));
  }
  // Puts the better score first within a start vertex, so the text check below keeps the best of
  // several tokens with equal text. Equal scores stay in the order found.
  std::stable_sort(collected.begin(), collected.end(), [](const TokenEdge& a, const TokenEdge& b) {
    if (a.start_vertex != b.start_vertex) return a.start_vertex < b.start_vertex;
    return lib::lattice::ScoredEdgeComparator::ScoreBetter(a.score, b.score);
  });
  std::set<std::pair<int, std::string>> added;
  for (const TokenEdge& e : collected) {
    if (!added.insert({e.start_vertex, e.token.text}).second) continue;
    tokens_->AddEdge(e);
  }
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
