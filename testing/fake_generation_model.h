// A generation model for tests of the state decoders: dictionaries of words
// held in memory, each word a key (the bytes its token path feeds, in feed
// order), a value, its token ids and a WordInfo given by the test.
//
// The depth-first iterators walk the keys (token iterators) or the values
// (word iterators) byte string by byte string, like a trie: an Extend fails
// when no key of a dictionary begins with the text so far. Words are not
// merged: every matching word is yielded once, with its own WordInfo
// (entry id, `exact` and, in best-first walks, the match fields filled in).
// The best-first iterators find, by brute force over every added edge, the
// paths ending at the sought vertex whose texts spell a key (or its
// beginning, with the prefix type), best score first.
//
//   FakeGenerationModel model;
//   WordInfo info;
//   info.dictionary_score = -2.0f;
//   uint64_t entry = model.Add("ba", "ab", info);   // key, value, info
#ifndef TESTING_FAKE_GENERATION_MODEL_H_
#define TESTING_FAKE_GENERATION_MODEL_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "quorra/engine/hmm/internal/storage/generation_model_interface.h"

namespace testing_util {

class FakeGenerationModel : public quorra::engine::hmm::GenerationModelInterface {
 public:
  struct Word {
    std::string key;
    std::string value;
    std::vector<int> tokens;
    quorra::engine::hmm::WordInfo info;
    uint16_t fingerprint = 0;
  };
  struct Dictionary {
    std::string data_id;
    int category = -1;
    std::vector<Word> words;
  };

  FakeGenerationModel();

  // Returns the new dictionary's index (the first, "fake", exists already).
  int AddDictionary(const std::string& data_id, int category = -1);
  // Adds a word to dictionary `dictionary`; its entry id is made when
  // `info.entry_id` is unset. Returns the entry id.
  uint64_t Add(const std::string& key, const std::string& value,
               const quorra::engine::hmm::WordInfo& info, int dictionary = 0,
               const std::vector<int>& tokens = {});
  const std::vector<Dictionary>& dictionaries() const { return dictionaries_; }
  // Iterators made so far that are still alive.
  int live_iterators() const { return live_iterators_; }

  TokenIterator* CreateTokenIterator(int type) override;
  WordIterator* CreateWordIterator(bool prefix_match) override;
  BFSIterator* CreateBFSKeyIterator(
      const quorra::engine::hmm::DictionaryInterface::BFSIteratorOptions& options) override;
  BFSIterator* CreateBFSValueIterator(
      const quorra::engine::hmm::DictionaryInterface::BFSIteratorOptions& options) override;
  bool GetTokens(uint64_t entry, std::vector<int>* tokens) override;
  bool GetValue(uint64_t entry, std::string* value) override;
  bool GetFingerprint(uint64_t entry, uint16_t* fingerprint) override;
  int GetDictionaryCount() override { return static_cast<int>(dictionaries_.size()); }
  bool GetDataId(int index, std::string* id) override;
  int GetDictionaryIndex(const std::string& data_id) override;

  // The word of `entry`, or null.
  const Word* Find(uint64_t entry) const;

 private:
  friend class FakeDepthFirstIterator;
  friend class FakeBFSIterator;
  std::vector<Dictionary> dictionaries_;
  uint64_t next_serial_ = 1;
  int live_iterators_ = 0;
};

}  // namespace testing_util

#endif  // TESTING_FAKE_GENERATION_MODEL_H_
