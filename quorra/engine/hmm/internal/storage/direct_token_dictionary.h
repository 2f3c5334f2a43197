// A token dictionary in which every allowed character is its own token:
// id = code point | category | bit 23 (source) or bit 24 (target); a text of
// several characters gets a synthetic id (value above 0xEFFFF).
//
// Payload: u32 category, u32 language, u32 case-sensitive, u32 reversed;
// FlatVector images of range starts (ascending) and lengths.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_TOKEN_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_TOKEN_DICTIONARY_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"

#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

// The four u32 fields at the start of the direct and simple-mapping images.
struct TokenDictionaryHeader {
  uint32_t category = 0;
  uint32_t language = kUnknownLanguage;
  uint32_t case_sensitive = 1;
  uint32_t reversed = 1;
};

// A synthetic value from a counter shared by a dictionary's cursors.
uint32_t NextSyntheticValue(std::atomic<uint32_t>* counter);
constexpr uint32_t kFirstSyntheticValue = 0xF0000;

// The cursor of the direct and simple-mapping dictionaries: it holds at most
// one token, which their Extend calls set through Hold().
class SingleTokenIterator : public TokenDictionaryIterator {
 public:
  bool Seek() override { return false; }
  bool Pop() override {
    const bool had = held_;
    held_ = false;
    return had;
  }
  int GetDepth() override { return held_ ? 1 : 0; }
  bool GetToken(TokenInfo* out) override {
    if (IsEnd() || out == nullptr) return false;
    *out = token_;
    return true;
  }
  float GetScore() override { return 0.0f; }
  bool IsEnd() override { return !held_ || consumed_; }
  void Next() override { consumed_ = true; }
  void Reset() override { held_ = false; }

 protected:
  void Hold(uint32_t id, const std::string& text, int language) {
    token_ = TokenInfo();
    token_.id = id;
    token_.text = text;
    token_.language = static_cast<int16_t>(language);
    held_ = true;
    consumed_ = false;
  }

  bool held_ = false;

 private:
  bool consumed_ = false;
  TokenInfo token_;
};

// The breadth-first cursor of the direct and simple-mapping dictionaries:
// accepted edges are kept per end vertex; at a started vertex each edge
// gives one token (and, with `empty_edges`, an empty edge from s > 0 one
// token per edge ending at s). Node id: vertex << 18 | second edge << 9 |
// edge, 9 bits each; edges past the 512th at a vertex are ignored.
class EdgeListBFSIterator : public TokenDictionaryBFSIterator {
 public:
  static constexpr size_t kMaxEdgesPerVertex = 512;

  explicit EdgeListBFSIterator(bool empty_edges) : empty_edges_(empty_edges) {}
  void Extend(const TokenBFSInputEdge& edge) override;
  void Start(int vertex) override;
  void Truncate(int vertex) override;
  bool GetNodeId(uint64_t* out) override;
  bool GetInputPath(uint64_t node, std::vector<std::pair<int32_t, int32_t>>* out) override;
  bool GetInputRange(uint64_t node, int32_t range[2]) override;
  bool GetInputScore(uint64_t node, float* sum) override;
  bool GetToken(TokenInfo* out) override;
  float GetScore() override { return 0.0f; }
  void Next() override;
  bool IsDone() override;
  void SetPruner(BFSPrunerInterface* /*pruner*/) override {}

 protected:
  struct Edge {
    std::string text;
    int32_t start;
    int32_t end;
    int32_t tag;
    float score;
    int32_t type;
    int32_t language;
  };
  virtual bool Accept(const TokenBFSInputEdge& edge, absl::string_view text) = 0;
  virtual bool MakeToken(const Edge& edge, TokenInfo* out) = 0;

 private:
  struct Item {
    size_t first;   // the edge ending at the started vertex
    int32_t second; // the earlier edge of an empty-edge pair, -1 when none
  };
  bool Decode(uint64_t node, const Edge** first, const Edge** second) const;
  void Collect();

  const bool empty_edges_;
  std::vector<std::vector<Edge>> edges_;  // by end vertex
  int started_ = -1;
  std::vector<Item> items_;
  size_t position_ = 0;
};

class DirectTokenDictionary : public TokenDictionaryInterface {
 public:
  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  std::string GetClassName() override { return "DirectTokenDictionary"; }
  bool Save(StoragePersisterInterface* out) override;
  size_t GetSerializedSize() override;
  int GetCategory() override {
    return loaded_ ? static_cast<int>(header_.category) : kUnknownCategory;
  }
  int GetLanguageId() override {
    return loaded_ ? static_cast<int>(header_.language) : kUnknownLanguage;
  }
  TokenDictionaryIterator* CreateIterator() override;
  TokenDictionaryBFSIterator* CreateBFSIterator() override;
  TokenDictionaryBFSIterator* CreateBFSIterator(const TokenDictionaryBFSOptions& options) override;
  bool FillTokenString(TokenInfo* token) override;
  bool GetTokenString(const TokenInfo& token, std::string* out) override;
  bool Tokenize(int category, const std::string& packed, size_t* position,
                std::vector<std::string>* texts, std::vector<int>* languages) override;
  bool IsUsingReversedToken() override { return header_.reversed != 0; }

  bool IsValid(uint32_t codepoint) const;
  // The token of a text; false for a source text with an invalid character.
  bool MakeToken(const std::string& text, bool source, uint32_t* id);
  // The source text as looked up (lowercased when not case-sensitive).
  std::string Normalize(const std::string& text) const;

 private:
  bool loaded_ = false;
  TokenDictionaryHeader header_;
  FlatVector<32u> starts_;
  FlatVector<32u> lengths_;
  std::atomic<uint32_t> counter_{0};
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_DIRECT_TOKEN_DICTIONARY_H_
