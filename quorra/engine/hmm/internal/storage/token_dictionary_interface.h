// Tokens and the token dictionary interface.
//
// A token is one decoded step of input (a jamo, a syllable, a character) as a
// 32-bit word:
//   bits 0-20   value (a dictionary's own meaning, or a code point)
//   bit 21      initial token (a lone consonant, an unfinished syllable)
//   bit 23      complete token
//   bit 24      code-point token: a character the dictionary does not hold
//   bit 25      owned by the token decoders and expanders
//   bit 26      path marker of the token decoders (cleared in code points)
//   bits 28-30  category 0-7
// Category -1 (any) and language 26 (unknown) are wildcards in every test;
// category -2 answers "not loaded".
//
// Dictionaries offer a depth-first cursor fed texts one after another and a
// breadth-first cursor fed the edges of the input lattice. Cursors are owned
// by the caller, released with Release, and must not outlive the dictionary.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_INTERFACE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "quorra/engine/hmm/internal/storage/data_model_interface.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"

namespace keyboard {
namespace decoder {
class LexiconInterface;
}  // namespace decoder
}  // namespace keyboard

namespace quorra {
namespace engine {
class StoragePersisterInterface;
namespace hmm {
namespace proto {
class TokenDictionaryMetaData;
}  // namespace proto

constexpr uint32_t kTokenValueMask = 0x001FFFFFu;
constexpr uint32_t kInitialTokenBit = 0x00200000u;
constexpr uint32_t kCompleteTokenBit = 0x00800000u;
constexpr uint32_t kCodepointTokenBit = 0x01000000u;
constexpr uint32_t kExpandedTokenBit = 0x02000000u;
constexpr uint32_t kPathMarkerBit = 0x04000000u;
constexpr int kTokenCategoryShift = 28;
constexpr uint32_t kTokenCategoryMask = 0x70000000u;

constexpr int kAnyCategory = -1;
constexpr int kUnknownCategory = -2;
constexpr int kUnknownLanguage = 26;

inline int TokenCategory(uint32_t id) {
  return static_cast<int>((id & kTokenCategoryMask) >> kTokenCategoryShift);
}
inline bool IsCodepointToken(uint32_t id) { return (id & kCodepointTokenBit) != 0; }
// A category of 0-7 in its bits; anything else leaves them clear.
inline uint32_t CategoryBits(int category) {
  return category >= 0 && category <= 7 ? static_cast<uint32_t>(category) << kTokenCategoryShift
                                        : 0u;
}
// The token of a character the dictionary does not hold.
inline uint32_t MakeCodepointToken(uint32_t codepoint, int category) {
  return ((codepoint & kTokenValueMask) | CategoryBits(category)) | kCodepointTokenBit;
}
inline bool CategoryMatches(int a, int b) {
  return a == kAnyCategory || b == kAnyCategory || a == b;
}
inline bool LanguageMatches(int a, int b) {
  return a == kUnknownLanguage || b == kUnknownLanguage || a == b;
}

struct TokenInfo {
  std::string text;
  uint32_t id = 0;
  int16_t language = kUnknownLanguage;
  bool flag = false;
};

struct TokenDictionaryBFSOptions {
  bool flag_1 = true;
  bool flag_2 = false;
};

// One lattice edge fed to a breadth-first cursor: the trie's edge (handed on
// to trie cursors as it is) and what the token dictionary adds.
struct TokenBFSInputEdge : public BFSInputEdge {
  // 0 source text (keys); 2 one character of target text.
  int32_t type = 0;
  int32_t category = kAnyCategory;
  int32_t language = kUnknownLanguage;
};

class TokenDictionaryIterator {
 public:
  virtual bool ExtendSource(int category, int language, absl::string_view text) = 0;
  virtual bool ExtendTarget(int category, int language, absl::string_view text) = 0;
  // Carries out pushes made lazily; false for cursors that work in Extend*.
  virtual bool Seek() = 0;
  virtual bool Pop() = 0;
  virtual int GetDepth() = 0;
  // False at the end or for a null `out`, which is then untouched.
  virtual bool GetToken(TokenInfo* out) = 0;
  // The current result's token as GetToken gives it, but possibly without
  // its text, for callers that read the texts of a few results only; fails
  // where GetToken fails. True from TokenIdsApart: cheaper than GetToken.
  virtual bool GetTokenId(TokenInfo* out) { return GetToken(out); }
  virtual bool TokenIdsApart() const { return false; }
  virtual float GetScore() = 0;
  virtual bool IsEnd() = 0;
  virtual void Next() = 0;
  virtual void Reset() = 0;
  void Release() { delete this; }
  virtual ~TokenDictionaryIterator() = default;
};

class TokenDictionaryBFSIterator {
 public:
  using BFSInputEdge = TokenBFSInputEdge;

  virtual void Extend(const TokenBFSInputEdge& edge) = 0;
  virtual void Start(int vertex) = 0;
  virtual void Truncate(int vertex) = 0;
  virtual bool GetNodeId(uint64_t* out) = 0;
  // (end vertex, edge index) of the node's edges, last edge first.
  virtual bool GetInputPath(uint64_t node, std::vector<std::pair<int32_t, int32_t>>* out) = 0;
  virtual bool GetInputRange(uint64_t node, int32_t range[2]) = 0;
  // Callers pass *sum = 0: some cursors add to it, some store into it.
  virtual bool GetInputScore(uint64_t node, float* sum) = 0;
  virtual bool GetToken(TokenInfo* out) = 0;
  // The current result's token as GetToken gives it, but possibly without
  // its text, for callers that read the texts of a few results only; fails
  // where GetToken fails. True from TokenIdsApart: cheaper than GetToken.
  virtual bool GetTokenId(TokenInfo* out) { return GetToken(out); }
  virtual bool TokenIdsApart() const { return false; }
  virtual float GetScore() = 0;
  virtual void Next() = 0;
  virtual bool IsDone() = 0;
  virtual void SetPruner(BFSPrunerInterface* pruner) = 0;
  void Release() { delete this; }
  virtual ~TokenDictionaryBFSIterator() = default;
};

class TokenDictionaryInterface : public DataModelInterface {
 public:
  ~TokenDictionaryInterface() override = default;

  virtual std::string GetClassName() = 0;
  // False when not loaded, for a null `out` or when a write fails.
  virtual bool Save(StoragePersisterInterface* out) = 0;
  virtual size_t GetSerializedSize() = 0;
  // -2 and 26 when not loaded.
  virtual int GetCategory() = 0;
  virtual int GetLanguageId() = 0;
  virtual TokenDictionaryIterator* CreateIterator() = 0;
  virtual TokenDictionaryBFSIterator* CreateBFSIterator() = 0;
  virtual TokenDictionaryBFSIterator* CreateBFSIterator(const TokenDictionaryBFSOptions& options) {
    (void)options;
    return nullptr;
  }
  virtual bool FillTokenString(TokenInfo* token) = 0;
  virtual bool GetTokenString(const TokenInfo& token, std::string* out) = 0;
  // Reads tokens of `packed` from *position, appending texts and languages;
  // true when *position reaches the end.
  virtual bool Tokenize(int category, const std::string& packed, size_t* position,
                        std::vector<std::string>* texts, std::vector<int>* languages) = 0;
  virtual bool IsUsingReversedToken() { return false; }
  virtual const proto::TokenDictionaryMetaData* GetMetaData() { return nullptr; }
  virtual keyboard::decoder::LexiconInterface* CreateTraversableLexicon() { return nullptr; }
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICTIONARY_INTERFACE_H_
