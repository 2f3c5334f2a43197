// The cursor shared by the trie-based token dictionaries.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_ITERATOR_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_ITERATOR_H_

#include <cstdint>

#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/token_trie_tables.h"
#include "quorra/engine/hmm/internal/storage/trie_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

// Source text walks the tables' trie; a target code point, held through
// HoldCodepoint(), stands alone as one token instead. Subclasses extend and
// answer GetToken.
class TokenTrieIterator : public TokenDictionaryIterator {
 public:
  explicit TokenTrieIterator(const TokenTrieTables& tables)
      : trie_(tables.trie->CreateIterator(0)) {}
  ~TokenTrieIterator() override { trie_->Release(); }

  bool Seek() override { return false; }
  bool Pop() override {
    if (has_codepoint_) {
      has_codepoint_ = false;
      return true;
    }
    return trie_->Pop();
  }
  int GetDepth() override { return has_codepoint_ ? 1 : trie_->GetDepth(); }
  float GetScore() override { return 0.0f; }
  bool IsEnd() override { return has_codepoint_ ? consumed_ : trie_->IsEnd(); }
  void Next() override {
    if (has_codepoint_) {
      consumed_ = true;
    } else {
      trie_->Next();
    }
  }
  void Reset() override {
    trie_->Reset();
    has_codepoint_ = false;
  }

 protected:
  void HoldCodepoint(int32_t c, int language) {
    has_codepoint_ = true;
    consumed_ = false;
    codepoint_ = c;
    language_ = language;
  }

  TrieInterface::Iterator* trie_;
  bool has_codepoint_ = false;
  int32_t codepoint_ = 0;
  int language_ = kUnknownLanguage;

 private:
  bool consumed_ = false;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_TRIE_ITERATOR_H_
