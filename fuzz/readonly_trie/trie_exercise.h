// What the read-only trie fuzzers do with a trie that loaded: lookups,
// depth-first and best-first iterations and node walks, each bounded, over
// texts taken from the trie itself and from the input.
#ifndef FUZZ_READONLY_TRIE_TRIE_EXERCISE_H_
#define FUZZ_READONLY_TRIE_TRIE_EXERCISE_H_

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/trie_interface.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace readonly_trie_fuzz {

using quorra::engine::MemoryChunk;
using quorra::engine::hmm::BFSInputEdge;
using quorra::engine::hmm::TrieInterface;

// Copies the bytes into memory of their own (aligned to 8, exactly sized,
// so that a read past the end is caught).
inline MemoryChunk ChunkOf(const uint8_t* data, size_t size) {
  // An empty input, or a Resize that fails, gives back the chunk as it was constructed. The size
  // check also keeps memcpy from being called for zero bytes.
  MemoryChunk chunk;
  if (size > 0 && chunk.Resize(static_cast<uint32_t>(size))) {
    std::memcpy(chunk.mutable_data(), data, size);
  }
  return chunk;
}

// Reads at most 64 entries from where the iterator stands and leaves it there. The cap on keys
// holds over all calls that share the vector, so a trie with endless entries can fill neither time
// nor memory.
inline void Drain(TrieInterface* trie, TrieInterface::Iterator* it,
                  std::vector<std::string>* keys) {
  for (int n = 0; !it->IsEnd() && n < 64; it->Next(), ++n) {
    std::string key;
    MemoryChunk value;
    int node = -1, index = -1;
    it->GetKey(&key);
    it->GetValue(&value);
    it->GetValueIndex(&index);
    // Only an iterator that reports a node gives an id to look up. The value is then asked for at
    // index 0 with a chunk to fill and at index 1 with a null output.
    if (it->GetNodeId(&node)) {
      trie->GetValue(node, 0, &value);
      trie->GetValue(node, 1, nullptr);
    }
    if (keys->size() < 64) keys->push_back(key);
  }
}

// Most results are dropped, since the point is that the calls themselves stay within the image.
// The keys that the iterators yield are gathered first and then looked up, so Find and GetKey run
// on keys the trie really produced and not just on the probe.
inline void ExerciseTrie(TrieInterface* trie, const std::string& probe) {
  trie->GetKeyCount();
  trie->GetSerializedSize();
  {
    MemoryChunk out;
    quorra::engine::MemoryChunkStoragePersister persister(&out);
    trie->Write(&persister);
  }
  std::vector<std::string> keys;
  // A type for which the trie makes no iterator is skipped.
  for (int type = 0; type < 3; ++type) {
    TrieInterface::IteratorOptions options;
    options.type = type;
    options.wildcard = "?";
    // substr(0, 2) is valid for an empty probe too and then adds an empty alternative. The last
    // text of the loop below is the wildcard itself.
    options.wildcard_alternatives = {"a", "e", probe.substr(0, 2)};
    std::unique_ptr<TrieInterface::Iterator> it(trie->CreateIterator(options));
    if (it == nullptr) continue;
    // There is no Reset between the texts, so each Extend starts from the state that the previous
    // text and its Drain left behind.
    for (const std::string& text : {std::string(), std::string("a"), probe, std::string("?")}) {
      if (it->Extend(text.data(), static_cast<int>(text.size()))) Drain(trie, it.get(), &keys);
    }
    it->Pop();
    it->Reset();
  }
  // Added after the iterations, so at least one key is looked up even when they yielded none.
  keys.push_back(probe);
  for (const std::string& key : keys) {
    int node = -1;
    std::string back;
    if (trie->Find(key.data(), static_cast<int>(key.size()), &node)) trie->GetKey(node, &back);
    trie->IsValidKey(key.data(), static_cast<int>(key.size()));
  }
  for (int id : {-1, 0, 1, 1 << 20}) {
    std::string back;
    trie->GetKey(id, &back);
    trie->GetValue(id, 0, nullptr);
  }
  // Node walks (only tries that keep nodes answer).
  int root = -1;
  if (trie->GetRootNodeId(&root)) {
    std::vector<int> stack = {root};
    // Child ids come from the image and may lead back to a node already visited. No visited set is
    // kept; the limit of 256 steps is what ends such a cycle.
    for (int steps = 0; !stack.empty() && steps < 256; ++steps) {
      const int node = stack.back();
      stack.pop_back();
      std::string text;
      int key_id = -1;
      trie->GetNodeText(node, &text);
      trie->GetNodeLabel(node, &text);
      trie->GetNodeKeyId(node, &key_id);
      std::vector<std::string> labels;
      std::vector<uint32_t> nodes;
      trie->GetChildren(node, &labels, &nodes);
      for (uint32_t child : nodes) stack.push_back(static_cast<int>(child));
    }
    std::string text;
    trie->GetNodeText(1 << 30, &text);
  }
  // Best-first iteration over a small lattice of the probe's bytes.
  for (int type = 0; type < 2; ++type) {
    TrieInterface::BFSIteratorOptions options;
    options.type = type;
    options.pass_empty_edges = true;
    std::unique_ptr<TrieInterface::BFSIterator> it(trie->CreateBFSIterator(options));
    if (it == nullptr) continue;
    const std::string text = probe.substr(0, 8);
    for (size_t i = 0; i < text.size(); ++i) {
      // For the text "abc" this adds the edges a (0 to 1), ab (0 to 2), b (1 to 2), bc (1 to 3)
      // and c (2 to 3); length 2 at position 2 would run past the end and is skipped.
      for (size_t length : {1, 2}) {
        if (i + length > text.size()) continue;
        BFSInputEdge edge;
        edge.start = static_cast<uint32_t>(i);
        edge.end = static_cast<uint32_t>(i + length);
        // Points into text without a terminator, so text has to stay alive and unchanged during
        // the seeks below.
        edge.text = text.data() + i;
        edge.text_length = static_cast<int32_t>(length);
        it->AddEdge(edge);
      }
    }
    // Includes text.size() itself, because the last edges end at that vertex.
    for (uint32_t v = 0; v <= text.size(); ++v) {
      for (int n = 0; it->Seek(v) && !it->IsDone() && n < 16; it->Next(), ++n) {
        std::string key;
        MemoryChunk value;
        uint32_t id = 0;
        std::vector<std::pair<uint32_t, int32_t>> path;
        it->GetKey(&key);
        it->GetValue(&value);
        it->IsExactMatch();
        if (it->GetResultId(&id)) it->GetPath(id, &path);
        // Leaving here skips the Next() in the loop header, which would otherwise run on an
        // iterator that is already done.
        if (it->IsDone()) break;
      }
    }
  }
}

}  // namespace readonly_trie_fuzz

#endif  // FUZZ_READONLY_TRIE_TRIE_EXERCISE_H_
