// A token dictionary whose tokens are keys of a marisa trie, with per-token
// tables (token word, unigram score index, expected key length, code, trie
// node) and a prefix score index per trie node; besides its cursors it gives
// a traversable lexicon for the gesture decoder. With an encoded trie
// (metadata flag_9) only the lexicon is allowed.
//
// Payload, every part on a multiple of 8: the trie; the metadata
// (length-prefixed ForwardTokenDictionaryMetaData); five FlatVector images
// (ids, scores, meta, codes ascending, node ids) of one count; with encode
// type 2 a token-encoding data file; the prefix scores (a sized chunk). A
// key's u32 value holds its first token index (low 16 bits) and its end
// (high 16 bits); a key without a value stands for the token whose index is
// its node id.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_FORWARD_TOKEN_DICTIONARY_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_FORWARD_TOKEN_DICTIONARY_H_

#include <memory>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"
#include "quorra/engine/hmm/internal/proto/forward_token_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/marisa_trie.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/token_encoding_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

class ForwardTokenDictionary : public TokenDictionaryInterface {
 public:
  class TraversableLexiconImpl;

  static constexpr size_t kMaxResults = 128;

  // One token found at a trie position.
  struct Result {
    uint32_t index;
    uint32_t key_length;
    float score;
    uint32_t result_id;  // of the trie's breadth-first cursor
  };

  ForwardTokenDictionary();
  ~ForwardTokenDictionary() override;

  util::StatusOr<size_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                             const std::string& params) override;
  std::string GetClassName() override { return "ForwardTokenDictionary"; }
  bool Save(StoragePersisterInterface* out) override;
  size_t GetSerializedSize() override;
  int GetCategory() override { return loaded_ ? metadata_.int_1() : kUnknownCategory; }
  int GetLanguageId() override { return loaded_ ? metadata_.int_4() : kUnknownLanguage; }
  TokenDictionaryIterator* CreateIterator() override;
  TokenDictionaryBFSIterator* CreateBFSIterator() override;
  TokenDictionaryBFSIterator* CreateBFSIterator(const TokenDictionaryBFSOptions& options) override;
  bool FillTokenString(TokenInfo* token) override;
  bool GetTokenString(const TokenInfo& token, std::string* out) override;
  bool Tokenize(int category, const std::string& packed, size_t* position,
                std::vector<std::string>* texts, std::vector<int>* languages) override;
  keyboard::decoder::LexiconInterface* CreateTraversableLexicon() override;

  // The tokens of a trie key (its id, byte length and value) appended to
  // *out; indices outside the tables are skipped.
  void AddResults(int key_id, uint32_t key_length, uint32_t result_id,
                  std::vector<Result>* out) const;
  // Keeps the best kMaxResults first.
  static void SortResults(std::vector<Result>* results);
  uint32_t TokenId(uint32_t index) const { return ids_.Get(index); }
  uint32_t TokenMeta(uint32_t index) const { return meta_.Get(index); }
  float UnigramScore(uint32_t index) const;
  float KeyLengthScore(uint32_t index, uint32_t key_length) const;
  const proto::ForwardTokenDictionaryMetaData& metadata() const { return metadata_; }
  MarisaTrie* trie() const { return trie_.get(); }
  uint32_t token_count() const { return ids_.size(); }
  bool PrefixScore(uint32_t node, float* score) const;
  bool has_prefix_scores() const { return prefix_.size() > 0; }
  // A source text as looked up.
  std::string Normalize(absl::string_view text) const;

 private:
  bool loaded_ = false;
  proto::ForwardTokenDictionaryMetaData metadata_;
  std::unique_ptr<MarisaTrie> trie_;
  FlatVector<32u> ids_;
  FlatVector<32u> scores_;
  FlatVector<32u> meta_;
  FlatVector<32u> codes_;
  FlatVector<32u> nodes_;
  std::unique_ptr<TokenEncodingInterface> encoding_;
  MemoryChunk prefix_;
  uint32_t empty_text_token_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_FORWARD_TOKEN_DICTIONARY_H_
