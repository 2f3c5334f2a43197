/*
 * Hashes hypothesis keys and keeps two fixed-size stores: a free list of tokens, and a hash index
 * over a dense list of the tokens filed by key. A token is acquired from the pool, filled in and
 * then inserted under its key; on the way back it leaves the table before it is released. The slot
 * in each token records its key and list position, which lets the table remove it without scanning
 * the list.
 */
#include "inputmethod/keyboard/decoder/internal/token.h"

#include <algorithm>

#include "base/logging.h"

namespace keyboard {
namespace decoder {
namespace {

inline uint32_t RotateRight(uint32_t x, int bits) {
  return (x >> bits) | (x << (32 - bits));
}

}  // namespace

// The `key` member is left out, so gesture hypotheses that differ only in the last key share a
// home position and are told apart by comparison while probing.
uint32_t HashTokenKey(const TokenKey& key) {
  constexpr uint32_t kMul = 0x5BD1E995u;
  uint32_t h = RotateRight((static_cast<uint32_t>(key.history_id) + 0x58B0F503u) * kMul, 11);
  h = RotateRight((static_cast<uint32_t>(key.node_id) + h) * kMul, 11);
  return h + static_cast<uint32_t>(static_cast<int32_t>(key.lexicon_index));
}

TokenPool::TokenPool(int size) {
  const int n = size > 0 ? size : 0;
  tokens_storage_.reset(new Token[n]);
  tokens_.reserve(n);
  for (int i = 0; i < n; ++i) tokens_.push_back(&tokens_storage_[i]);
  free_.reserve(n);
  Reset();
}

Token* TokenPool::Acquire() {
  if (free_.empty()) return nullptr;
  Token* token = free_.back();
  free_.pop_back();
  // Only the slot is cleared; the hypothesis members keep their old values until the caller
  // overwrites them.
  token->slot = Token::Slot();
  return token;
}

void TokenPool::Release(Token* token) {
  token->slot = Token::Slot();
  free_.push_back(token);
}

void TokenPool::Reset() {
  free_.assign(tokens_.begin(), tokens_.end());
  for (Token* token : tokens_) token->slot = Token::Slot();
}

RecombinationTable::RecombinationTable(int max_tokens)
    : max_tokens_(max_tokens > 0 ? max_tokens : 0) {
  // At most half full, so that probes stay short.
  size_t capacity = 16;
  while (capacity < 2 * static_cast<size_t>(max_tokens_)) capacity *= 2;
  entries_.resize(capacity);
  mask_ = capacity - 1;
  tokens_.reserve(max_tokens_);
}

size_t RecombinationTable::FindEntry(const TokenKey& key) const {
  size_t i = HashTokenKey(key) & mask_;
  while (entries_[i].token != nullptr && entries_[i].key != key) i = (i + 1) & mask_;
  return i;
}

Token* RecombinationTable::Find(const TokenKey& key) const {
  return entries_[FindEntry(key)].token;
}

void RecombinationTable::Insert(const TokenKey& key, Token* token) {
  CHECK_LT(size(), max_tokens_);
  const size_t i = FindEntry(key);
  CHECK(entries_[i].token == nullptr);
  entries_[i].key = key;
  entries_[i].token = token;
  token->slot.key = key;
  token->slot.table_index = size();
  tokens_.push_back(token);
}

void RecombinationTable::Remove(Token* token) {
  const int index = token->slot.table_index;
  CHECK(index >= 0 && index < size() && tokens_[index] == token);
  Token* last = tokens_.back();
  tokens_[index] = last;
  last->slot.table_index = index;
  tokens_.pop_back();
  // Must follow the write through `last`, which is this same token when the final list element is
  // removed.
  token->slot.table_index = -1;

  // Backward-shift deletion keeps every probe sequence unbroken.
  size_t hole = FindEntry(token->slot.key);
  CHECK(entries_[hole].token == token);
  size_t next = (hole + 1) & mask_;
  while (entries_[next].token != nullptr) {
    // With 16 entries, hole 15 and next 0, an entry with home 15 moves back, while one with home 0
    // stays.
    const size_t home = HashTokenKey(entries_[next].key) & mask_;
    // Move the entry into the hole unless its home lies cyclically in
    // (hole, next].
    const bool stays = hole <= next ? (hole < home && home <= next)
                                    : (hole < home || home <= next);
    if (!stays) {
      entries_[hole] = entries_[next];
      hole = next;
    }
    next = (next + 1) & mask_;
  }
  entries_[hole] = Entry();
}

void RecombinationTable::Clear() {
  for (Token* token : tokens_) token->slot.table_index = -1;
  tokens_.clear();
  std::fill(entries_.begin(), entries_.end(), Entry());
}

}  // namespace decoder
}  // namespace keyboard
