// Loads the input as each kind of dictionary image (the first byte picks
// one), walks what loaded, and for the user dictionary also edits, saves and
// reloads it: nothing may crash, and a saved dictionary must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"
#include "quorra/engine/hmm/internal/storage/encoded_single_trie_static_dictionary.h"
#include "quorra/engine/hmm/internal/storage/mutable_dictionary.h"
#include "quorra/engine/hmm/internal/storage/single_trie_mutable_dictionary.h"
#include "quorra/engine/hmm/internal/storage/single_trie_static_dictionary.h"
#include "quorra/engine/hmm/internal/storage/static_dictionary.h"
#include "quorra/engine/hmm/internal/storage/user_dictionary.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace qe = quorra::engine;
namespace hmm = quorra::engine::hmm;

namespace {

// Loads the bytes after the first as one of several dictionary classes and reads, edits and saves
// what loaded. Walk reads entries through iterators and by id, and Save serializes a dictionary
// and aborts if the size differs from the announced one. For the mutable and user kinds the edits
// come between Walk and Save, and the saved image is then loaded into a second object of the same
// class, with an abort if that fails. The static kinds are saved without being reloaded.
qe::MemoryChunk ChunkOf(const uint8_t* data, size_t size) {
  qe::MemoryChunk chunk;
  if (size > 0 && chunk.Resize(static_cast<uint32_t>(size))) {
    std::memcpy(chunk.mutable_data(), data, size);
  }
  return chunk;
}

// Goes through the entries twice, first by key and then by value; a dictionary may return null for
// either iterator, and that side is skipped. The results of the reads are ignored, because only
// their completion matters here.
void Walk(hmm::DictionaryInterface* d) {
  for (int side = 0; side < 2; ++side) {
    hmm::DictionaryInterface::Iterator* it =
        side == 0 ? d->CreateKeyIterator(1) : d->CreateValueIterator(1);
    if (it == nullptr) continue;
    it->Extend("", 0);
    // The cap of 200 entries keeps a large or damaged image from holding up the run.
    for (int n = 0; !it->IsEnd() && n < 200; ++n, it->Next()) {
      std::string s;
      qe::MemoryChunk c;
      hmm::DictionaryEntryId id;
      uint16_t f;
      it->GetKey(&s);
      it->GetValue(&s);
      it->GetPayload(&c);
      it->GetValueData(&c);
      it->GetFingerprint(&f);
      // An id from the iterator is put through the dictionary's own lookups, so the same entry is
      // read by both routes.
      if (it->GetEntryId(&id)) {
        d->GetKey(id, &s);
        d->GetValue(id, &s);
        d->GetPayload(id, &c);
        d->GetValueData(id, &c);
        d->GetFingerprint(id, &f);
      }
    }
    it->Release();
  }
  // Ids that no iterator made.
  for (uint64_t id : {0ull, 1ull, 0x800000000001ull, 0x81ff00000002ull, 0xffffffffffffffffull}) {
    std::string s;
    qe::MemoryChunk c;
    d->GetValue(id, &s);
    d->GetKey(id, &s);
    d->GetPayload(id, &c);
  }
}

// Also checks that GetSerializedSize() agrees with the number of bytes written. The result is a
// copy, so it stays valid after the chunk is gone.
std::string Save(hmm::DictionaryInterface* d) {
  qe::MemoryChunk out;
  qe::MemoryChunkStoragePersister persister(&out);
  if (!d->Save(&persister) || out.size() != d->GetSerializedSize()) abort();
  return std::string(out.data() == nullptr ? "" : out.data(), out.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The remainder uses only the low three bits, which leaves the bits 8, 16 and 32 of the same
  // byte free as flags further down. For example, 14 gives kind 6 with bit 8 set, and so load
  // version 2, while 6 gives the same kind with version 3.
  const int kind = data[0] % 8;
  // Empty when the input is one byte long. It is declared before the dictionaries and so outlives
  // them.
  const qe::MemoryChunk chunk = ChunkOf(data + 1, size - 1);
  if (kind == 0) {
    hmm::StaticDictionary d;
    if (d.LoadFromMemoryChunk(chunk, "").ok()) {
      Walk(&d);
      Save(&d);
    }
  } else if (kind == 4) {
    hmm::SingleTrieStaticDictionary d;
    if (d.LoadFromMemoryChunk(chunk, "").ok()) {
      Walk(&d);
      Save(&d);
      // A few levels of the lexicon, with ids of its own making.
      std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(d.CreateTraversableLexicon());
      // Goes breadth first, one level a round. With at most 64 nodes kept for a next level and six
      // rounds, no more than 1 + 5 * 64 = 321 nodes are expanded, however wide the trie is.
      std::vector<keyboard::decoder::LexiconNode> level{lexicon->GetRoot()}, next;
      for (int depth = 0; depth < 6 && !level.empty(); ++depth) {
        next.clear();
        for (const auto& node : level) {
          float value;
          lexicon->GetTerminalValue(node, &value);
          lexicon->GetNodeString(node);
          std::vector<keyboard::decoder::LexiconNode> children;
          lexicon->GetChildren(node, &children);
          for (size_t i = 0; i < children.size() && next.size() < 64; ++i) next.push_back(children[i]);
        }
        // Leaves the old level in next, which is why next is cleared at the start of a round.
        level.swap(next);
      }
    }
  } else if (kind == 5) {
    hmm::EncodedSingleTrieStaticDictionary d;
    if (d.LoadFromMemoryChunk(chunk, "").ok()) {
      Walk(&d);
      Save(&d);
    }
  } else if (kind == 6) {
    hmm::SingleTrieMutableDictionary d;
    if (d.LoadWithOptions(chunk, hmm::LoadVersion{data[0] & 8 ? 2u : 3u}) > 0) {
      Walk(&d);
      hmm::DictionaryInterface::Editor* e = d.CreateEditor();
      if (e != nullptr) {
        // The payload has to be as long as the dictionary says its payloads are; where that is 0,
        // a null pointer is passed instead of an empty chunk.
        std::string payload(d.GetPayloadSize(), 'p');
        qe::MemoryChunk p = ChunkOf(reinterpret_cast<const uint8_t*>(payload.data()),
                                    payload.size());
        hmm::DictionaryInterface::Editor::Value v{"ab", 2, payload.empty() ? nullptr : &p,
                                                  nullptr};
        e->Insert("a", 1, v);
        e->Insert("ab", 2, v);
        // Removes a key that is a prefix of the one that stays, "a" under "ab".
        e->Remove("a", 1, v);
        e->Release();
      }
      hmm::SingleTrieMutableDictionary again;
      const std::string image = Save(&d);
      // The saved image is read as version 3 even if the input was loaded as version 2, and the
      // load has to consume all of it.
      if (again.LoadWithOptions(ChunkOf(reinterpret_cast<const uint8_t*>(image.data()),
                                        image.size()),
                                hmm::LoadVersion{3}) != image.size()) {
        abort();
      }
    }
  } else if (kind == 7) {
    hmm::SingleTrieUserDictionary d;
    // Unlike the other kinds, a user dictionary must load whatever the bytes are, so a failure
    // here ends the run. Falling back is accepted for the input but not for the image saved below.
    if (!d.LoadFromMemoryChunk(chunk, "").ok()) abort();
    Walk(&d);
    // Starts at the kind byte, so the key has at least one byte even for the shortest input.
    const std::string key(reinterpret_cast<const char*>(data), size > 2 ? 2 : size);
    d.AddCount(key, key, 2, false, false, data[size - 1] % 3);
    d.AddCount(key, "w", 1, true, false, 0);
    // Names the entry that the call above has just added.
    d.RemoveEntry(key, "w", data[0] & 16);
    const std::string image = Save(&d);
    hmm::SingleTrieUserDictionary again;
    if (!again.LoadFromMemoryChunk(ChunkOf(reinterpret_cast<const uint8_t*>(image.data()),
                                           image.size()),
                                   "")
             .ok() ||
        again.LoadFellBack() || again.GetEntryCount() != d.GetEntryCount()) {
      abort();
    }
  } else if (kind == 1 || kind == 2) {
    hmm::MutableDictionary d;
    // Kind 1 loads as version 2 and kind 2 as version 3, but both are reloaded as version 3 after
    // the save.
    if (d.LoadWithOptions(chunk, hmm::LoadVersion{kind == 1 ? 2u : 3u}) > 0) {
      Walk(&d);
      // Edits of a loaded image, then a save that must read back.
      hmm::DictionaryInterface::Editor* e = d.CreateEditor();
      if (e != nullptr) {
        std::string payload(d.GetPayloadSize(), 'p');
        qe::MemoryChunk p = ChunkOf(reinterpret_cast<const uint8_t*>(payload.data()),
                                    payload.size());
        hmm::DictionaryInterface::Editor::Value v{"ab", 2, payload.empty() ? nullptr : &p,
                                                  nullptr};
        e->Insert("a", 1, v);
        e->Remove("a", 1, v);
        e->Release();
      }
      hmm::MutableDictionary again;
      const std::string image = Save(&d);
      if (again.LoadWithOptions(ChunkOf(reinterpret_cast<const uint8_t*>(image.data()),
                                        image.size()),
                                hmm::LoadVersion{3}) != image.size()) {
        abort();
      }
    }
  } else {
    // Only kind 3 gets here, as the branches above take the other seven values.
    hmm::DoubleTrieUserDictionary d;
    if (!d.LoadFromMemoryChunk(chunk, "").ok()) abort();
    Walk(&d);
    // Edits named by the input's last bytes.
    const std::string key(reinterpret_cast<const char*>(data), size > 3 ? 3 : size);
    d.AddCount(key, "v", 1 + data[size - 1] % 5, data[0] & 16, data[0] & 32, data[size - 1] % 3);
    d.DecreaseCount(key, "v", 1, false, 0);
    // The input's bytes serve as the value here, under a fixed key, where the calls above use them
    // as the key. The next call removes the same pair.
    d.InsertOrUpdate("k", key, data[size - 1], false, true, false, data[0] % 3);
    d.Remove("k", key);
    // The argument runs from 1 to 4 and is never 0.
    d.Compact(1 + data[size - 1] % 4);
    const std::string image = Save(&d);
    hmm::DoubleTrieUserDictionary again;
    if (!again.LoadFromMemoryChunk(ChunkOf(reinterpret_cast<const uint8_t*>(image.data()),
                                           image.size()),
                                   "")
             .ok() ||
        again.LoadFellBack() || again.GetEntryCount() != d.GetEntryCount()) {
      abort();
    }
  }
  return 0;
}
