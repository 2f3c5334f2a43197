// A configured set of word dictionaries seen as one: walks along a token
// path (depth-first) or over an input lattice (best-first), merging the
// entries that spell the same word into one WordInfo with one score.
//
// Entry ids name one dictionary entry across the model: bits 0-7 the
// dictionary index, bits 8-63 the dictionary's own entry id. Match ids name
// one result of a dictionary's best-first walk: bits 0-7 the dictionary
// index, bits 8-39 that walk's result id.
//
// Iterators are made on the heap, freed with Release(), and keep references
// on the dictionaries they walk.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_GENERATION_MODEL_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_GENERATION_MODEL_INTERFACE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/public/dictionary_interface.h"

namespace quorra {
namespace engine {
namespace hmm {

// A score that was never set.
constexpr float kUnsetWordScore = -100.0f;

// One merged word; callers receive copies.
struct WordInfo {
  uint64_t entry_id = ~static_cast<uint64_t>(0);  // all ones: unset
  // Best-first walk: the match id that `exact` and `exact_score` describe.
  uint64_t second_entry_id = 0;
  int32_t word_id = 0;
  int32_t second_id = 0;
  float base_score = 0.0f;
  float type1_score = kUnsetWordScore;
  float type2_relative_score = kUnsetWordScore;
  float type2_score = kUnsetWordScore;
  float type3_relative_score = kUnsetWordScore;
  float type3_score = kUnsetWordScore;
  float dictionary_score = kUnsetWordScore;
  float exact_score = 0.0f;
  uint32_t flags = 0;  // ORed over the merged entries
  int32_t type2_dictionary = -1;
  bool single_source = true;
  // The input spells the whole key rather than its beginning.
  bool exact = true;
  // The word may begin only at vertex 0 or after a word separator.
  bool starts_at_boundary = true;
};

// A pruner that keeps state per vertex: the best-first iterator truncates
// the ones it owns together with its walk.
class BFSTruncatablePrunerInterface : public BFSPrunerInterface {
 public:
  virtual void Truncate(int vertex) = 0;
};

// Makes a pruner for each dictionary of a best-first walk; null keeps the
// one installed before.
class BFSPrunerFactoryInterface {
 public:
  virtual ~BFSPrunerFactoryInterface() = default;
  virtual BFSPrunerInterface* CreatePruner() = 0;
};

class GenerationModelInterface {
 public:
  class TokenIterator {
   public:
    // Extends the dictionaries of `category` (-1: all) by the bytes; false,
    // nothing changed, when none can be extended.
    virtual bool Extend(int category, const char* bytes, int length) = 0;
    virtual bool Pop() = 0;
    virtual bool GetTokens(std::vector<int>* tokens) = 0;
    virtual bool GetValue(std::string* value) = 0;
    virtual bool GetWordInfo(WordInfo* info) = 0;
    virtual bool IsEnd() = 0;
    virtual void Next() = 0;
    virtual void Reset() = 0;
    void Release() { delete this; }
    virtual ~TokenIterator() = default;
  };

  class WordIterator {
   public:
    virtual bool Extend(const char* bytes, int length) = 0;
    virtual bool Pop() = 0;
    virtual bool GetValue(std::string* value) = 0;
    virtual bool GetWordInfo(WordInfo* info) = 0;
    virtual bool IsEnd() = 0;
    virtual void Next() = 0;
    virtual void Reset() = 0;
    void Release() { delete this; }
    virtual ~WordIterator() = default;
  };

  class BFSIterator {
   public:
    virtual void AddEdge(int category, const BFSInputEdge& edge) = 0;
    virtual void Seek(int vertex) = 0;
    virtual void Truncate(int vertex) = 0;
    virtual bool GetPath(uint64_t match_id, std::vector<std::pair<uint32_t, int32_t>>* path) = 0;
    virtual bool GetScore(uint64_t match_id, float* score) = 0;
    virtual bool GetValue(std::string* value) = 0;
    virtual bool GetWordInfo(WordInfo* info) = 0;
    virtual bool IsEnd() = 0;
    virtual void Next() = 0;
    // The value of model entry `entry` when the walk has it at hand (read
    // since the last edit of its dictionaries), sparing a dictionary read;
    // false otherwise, and the model answers.
    virtual bool GetKnownValue(uint64_t /*entry*/, std::string* /*value*/) { return false; }
    // The same for the entry's fingerprint (GenerationModelInterface's).
    virtual bool GetKnownFingerprint(uint64_t /*entry*/, uint16_t* /*fingerprint*/) {
      return false;
    }
    // Not owned; the pruners it makes are owned by the iterator.
    virtual void SetPrunerFactory(BFSPrunerFactoryInterface* factory) = 0;
    // Not owned.
    virtual void SetPrefixArbiter(BFSPrefixArbiterInterface* arbiter) = 0;
    void Release() { delete this; }
    virtual ~BFSIterator() = default;
  };

  virtual ~GenerationModelInterface() = default;

  // 0 exact, 1 prefix key iterators, in key mode.
  virtual TokenIterator* CreateTokenIterator(int type) = 0;
  // true: prefix value iterators; false: the exact word iterator (at most
  // two words per extension).
  virtual WordIterator* CreateWordIterator(bool prefix_match) = 0;
  virtual BFSIterator* CreateBFSKeyIterator(
      const DictionaryInterface::BFSIteratorOptions& options) = 0;
  virtual BFSIterator* CreateBFSValueIterator(
      const DictionaryInterface::BFSIteratorOptions& options) = 0;
  // The entry's key decoded as a varint list of token ids.
  virtual bool GetTokens(uint64_t entry, std::vector<int>* tokens) = 0;
  virtual bool GetValue(uint64_t entry, std::string* value) = 0;
  virtual bool GetFingerprint(uint64_t entry, uint16_t* fingerprint) = 0;
  virtual int GetDictionaryCount() = 0;
  virtual bool GetDataId(int index, std::string* id) = 0;
  // -1 when unknown.
  virtual int GetDictionaryIndex(const std::string& data_id) = 0;
  virtual int GetDictionaryIndexOfEntry(uint64_t entry) { return static_cast<int>(entry & 0xff); }
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_GENERATION_MODEL_INTERFACE_H_
