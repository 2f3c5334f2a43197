// Two modes, told by the first byte:
//  - even: the rest is a "DA-TRIE" image (its checksum re-stamped so that
//    the structural checks are reached); whatever loads is walked with
//    lookups, both iterators and best-first iterators, then edited, written
//    and loaded again. Nothing may read or write outside the units.
//  - odd: the rest is an edit script run on a new trie over a small
//    alphabet; every state the editor reaches must load again.
//
// Build with clang (the CMake target exists only then) and run, e.g.:
//   ./da_trie_fuzzer -max_len=8192 -timeout=5 corpus/
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/trie/fuzz_util.h"
#include "quorra/engine/hmm/internal/storage/da_trie.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace {

using quorra::engine::MemoryChunk;
using quorra::engine::MemoryChunkStoragePersister;
using quorra::engine::hmm::BFSInputEdge;
using quorra::engine::hmm::DATrie;
using quorra::engine::hmm::TrieInterface;

MemoryChunk Value(int32_t v) {
  MemoryChunk chunk;
  chunk.Resize(4);
  std::memcpy(chunk.mutable_data(), &v, 4);
  return chunk;
}

std::string ImageOf(DATrie* trie) {
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  if (!trie->Write(&persister)) return std::string();
  return std::string(image.data(), image.size());
}

// Walks the loaded trie; returns up to 16 of its keys.
std::vector<std::string> Explore(DATrie* trie) {
  std::vector<std::string> keys;
  trie->GetKeyCount();
  std::unique_ptr<TrieInterface::Iterator> prefix(trie->CreateIterator(1));
  if (prefix->Extend("", 0)) {
    for (int n = 0; !prefix->IsEnd() && n < 200; ++n, prefix->Next()) {
      std::string key;
      MemoryChunk value;
      int node = 0;
      if (prefix->GetKey(&key) && keys.size() < 16) keys.push_back(key);
      prefix->GetValue(&value);
      if (prefix->GetNodeId(&node)) {
        trie->GetKey(node, &key);
        trie->GetValue(node, 0, &value);
      }
    }
  }
  for (const std::string& key : keys) {
    int node = 0;
    trie->Find(key.data(), static_cast<int>(key.size()), &node);
    std::unique_ptr<TrieInterface::Iterator> exact(trie->CreateIterator(0));
    for (char c : key) exact->Extend(&c, 1);
    std::string found;
    exact->GetKey(&found);
  }
  // Node ids from anywhere in the array.
  for (int node : {-1, 0, 1, 2, 3, 255, 256, static_cast<int>(trie->unit_count()) - 1,
                   static_cast<int>(trie->unit_count())}) {
    std::string key;
    trie->GetKey(node, &key);
    trie->GetValue(node, 0, nullptr);
  }
  // A lattice spelling the first keys, one byte per edge, with empty and
  // repeated edges allowed.
  for (int type : {0, 1}) {
    TrieInterface::BFSIteratorOptions options;
    options.type = type;
    options.pass_empty_edges = true;
    options.pass_repeated_edges = true;
    std::unique_ptr<TrieInterface::BFSIterator> bfs(trie->CreateBFSIterator(options));
    uint32_t vertex = 0;
    for (const std::string& key : keys) {
      for (size_t i = 0; i < key.size() && vertex < 16; ++i, ++vertex) {
        BFSInputEdge edge;
        edge.start = vertex;
        edge.end = vertex + 1;
        edge.text = &key[i];
        edge.text_length = 1;
        bfs->AddEdge(edge);
        if (vertex % 3 == 0) {
          edge.text_length = 0;
          bfs->AddEdge(edge);
        }
        int results = 0;
        for (bfs->Seek(vertex + 1); !bfs->IsDone() && results < 50; bfs->Next(), ++results) {
          std::string found;
          uint32_t id = 0;
          std::vector<std::pair<uint32_t, int32_t>> path;
          bfs->GetKey(&found);
          bfs->GetResultId(&id);
          bfs->GetPath(id, &path);
          bfs->IsExactMatch();
        }
      }
    }
  }
  return keys;
}

void FuzzImage(const uint8_t* data, size_t size) {
  std::string image(reinterpret_cast<const char*>(data), size);
  uint32_t n = 0;
  if (image.size() >= 32) std::memcpy(&n, &image[28], 4);
  trie_fuzz::Restamp(&image, 536 + 8ull * n);
  DATrie trie;
  if (trie.Load(trie_fuzz::ChunkOf(reinterpret_cast<const uint8_t*>(image.data()),
                                   image.size())) == 0) {
    return;
  }
  std::vector<std::string> keys = Explore(&trie);
  // Edits over whatever loaded: removals, re-insertions and new keys.
  std::unique_ptr<TrieInterface::Editor> editor(trie.CreateEditor());
  for (const std::string& key : keys) {
    editor->Remove(key.data(), static_cast<int>(key.size()));
    const std::string longer = key + key;
    editor->Insert(longer.data(), static_cast<int>(longer.size()), Value(1), nullptr, nullptr);
    editor->Insert(key.data(), static_cast<int>(key.size()), Value(2), nullptr, nullptr);
  }
  for (const char* key : {"a", "ab", "zz", "\xff", "\x01\x02"}) {
    editor->Insert(key, static_cast<int>(std::strlen(key)), Value(3), nullptr, nullptr);
  }
  Explore(&trie);
  const std::string written = ImageOf(&trie);
  DATrie again;
  again.Load(trie_fuzz::ChunkOf(reinterpret_cast<const uint8_t*>(written.data()),
                                written.size()));
}

void FuzzEdits(const uint8_t* data, size_t size) {
  DATrie trie;
  trie.Init({'a', 'b', 'c', 'd', 'x', '\x80', '\xff'}, 0);
  std::unique_ptr<TrieInterface::Editor> editor(trie.CreateEditor());
  const char letters[] = {'a', 'b', 'c', 'd', 'x', '\x80', '\xff', 'q'};
  size_t i = 0;
  while (i < size) {
    const uint8_t op = data[i++];
    const size_t length = 1 + (op >> 5);
    std::string key;
    for (size_t k = 0; k < length && i < size; ++k) key.push_back(letters[data[i++] & 7]);
    if (key.empty()) break;
    if (op & 1) {
      editor->Remove(key.data(), static_cast<int>(key.size()));
    } else {
      editor->Insert(key.data(), static_cast<int>(key.size()), Value(op), nullptr, nullptr);
    }
  }
  const std::string image = ImageOf(&trie);
  DATrie loaded;
  if (loaded.Load(trie_fuzz::ChunkOf(reinterpret_cast<const uint8_t*>(image.data()),
                                     image.size())) != image.size()) {
    __builtin_trap();  // the loader must accept what the editor made
  }
  if (loaded.GetKeyCount() != trie.GetKeyCount()) __builtin_trap();
  Explore(&loaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    FuzzEdits(data + 1, size - 1);
  } else {
    FuzzImage(data + 1, size - 1);
  }
  return 0;
}
