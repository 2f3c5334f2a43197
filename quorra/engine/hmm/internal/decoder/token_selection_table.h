// The user's selections (a token or a text chosen for an input range), and
// the test that token edges agree with them.
//
//   TokenSelectionTable table(&token_lattice);
//   table.SelectToken({2, 5}, token);
//   table.IsAcceptable(edge);   // (3, 5) and (2, 4) no; (5, 7) yes
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_SELECTION_TABLE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_SELECTION_TABLE_H_

#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/decoder/token_edge.h"
#include "quorra/engine/hmm/internal/decoder/token_string_provider.h"

namespace quorra {
namespace engine {
namespace hmm {

class TokenSelectionTable {
 public:
  explicit TokenSelectionTable(const TokenLattice* lattice) : lattice_(lattice) {}

  void SetTokenStringProvider(TokenStringProviderInterface* provider) { provider_ = provider; }

  // Exactly a selected range: only its selected token or text; otherwise
  // the edge must not cut into a selection.
  bool IsAcceptable(const TokenEdge& edge);
  bool IsSelectedToken(const TokenEdge& edge);
  // False for a range that ends beyond the token lattice, does not run
  // forward, or conflicts with another selection.
  bool SelectToken(const VertexRange& range, const TokenInfo& token);
  bool SelectText(const VertexRange& range, const std::string& text);
  // Clears the selections the range meets; `vertex` gets the vertex after
  // the first one's start.
  bool Unselect(const VertexRange& range, int* vertex);
  void Truncate(int count);

 private:
  struct Entry {
    int start = 0;
    int end = 0;
    std::vector<TokenInfo> tokens;
    std::string text;
    bool HasSelection() const;
  };

  int Limit() const;
  bool Exact(int start, int end) const;
  bool IsCompatible(int start, int end) const;
  bool MatchesSelection(const TokenEdge& edge);
  // The entry at `range.end` after a compatible selection, or null.
  Entry* Select(const VertexRange& range);

  const TokenLattice* lattice_;
  TokenStringProviderInterface* provider_ = nullptr;
  std::vector<Entry> entries_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_TOKEN_SELECTION_TABLE_H_
