// A token dictionary for tests of the token decoders: a table of keys with
// their tokens. Its depth-first cursor reads reversed keys, one pushed text
// after another; its best-first cursor finds, by brute force over every fed
// edge, the paths whose texts spell a key, keeping the edges' tags and
// flags as the real cursors do.
//
//   FakeTokenDictionary dict;
//   dict.Add("ab", "AB", 0x00800001, -1.0f);   // key, token text, id, score
#ifndef TESTING_FAKE_TOKEN_DICTIONARY_H_
#define TESTING_FAKE_TOKEN_DICTIONARY_H_

#include <string>
#include <vector>

#include "quorra/engine/hmm/internal/storage/token_dictionary_interface.h"

namespace testing_util {

class FakeTokenDictionary : public quorra::engine::hmm::TokenDictionaryInterface {
 public:
  struct Entry {
    std::string key;
    quorra::engine::hmm::TokenInfo token;
    float score = 0.0f;
  };

  void Add(const std::string& key, const std::string& text, uint32_t id, float score,
           int language = 26);
  const std::vector<Entry>& entries() const { return entries_; }
  // BFS cursors made so far that are still alive.
  int live_bfs_cursors() const { return live_bfs_; }
  // Makes the BFS cursors answer TokenIdsApart and GetTokenId (the token
  // without its text).
  void SetTokenIdsApart(bool apart) { ids_apart_ = apart; }
  // Makes the BFS cursors' GetToken (and GetTokenId) fail, after each
  // Start, at the result of that place (-1: never).
  void SetFailingResult(int place) { failing_result_ = place; }

  std::string GetClassName() override { return "FakeTokenDictionary"; }
  bool Save(quorra::engine::StoragePersisterInterface*) override { return false; }
  size_t GetSerializedSize() override { return 0; }
  int GetCategory() override { return 0; }
  int GetLanguageId() override { return 26; }
  quorra::engine::hmm::TokenDictionaryIterator* CreateIterator() override;
  quorra::engine::hmm::TokenDictionaryBFSIterator* CreateBFSIterator() override;
  using quorra::engine::hmm::TokenDictionaryInterface::CreateBFSIterator;
  bool FillTokenString(quorra::engine::hmm::TokenInfo* token) override;
  bool GetTokenString(const quorra::engine::hmm::TokenInfo& token, std::string* out) override;
  bool Tokenize(int, const std::string&, size_t*, std::vector<std::string>*,
                std::vector<int>*) override {
    return false;
  }
  bool IsUsingReversedToken() override { return true; }

 private:
  friend class FakeBFSIterator;
  std::vector<Entry> entries_;
  int live_bfs_ = 0;
  bool ids_apart_ = false;
  int failing_result_ = -1;
};

}  // namespace testing_util

#endif  // TESTING_FAKE_TOKEN_DICTIONARY_H_
