// Writes the token data files of the data bundle, each a self-describing
// data file (class-name head, then the image):
//
//   make_tokens korean-tokens OUT
//       KoreanTokenDictionary: every precomposed syllable and the lone
//       compatibility jamo, spelled in compatibility jamo; category 0,
//       language 9 (the bundle's `tokens` and `forward_tokens`).
//   make_tokens korean-sm OUT [--mode=0|1] [--doubles]
//       KoreanSMTokenDictionary: the compound vowel and final tables, with
//       --doubles also the double consonants from two strokes; mode 1 gives
//       a syllable-starting vowel the silent ㅇ (default 0).
//   make_tokens gesture-lexicon OUT
//       ForwardTokenDictionary: every precomposed syllable spelled in
//       compatibility jamo, in an encoded trie (lexicon use only), token
//       scores on, wildcard "*" for one empty text; category 0, language 9
//       (the bundle's `korean_gesture_lexicon`).
//   make_tokens reconversion-expansion OUT
//       DirectMappingTokenExpander (type 3, category 0, language 9,
//       pass-through): each compatibility jamo and precomposed syllable to
//       its token of korean-tokens (the bundle's `reconversion_expansion`).
//
// Exit status 0 on success, 1 when the file cannot be written, 2 for a bad
// command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "tools/tokens/token_writers.h"

namespace {

using namespace quorra::engine::hmm;  // NOLINT

int Usage() {
  std::fprintf(stderr,
               "usage: make_tokens korean-tokens OUT\n"
               "       make_tokens korean-sm OUT [--mode=0|1] [--doubles]\n"
               "       make_tokens gesture-lexicon OUT\n"
               "       make_tokens reconversion-expansion OUT\n");
  return 2;
}

std::string ReconversionExpansion() {
  const std::vector<TokenKey> keys = StandardKoreanTokenKeys();
  // The tokens of single characters by code point.
  std::vector<std::pair<uint32_t, uint32_t>> single;
  for (const TokenKey& key : keys) {
    if (CountUtf8Characters(key.key) == 1) {
      single.emplace_back(FirstCodepoint(key.key.data(), static_cast<int>(key.key.size())),
                          key.id);
    }
  }
  std::vector<ExpansionRun> runs;
  ExpansionRun jamo;
  jamo.first_source = 0x3131;
  for (uint32_t c = 0x3131; c <= 0x3163; ++c) {
    uint32_t id = 0;
    for (const auto& s : single) {
      if (s.first == c) id = s.second;
    }
    jamo.targets.push_back({{id, 0}});
  }
  runs.push_back(jamo);
  ExpansionRun syllables;
  syllables.first_source = 0xAC00;
  for (uint32_t s = 0; s < 11172; ++s) syllables.targets.push_back({{keys[s].id, 0}});
  runs.push_back(syllables);
  return WriteDirectMappingTokenExpander(3, 0, 9, true, runs);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string out = argv[2];
  std::string file;
  if (command == "korean-tokens" && argc == 3) {
    file = WithDataFileHead("KoreanTokenDictionary",
                            WriteTrieTokenDictionary(StandardKoreanTokenKeys(), 0, 9, 0));
  } else if (command == "korean-sm") {
    int mode = 0;
    bool doubles = false;
    for (int i = 3; i < argc; ++i) {
      if (std::strcmp(argv[i], "--doubles") == 0) {
        doubles = true;
      } else if (std::strcmp(argv[i], "--mode=0") == 0 || std::strcmp(argv[i], "--mode=1") == 0) {
        mode = argv[i][7] - '0';
      } else {
        return Usage();
      }
    }
    HangulCombinationTable tables[3];
    StandardHangulTables(doubles, tables);
    file = WithDataFileHead("KoreanSMTokenDictionary",
                            WriteKoreanSMTokenDictionary(tables, 0, 9, mode));
  } else if (command == "gesture-lexicon" && argc == 3) {
    file = WithDataFileHead("ForwardTokenDictionary", WriteKoreanGestureLexicon());
  } else if (command == "reconversion-expansion" && argc == 3) {
    file = WithDataFileHead("DirectMappingTokenExpander", ReconversionExpansion());
  } else {
    return Usage();
  }
  if (file.empty() || !WriteFileAtomically(out, file.data(), file.size())) {
    std::fprintf(stderr, "make_tokens: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
