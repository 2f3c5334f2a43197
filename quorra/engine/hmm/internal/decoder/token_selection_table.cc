/*
 * Keeps the selected ranges in a vector indexed by end vertex, so at most one selection ends at a
 * vertex. Select admits a range only if it is compatible with the selections already there, which
 * keeps them from overlapping, and the scans in IsCompatible and Unselect rely on that to stop
 * early. Edges are judged by Exact first: on a selected range MatchesSelection compares token or
 * text, elsewhere IsCompatible looks at the vertices alone.
 */
#include "quorra/engine/hmm/internal/decoder/token_selection_table.h"

#include <algorithm>

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Text is not compared, so two tokens that differ only in text count as the same.
bool SameToken(const TokenInfo& a, const TokenInfo& b) {
  return a.id == b.id && a.language == b.language && a.flag == b.flag;
}

}  // namespace

// Entries are also created as filler by resizing and stay behind after Unselect, so an entry's
// presence says nothing; a text or a nonzero token id does.
bool TokenSelectionTable::Entry::HasSelection() const {
  if (!text.empty()) return true;
  for (const TokenInfo& t : tokens) {
    if (t.id != 0) return true;
  }
  return false;
}

// The token lattice may be shorter than the table, and entries past its last vertex are then
// ignored.
int TokenSelectionTable::Limit() const {
  return std::min(static_cast<int>(entries_.size()), lattice_->vertex_count());
}

bool TokenSelectionTable::Exact(int start, int end) const {
  if (end < 0 || end >= static_cast<int>(entries_.size())) return false;
  const Entry& e = entries_[end];
  return e.HasSelection() && e.start == start && e.end == end;
}

bool TokenSelectionTable::IsCompatible(int start, int end) const {
  if (Exact(start, end)) return true;
  const int n = Limit();
  // A selection ending inside (start, end] blocks the range, while one ending exactly at start
  // only touches it. With {2, 5} selected, (3, 5) and (0, 6) fail here.
  for (int v = std::max(start + 1, 0); v <= end && v < n; ++v) {
    if (entries_[v].HasSelection()) return false;
  }
  for (int v = std::max(end + 1, 0); v < n; ++v) {
    // The first later selection decides, since those after it start later still. With {2, 5}
    // selected, (2, 4) fails because 2 < 4, and (0, 2) passes.
    if (entries_[v].HasSelection()) return entries_[v].start >= end;
  }
  return true;
}

bool TokenSelectionTable::MatchesSelection(const TokenEdge& edge) {
  const int end = edge.end_vertex;
  if (end < 0 || end >= static_cast<int>(entries_.size())) return false;
  Entry& entry = entries_[end];
  for (const TokenInfo& t : entry.tokens) {
    if (t.id != 0 && SameToken(t, edge.source_token)) return true;
  }
  if (entry.text.empty() || provider_ == nullptr) return false;
  if (provider_->GetTokenString(edge) != entry.text) return false;
  // Remembers the token that spelled the text, so the next edge with it matches by id without
  // asking the provider.
  entry.tokens.push_back(edge.source_token);
  return true;
}

bool TokenSelectionTable::IsAcceptable(const TokenEdge& edge) {
  if (Exact(edge.start_vertex, edge.end_vertex)) return MatchesSelection(edge);
  return IsCompatible(edge.start_vertex, edge.end_vertex);
}

bool TokenSelectionTable::IsSelectedToken(const TokenEdge& edge) {
  return Exact(edge.start_vertex, edge.end_vertex) && MatchesSelection(edge);
}

TokenSelectionTable::Entry* TokenSelectionTable::Select(const VertexRange& range) {
  if (range.start < 0 || range.start >= range.end) return nullptr;
  if (range.end > lattice_->largest_vertex() || range.end > lib::lattice::kMaxVertex) {
    return nullptr;
  }
  if (!IsCompatible(range.start, range.end)) return nullptr;
  if (!Exact(range.start, range.end)) {
    if (static_cast<int>(entries_.size()) <= range.end) entries_.resize(range.end + 1);
    // Nothing selected is lost: a selection ending here with another start would have failed
    // IsCompatible. An exact match skips this, so further tokens add to the same entry.
    entries_[range.end] = Entry();
    entries_[range.end].start = range.start;
    entries_[range.end].end = range.end;
  }
  return &entries_[range.end];
}

bool TokenSelectionTable::SelectToken(const VertexRange& range, const TokenInfo& token) {
  Entry* entry = Select(range);
  if (entry == nullptr) return false;
  // Id 0 reports whether the range could be selected but adds no token.
  if (token.id == 0) return true;
  for (const TokenInfo& t : entry->tokens) {
    if (SameToken(t, token)) return true;
  }
  entry->tokens.push_back(token);
  return true;
}

bool TokenSelectionTable::SelectText(const VertexRange& range, const std::string& text) {
  Entry* entry = Select(range);
  if (entry == nullptr) return false;
  entry->text = text;
  return true;
}

bool TokenSelectionTable::Unselect(const VertexRange& range, int* vertex) {
  if (range.start < 0 || range.start >= range.end || range.end > lattice_->largest_vertex()) {
    return false;
  }
  const int n = Limit();
  std::vector<int> hit;
  // Starts after range.start, so a selection that ends there is left alone. With {2, 4} and {6, 8}
  // selected, {4, 6} hits nothing, while {3, 7} hits both and sets the vertex to 3.
  for (int v = range.start + 1; v < n; ++v) {
    const Entry& e = entries_[v];
    if (!e.HasSelection()) continue;
    if (e.start >= range.end) break;
    if (e.start < range.end && e.end > range.start) hit.push_back(v);
  }
  if (hit.empty()) return false;
  if (vertex != nullptr) *vertex = entries_[hit.front()].start + 1;
  for (int v : hit) {
    entries_[v].tokens.clear();
    entries_[v].text.clear();
  }
  return true;
}

// Keeps entries 0 to count - 1, dropping any selection that ends at count or later.
void TokenSelectionTable::Truncate(int count) {
  if (count < 0) count = 0;
  if (static_cast<int>(entries_.size()) > count) entries_.resize(count);
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
