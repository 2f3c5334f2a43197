// Writers of token dictionary and expander images, for tests and for the
// data bundle (see tools/tokens/make_tokens.cc for the command). Each
// returns the payload that the class's LoadFromMemoryChunk reads; wrap it in
// WithDataFileHead for a self-describing data file. An empty string means
// the input could not be written.
#ifndef TOOLS_TOKENS_TOKEN_WRITERS_H_
#define TOOLS_TOKENS_TOKEN_WRITERS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/storage/hangul_composer.h"

namespace quorra {
namespace engine {
namespace hmm {

// The length-prefixed class name padded to 8, then the payload.
std::string WithDataFileHead(const std::string& class_name, const std::string& payload);

// KoreanSMTokenDictionary: three combination tables (leading, vowel,
// trailing) and the composer mode.
std::string WriteKoreanSMTokenDictionary(const HangulCombinationTable tables[3], int category,
                                         int language, int mode);

// The shipped Korean combination tables: `doubles` adds the double
// consonants (leading and trailing ㄲ ㄸ ㅃ ㅆ ㅉ from two strokes).
void StandardHangulTables(bool doubles, HangulCombinationTable tables[3]);

// A key and its token word, for the trie-based token dictionaries.
struct TokenKey {
  std::string key;
  uint32_t id = 0;
};

// KoreanTokenDictionary or TokenDictionary ("TrieTokenDictionary"): a
// marisa trie of the keys (value: the token word), the ascending token
// values with their node ids, category, language and the last u32 (flags of
// the Korean dictionary, case-sensitive of the trie dictionary).
std::string WriteTrieTokenDictionary(const std::vector<TokenKey>& keys, int category,
                                     int language, uint32_t last_field);

// The shipped Korean token keys: every precomposed syllable spelled in
// compatibility jamo plus the lone jamo, with their token words.
std::vector<TokenKey> StandardKoreanTokenKeys();

// DirectTokenDictionary: header and (start, length) ranges of valid code
// points.
std::string WriteDirectTokenDictionary(int category, int language, bool case_sensitive,
                                       bool reversed,
                                       const std::vector<std::pair<uint32_t, uint32_t>>& ranges);

// SimpleMappingTokenDictionary: header and (source code point, token word).
std::string WriteSimpleMappingTokenDictionary(
    int category, int language, bool case_sensitive, bool reversed,
    const std::vector<std::pair<uint32_t, uint32_t>>& mapping);

// DirectMappingTokenExpander: metadata fields and the runs of
// source value -> list of (target word, score index).
struct ExpansionRun {
  uint32_t first_source = 0;
  // One entry per consecutive source value; each a list of expansions.
  std::vector<std::vector<std::pair<uint32_t, uint8_t>>> targets;
};
std::string WriteDirectMappingTokenExpander(int type, int category, int language,
                                            bool pass_through,
                                            const std::vector<ExpansionRun>& runs);

// ForwardTokenDictionary: tokens by key (several may share a key); token i
// in key order gets the word (i + 1) | flags and code i + 1. With
// metadata.flag_9 the keys are written through a UnicodeBlockEncoding of the
// metadata's language without separators; a custom encoding (encode type 2)
// is a UnicodeBlockEncoding with separators. `prefix_scores` holds one
// score index per trie node (may be empty).
struct ForwardToken {
  std::string key;
  uint32_t flags = 0x800000;
  uint8_t score = 0;
  uint32_t meta = 0;
};
std::string WriteForwardTokenDictionary(const std::vector<ForwardToken>& tokens,
                                        const std::string& metadata,
                                        const std::string& prefix_scores);

// The shipped gesture lexicon's layout on own data: every precomposed
// syllable, spelled in compatibility jamo, encoded trie, category 0, language
// 9, wildcard "*" for one empty text, token scores on.
std::string WriteKoreanGestureLexicon();

// TrieTokenExpander: source word -> list of (target word, score index),
// over a MultiValueTrie with a marisa inner trie.
std::string WriteTrieTokenExpander(
    int type, int category, int language,
    const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint8_t>>>>& sources);

// InMemoryTokenExpander: source word -> list of (target word, score).
std::string WriteInMemoryTokenExpander(
    int type, int category, int language, bool pass_through,
    const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, float>>>>& sources);

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // TOOLS_TOKENS_TOKEN_WRITERS_H_
