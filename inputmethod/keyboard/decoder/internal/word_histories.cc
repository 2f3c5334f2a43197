/*
 * Stores word lists as a tree of records, each holding its last word and the id of the list before
 * it, so lists with a common beginning share it. Ids are record positions plus one, which leaves 0
 * to mark a free slot in the open-addressing index. Add appends without looking for an equal list,
 * so callers wanting one id per list call Find first.
 */
#include "inputmethod/keyboard/decoder/internal/word_histories.h"

#include <algorithm>

#include "base/logging.h"

namespace keyboard {
namespace decoder {
namespace {
constexpr size_t kInitialIndexSize = 256;
}  // namespace

WordHistories::WordHistories() {
  index_.assign(kInitialIndexSize, 0);
  mask_ = kInitialIndexSize - 1;
}

uint32_t WordHistories::Hash(int32_t parent, std::string_view word) {
  // FNV-1a over the parent id and the word's bytes.
  uint32_t h = 2166136261u;
  const uint32_t p = static_cast<uint32_t>(parent);
  for (int shift = 0; shift < 32; shift += 8) {
    h = (h ^ ((p >> shift) & 0xFF)) * 16777619u;
  }
  for (unsigned char c : word) h = (h ^ c) * 16777619u;
  return h;
}

int32_t WordHistories::Find(int32_t parent, std::string_view word, float* word_score) const {
  const uint32_t h = Hash(parent, word);
  // Probing ends at a free slot, which exists because Add keeps the index at most half full. The
  // mask works as a modulus because the index size is a power of two.
  for (size_t i = h & mask_; index_[i] != 0; i = (i + 1) & mask_) {
    const Record& r = records_[index_[i] - 1];
    if (r.hash == h && r.parent == parent && Word(r) == word) {
      *word_score = r.word_score;
      return index_[i];
    }
  }
  return kEmpty;
}

int32_t WordHistories::Add(int32_t parent, std::string_view word, float word_score) {
  // A parent must already exist, so its id is smaller than the child's; chains therefore cannot
  // loop, and Truncate cannot cut a surviving list.
  CHECK(parent == kEmpty || (parent >= 1 && parent <= size()));
  // Growing changes the mask, so it must happen before the slot is chosen. With 256 slots, the
  // 129th record triggers it.
  if (2 * (records_.size() + 1) > index_.size()) Grow();
  Record r;
  r.parent = parent;
  r.word_offset = static_cast<uint32_t>(words_.size());
  r.word_length = static_cast<uint32_t>(word.size());
  r.word_score = word_score;
  r.hash = Hash(parent, word);
  words_.append(word.data(), word.size());
  records_.push_back(r);
  const int32_t id = static_cast<int32_t>(records_.size());
  size_t i = r.hash & mask_;
  while (index_[i] != 0) i = (i + 1) & mask_;
  index_[i] = id;
  return id;
}

void WordHistories::Grow() {
  index_.assign(index_.size() * 2, 0);
  mask_ = index_.size() - 1;
  for (size_t id = 1; id <= records_.size(); ++id) {
    size_t i = records_[id - 1].hash & mask_;
    while (index_[i] != 0) i = (i + 1) & mask_;
    index_[i] = static_cast<int32_t>(id);
  }
}

void WordHistories::AppendWords(int32_t id, std::vector<std::string_view>* words) const {
  const size_t start = words->size();
  for (int32_t at = id; at != kEmpty; at = records_[at - 1].parent) {
    words->push_back(Word(records_[at - 1]));
  }
  // The parent links run from last word to first; only the part added here is reversed, so earlier
  // entries stay put.
  std::reverse(words->begin() + start, words->end());
}

void WordHistories::AppendText(int32_t id, std::string* text) const {
  if (id == kEmpty) return;
  AppendText(records_[id - 1].parent, text);
  if (records_[id - 1].parent != kEmpty) text->push_back(' ');
  text->append(Word(records_[id - 1]));
}

void WordHistories::Truncate(int size) {
  if (size < 0 || size >= this->size()) return;
  // Words are stored in id order, so the first dropped record's offset is where the kept text
  // ends. It must be read before the records shrink.
  words_.resize(records_[size].word_offset);
  records_.resize(size);
  // The index is rebuilt because merely emptying the dropped slots could break probe runs that
  // lead to kept records.
  std::fill(index_.begin(), index_.end(), 0);
  for (size_t id = 1; id <= records_.size(); ++id) {
    size_t i = records_[id - 1].hash & mask_;
    while (index_[i] != 0) i = (i + 1) & mask_;
    index_[i] = static_cast<int32_t>(id);
  }
}

void WordHistories::Clear() {
  records_.clear();
  words_.clear();
  // The index keeps its grown size, so the mask remains valid.
  std::fill(index_.begin(), index_.end(), 0);
}

}  // namespace decoder
}  // namespace keyboard
