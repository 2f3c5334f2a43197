// Lookup helpers over token dictionaries, used by the dictionary accessor
// and the key generator. Nothing looked up is logged: a miss logs the
// language, the direction and the length of the text only.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICT_UTILS_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICT_UTILS_H_

#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/data_manager_interface.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

// The token of one text (reversed by characters first when `reverse`),
// through a depth-first cursor that is back at its root afterwards.
bool LookupToken(TokenDictionaryIterator* cursor, const std::string& text, bool reverse,
                 int language, bool is_source, TokenInfo* out);
// The same through a breadth-first cursor fed one edge per character;
// truncated to vertex 0 afterwards.
bool LookupTokenBFS(TokenDictionaryBFSIterator* cursor, const std::string& text, bool reverse,
                    int language, bool is_source, TokenInfo* out);
// The source tokens of `texts`, last text first: out[n-1-i] is the token of
// texts[i]. False at the first miss.
bool LookupTokens(TokenDictionaryInterface* dict, bool reverse,
                  const std::vector<std::string>& texts, const std::vector<int>& languages,
                  std::vector<TokenInfo>* out);
// The target token of each character of `text`, last character first.
bool LookupCharacterTokens(TokenDictionaryInterface* dict, const std::string& text,
                           std::vector<TokenInfo>* out);
// Tokenize with the dictionary's own category from position 0; texts are
// reversed by characters when the dictionary uses reversed tokens, and both
// lists when `reverse_order`.
bool TokenizeToTexts(TokenDictionaryInterface* dict, const std::string& packed, bool reverse_order,
                     std::vector<std::string>* texts, std::vector<int>* languages);
// The token category of a dictionary or token dictionary data item; -2 for
// any other kind, an unknown id or a missing model.
int GetTokenCategoryFromDataId(const std::string& data_id, DataManagerInterface* data);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_TOKEN_DICT_UTILS_H_
