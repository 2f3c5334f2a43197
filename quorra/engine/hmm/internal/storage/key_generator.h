// Turns what the dictionary accessor is given (source tokens with their
// languages, and a value) into the scored keys under which the entry is
// stored: the value's tokens aligned with the source tokens through the
// value expander (type 3) and the variant expander (type 4), their likely
// spellings kept, and the best combinations enumerated (at most 20 keys).
//
//   KeyGenerator generator(&token_dictionaries, &expanders, " '");
//   std::vector<ScoredKey> keys = generator.GenerateKeys(tokens, languages, value, true);
//
// Borrows the token dictionary and the expander manager; its expander
// iterators borrow the expanders, so ReleaseIterators (or Reset) must run
// before the manager reloads. Failures give no key, with an ERROR line for
// invalid input.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_KEY_GENERATOR_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_KEY_GENERATOR_H_

#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/combination_generator.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"
#include "quorra/engine/hmm/internal/storage/token_expander_interface.h"
#include "quorra/engine/hmm/internal/storage/token_expander_manager.h"

namespace quorra {
namespace engine {
namespace hmm {

class KeyGenerator {
 public:
  static constexpr int kValueExpanderType = 3;
  static constexpr int kVariantExpanderType = 4;
  static constexpr int kHeldExpanderType = 1;

  KeyGenerator(TokenDictionaryInterface* dict, TokenExpanderManager* expanders,
               const std::string& separator_characters);
  KeyGenerator(const KeyGenerator&) = delete;
  KeyGenerator& operator=(const KeyGenerator&) = delete;
  ~KeyGenerator();

  // Re-points to (possibly the same, reloaded) managers: new iterators.
  void Reset(TokenDictionaryInterface* dict, TokenExpanderManager* expanders);
  // Drops the iterators (before the expander manager reloads); Reset makes
  // new ones. Without them no key is made.
  void ReleaseIterators();
  void set_separator_characters(const std::string& separators) { separators_ = separators; }

  bool ValidateInput(const std::vector<std::string>& tokens, const std::vector<int>& languages);
  // Keys list their tokens last first, or in input order when the token
  // dictionary uses reversed tokens; values align with the source from the
  // end of that list.
  std::vector<ScoredKey> GenerateExactKey(const std::vector<std::string>& tokens,
                                          const std::vector<int>& languages);
  std::vector<ScoredKey> GenerateKeys(const std::vector<std::string>& tokens,
                                      const std::vector<int>& languages, const std::string& value,
                                      bool strict);
  std::vector<ScoredKey> GenerateKeysFromValue(const std::string& value);
  // The value's tokens (separators removed when asked), in the order of the
  // converted source tokens.
  bool TokenizeValue(const std::string& value, bool remove_separators,
                     std::vector<TokenInfo>* out);

 private:
  bool ConvertSource(const std::vector<std::string>& tokens, const std::vector<int>& languages,
                     std::vector<TokenInfo>* out);
  // A value-expander expansion that changes something.
  bool ExpandValueToken(const TokenInfo& token, std::vector<ScoredToken>* out);
  bool Align(const std::vector<TokenInfo>& source, const std::vector<TokenInfo>& value,
             std::vector<std::vector<ScoredToken>>* candidates);

  TokenDictionaryInterface* dict_ = nullptr;
  TokenExpanderInterface::Iterator* value_expander_ = nullptr;
  TokenExpanderInterface::Iterator* variant_expander_ = nullptr;
  TokenExpanderInterface::Iterator* held_expander_ = nullptr;
  std::string separators_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_KEY_GENERATOR_H_
