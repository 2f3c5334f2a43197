#include "quorra/engine/hmm/internal/storage/key_generator.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "base/logging.h"
#include "quorra/engine/hmm/internal/storage/token_dict_utils.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

void ReleaseIterator(TokenExpanderInterface::Iterator** iterator) {
  if (*iterator != nullptr) (*iterator)->Release();
  *iterator = nullptr;
}

bool InList(const std::vector<ScoredToken>& list, const TokenInfo& token) {
  return std::any_of(list.begin(), list.end(),
                     [&](const ScoredToken& t) { return SameToken(t.token, token); });
}

struct TokenKeyLess {
  bool operator()(const TokenInfo& a, const TokenInfo& b) const { return TokenLess(a, b); }
};

}  // namespace

KeyGenerator::KeyGenerator(TokenDictionaryInterface* dict, TokenExpanderManager* expanders,
                           const std::string& separator_characters)
    : separators_(separator_characters) {
  Reset(dict, expanders);
}

KeyGenerator::~KeyGenerator() { ReleaseIterators(); }

void KeyGenerator::Reset(TokenDictionaryInterface* dict, TokenExpanderManager* expanders) {
  ReleaseIterators();
  dict_ = dict;
  if (expanders == nullptr) return;
  value_expander_ = expanders->CreateIterator({kValueExpanderType});
  variant_expander_ = expanders->CreateIterator({kVariantExpanderType});
  held_expander_ = expanders->CreateIterator({kHeldExpanderType});
}

void KeyGenerator::ReleaseIterators() {
  ReleaseIterator(&value_expander_);
  ReleaseIterator(&variant_expander_);
  ReleaseIterator(&held_expander_);
}

bool KeyGenerator::ValidateInput(const std::vector<std::string>& tokens,
                                 const std::vector<int>& languages) {
  if (languages.size() != tokens.size()) {
    LOG(ERROR) << "The size of language_ids and source tokens are not equal.(" << languages.size()
               << " vs " << tokens.size() << ")";
    return false;
  }
  if (dict_ == nullptr) return false;
  if (dict_->GetLanguageId() != kUnknownLanguage) return true;
  if (std::find(languages.begin(), languages.end(), kUnknownLanguage) != languages.end()) {
    LOG(ERROR) << "Token dictionary manager contains multi dictionaries "
               << "but the source token language id is: UNKNOWN_LANGUAGE.";
    return false;
  }
  return true;
}

bool KeyGenerator::ConvertSource(const std::vector<std::string>& tokens,
                                 const std::vector<int>& languages, std::vector<TokenInfo>* out) {
  if (!ValidateInput(tokens, languages)) return false;
  const bool reversed = dict_->IsUsingReversedToken();
  // The lookup gives the last token first; a dictionary of reversed tokens
  // lists them in input order. The accessor's key order undoes either.
  if (!LookupTokens(dict_, reversed, tokens, languages, out)) return false;
  if (reversed) std::reverse(out->begin(), out->end());
  return true;
}

bool KeyGenerator::TokenizeValue(const std::string& value, bool remove_separators,
                                 std::vector<TokenInfo>* out) {
  out->clear();
  if (dict_ == nullptr) return false;
  std::string text = value;
  if (remove_separators) {
    text.erase(std::remove_if(text.begin(), text.end(),
                              [&](char c) { return separators_.find(c) != std::string::npos; }),
               text.end());
  }
  std::vector<std::string> texts;
  std::vector<int> languages;
  // The split texts are converted as the source tokens are, into the same
  // order, for the alignment from the end.
  if (!TokenizeToTexts(dict_, text, false, &texts, &languages)) return false;
  const bool reversed = dict_->IsUsingReversedToken();
  if (!LookupTokens(dict_, reversed, texts, languages, out)) return false;
  if (reversed) std::reverse(out->begin(), out->end());
  return true;
}

bool KeyGenerator::ExpandValueToken(const TokenInfo& token, std::vector<ScoredToken>* out) {
  if (!ExpandToken(dict_, value_expander_, token, 0.0f, true, out)) return false;
  return out->size() > 1 || !SameToken((*out)[0].token, token);
}

std::vector<ScoredKey> KeyGenerator::GenerateExactKey(const std::vector<std::string>& tokens,
                                                      const std::vector<int>& languages) {
  std::vector<ScoredKey> keys;
  std::vector<TokenInfo> source;
  if (!ConvertSource(tokens, languages, &source)) return keys;
  ScoredKey key;
  key.tokens = source;
  key.is_source.assign(source.size(), true);
  key.weight = 1.0f;
  key.all_source = true;
  key.category = 0;
  keys.push_back(std::move(key));
  return keys;
}

bool KeyGenerator::Align(const std::vector<TokenInfo>& source,
                         const std::vector<TokenInfo>& value,
                         std::vector<std::vector<ScoredToken>>* candidates) {
  const size_t s_count = source.size();
  const size_t v_count = value.size();
  candidates->assign(v_count, {});
  for (size_t k = 1; k <= s_count; ++k) {
    const TokenInfo& s = source[s_count - k];
    const size_t position = v_count - k;
    std::vector<ScoredToken> expanded;
    if (!ExpandValueToken(value[position], &expanded)) return false;
    if (InList(expanded, s)) {
      (*candidates)[position] = {ScoredToken{s, 0.0f, true}};
      continue;
    }
    std::map<TokenInfo, std::vector<ScoredToken>, TokenKeyLess> recorded;
    for (const ScoredToken& e : expanded) {
      std::vector<ScoredToken> variants;
      ExpandToken(dict_, variant_expander_, e.token, e.score, false, &variants);
      for (const ScoredToken& variant : variants) recorded[variant.token].push_back(e);
    }
    auto found = recorded.find(s);
    if (found == recorded.end()) return false;
    (*candidates)[position] = NormalizeScores(found->second);
    if ((*candidates)[position].empty()) return false;
  }
  for (size_t position = 0; position + s_count < v_count; ++position) {
    if (!ExpandValueToken(value[position], &(*candidates)[position])) return false;
  }
  return true;
}

std::vector<ScoredKey> KeyGenerator::GenerateKeys(const std::vector<std::string>& tokens,
                                                  const std::vector<int>& languages,
                                                  const std::string& value, bool strict) {
  std::vector<ScoredKey> keys;
  std::vector<TokenInfo> source;
  if (!ConvertSource(tokens, languages, &source)) return keys;
  std::vector<TokenInfo> value_tokens;
  const bool tokenized = TokenizeValue(value, true, &value_tokens);
  const bool fits = strict ? value_tokens.size() == source.size()
                           : value_tokens.size() >= source.size();
  std::vector<std::vector<ScoredToken>> candidates;
  if (!tokenized || !fits || !Align(source, value_tokens, &candidates)) {
    if (!strict) return keys;
    candidates.clear();
    for (const TokenInfo& s : source) candidates.push_back({ScoredToken{s, 0.0f, true}});
  }
  CombinationGenerator combiner(dict_, variant_expander_);
  keys = combiner.Combine(candidates);

  for (ScoredKey& key : keys) {
    bool matches = key.tokens.size() >= source.size();
    for (size_t k = 1; matches && k <= source.size(); ++k) {
      matches = SameToken(key.tokens[key.tokens.size() - k], source[source.size() - k]);
    }
    if (!matches) {
      key.category = 2;
    } else if (strict) {
      key.category = 0;
    } else {
      key.category = source.empty() ? 2 : 1;
      for (size_t i = 0; i + source.size() < key.tokens.size(); ++i) {
        if (!key.is_source[i]) key.category = 2;
      }
    }
  }
  return keys;
}

std::vector<ScoredKey> KeyGenerator::GenerateKeysFromValue(const std::string& value) {
  std::vector<ScoredKey> keys;
  std::vector<TokenInfo> value_tokens;
  if (!TokenizeValue(value, true, &value_tokens) || value_tokens.empty()) return keys;
  std::vector<std::vector<ScoredToken>> candidates(value_tokens.size());
  for (size_t i = 0; i < value_tokens.size(); ++i) {
    if (!ExpandValueToken(value_tokens[i], &candidates[i])) return keys;
  }
  CombinationGenerator combiner(dict_, variant_expander_);
  keys = combiner.Combine(candidates);
  for (ScoredKey& key : keys) key.category = key.all_source ? 0 : 2;
  return keys;
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
