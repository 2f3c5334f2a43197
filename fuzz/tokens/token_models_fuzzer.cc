// Loads the input as a token dictionary or expander image (the first byte
// picks the class), then drives the loaded model's cursors and Tokenize with
// pieces of the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/direct_mapping_token_expander.h"
#include "quorra/engine/hmm/internal/storage/direct_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/forward_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/in_memory_token_expander.h"
#include "quorra/engine/hmm/internal/storage/korean_sm_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/korean_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/simple_mapping_token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/token_dictionary.h"
#include "quorra/engine/hmm/internal/storage/trie_token_expander.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace {

using namespace quorra::engine;       // NOLINT
using namespace quorra::engine::hmm;  // NOLINT

// Calls each part of the interface in turn and compares no results; only a crash or a memory error
// counts as a failure. A null iterator or lexicon skips its part.
void DriveDictionary(TokenDictionaryInterface* dict, const std::string& input) {
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  dict->Save(&persister);
  dict->GetSerializedSize();
  // Texts: the input cut into pieces of 1 to 4 bytes.
  std::vector<std::string> pieces;
  // The low two bits of a piece's first byte give its length: 'a' (0x61) starts a piece of 2
  // bytes. substr shortens the last one at the end of the input, and no piece is empty, so
  // pieces[i][0] below is valid.
  for (size_t i = 0; i < input.size() && pieces.size() < 24;) {
    const size_t n = 1 + (static_cast<unsigned char>(input[i]) & 3);
    pieces.push_back(input.substr(i, n));
    i += n;
  }
  if (TokenDictionaryIterator* it = dict->CreateIterator()) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      // Even pieces extend the source side, odd ones the target side. Seek follows even when the
      // extension fails, so that state is exercised too.
      const bool ok = (i & 1) ? it->ExtendTarget(-1, 26, pieces[i]) : it->ExtendSource(-1, 26, pieces[i]);
      it->Seek();
      for (int k = 0; k < 4 && !it->IsEnd(); ++k) {
        TokenInfo token;
        if (it->GetToken(&token)) {
          std::string text;
          dict->GetTokenString(token, &text);
          dict->FillTokenString(&token);
        }
        it->GetScore();
        it->Next();
      }
      // Undoes pieces 2, 5, 8 and so on, and only after a successful extension, so each Pop has
      // one to take back.
      if (ok && (i % 3) == 2) it->Pop();
    }
    it->Reset();
    // Iterators are given back through Release, not deleted; the lexicon further down is deleted.
    it->Release();
  }
  if (TokenDictionaryBFSIterator* it = dict->CreateBFSIterator()) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      TokenBFSInputEdge edge;
      // Piece i becomes the edge from vertex i to i + 1, so the edges form one chain, and Start
      // asks for results at its new end.
      edge.start = static_cast<uint32_t>(i);
      edge.end = static_cast<uint32_t>(i + 1);
      // Points into `pieces`, which does not change until the iterator is released.
      edge.text = pieces[i].data();
      edge.text_length = static_cast<int32_t>(pieces[i].size());
      edge.weight = 1;
      edge.type = (pieces[i][0] & 4) ? 2 : 0;
      it->Extend(edge);
      it->Start(static_cast<int>(i + 1));
      for (int k = 0; k < 8 && !it->IsDone(); ++k) {
        TokenInfo token;
        uint64_t node = 0;
        if (it->GetNodeId(&node)) {
          std::vector<std::pair<int32_t, int32_t>> path;
          int32_t range[2];
          float sum = 0.0f;
          it->GetInputPath(node, &path);
          it->GetInputRange(node, range);
          it->GetInputScore(node, &sum);
          // One flipped bit makes an id the iterator may never have issued, which it has to
          // survive. An input of 70 bytes flips bit 6. The 64-bit one is needed because the shift
          // can reach 63.
          it->GetInputRange(node ^ (uint64_t{1} << (input.size() % 64)), range);
        }
        if (it->GetToken(&token)) {
          std::string text;
          dict->GetTokenString(token, &text);
        }
        it->Next();
      }
      // Cuts back to half way: after piece 9 to vertex 4, although the next edge still starts at
      // 10.
      if ((pieces[i][0] & 0x30) == 0x30) it->Truncate(static_cast<int>(i / 2));
    }
    it->Release();
  }
  if (keyboard::decoder::LexiconInterface* lexicon = dict->CreateTraversableLexicon()) {
    std::vector<keyboard::decoder::LexiconNode> frontier = {lexicon->GetRoot()};
    // Depth first, since nodes are taken from the back. The limits of 64 steps and 4 children per
    // node end the walk whatever links a damaged image holds.
    for (int steps = 0; steps < 64 && !frontier.empty(); ++steps) {
      const keyboard::decoder::LexiconNode node = frontier.back();
      frontier.pop_back();
      float value;
      lexicon->GetTerminalValue(node, &value);
      lexicon->GetPrefixLogProb(node, &value);
      lexicon->GetNodeString(node);
      std::vector<keyboard::decoder::LexiconNode> children;
      lexicon->GetChildren(node, &children);
      for (size_t i = 0; i < children.size() && i < 4; ++i) frontier.push_back(children[i]);
    }
    delete lexicon;
  }
  // The remainder never exceeds the size, so the start lies within the text or at its end: 10
  // bytes start at 3, while 3 bytes start at the end.
  size_t position = input.size() % 7;
  std::vector<std::string> texts;
  std::vector<int> languages;
  dict->Tokenize(dict->GetCategory(), input, &position, &texts, &languages);
}

void DriveExpander(TokenExpanderInterface* expander, const std::string& input) {
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  expander->Save(&persister);
  expander->GetSerializedSize();
  TokenExpanderInterface::Iterator* it = expander->CreateIterator();
  if (it == nullptr) return;
  // Each group of four bytes is one source id, at most 16 of them; leftover bytes are ignored. One
  // iterator is reset for every source.
  for (size_t i = 0; i + 4 <= input.size() && i < 64; i += 4) {
    TokenInfo source;
    // Copied because the bytes in the string need not be aligned for a 32-bit read.
    std::memcpy(&source.id, input.data() + i, 4);
    source.language = static_cast<int16_t>(input[i] & 31);
    it->Reset(source);
    for (int k = 0; k < 16 && !it->IsDone(); ++k) {
      TokenInfo target;
      float score;
      it->Get(&target, &score);
      it->Next();
    }
  }
  it->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Declared before the models, so it is destroyed after them and its bytes outlast any model that
  // refers to them.
  MemoryChunk chunk;
  chunk.Resize(static_cast<uint32_t>(input.size()));
  // An empty input may have no buffer to copy into.
  if (!input.empty()) std::memcpy(chunk.mutable_data(), input.data(), input.size());
  std::unique_ptr<TokenDictionaryInterface> dict;
  std::unique_ptr<TokenExpanderInterface> expander;
  // Exactly one of the two pointers is set, and the test below relies on that: 5 to 7 pick an
  // expander, the rest a dictionary.
  switch (data[0] % 9) {
    case 0: dict.reset(new KoreanSMTokenDictionary()); break;
    case 1: dict.reset(new KoreanTokenDictionary()); break;
    case 2: dict.reset(new TokenDictionary()); break;
    case 3: dict.reset(new DirectTokenDictionary()); break;
    case 4: dict.reset(new SimpleMappingTokenDictionary()); break;
    case 5: expander.reset(new DirectMappingTokenExpander()); break;
    case 6: expander.reset(new InMemoryTokenExpander()); break;
    case 7: expander.reset(new TrieTokenExpander()); break;
    default: dict.reset(new ForwardTokenDictionary()); break;
  }
  if (dict != nullptr) {
    // The result is not looked at: a model whose load failed is driven all the same and must
    // withstand every call.
    dict->LoadFromMemoryChunk(chunk, "");
    DriveDictionary(dict.get(), input);
  } else {
    expander->LoadFromMemoryChunk(chunk, "");
    DriveExpander(expander.get(), input);
  }
  return 0;
}
