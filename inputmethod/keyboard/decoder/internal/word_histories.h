// The lists of words that hypotheses have ended, by id.
//
// Each list is stored as its last word and the id of the list before it, so
// equal lists have equal ids and a hypothesis carries only an int. With each
// list the store keeps the score its last word received after the list
// before it, which is the same for every hypothesis that ends that word
// there. Ids start at 1; -1 is the empty list. Lists live until Clear, which
// keeps the memory for reuse.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_WORD_HISTORIES_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_WORD_HISTORIES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keyboard {
namespace decoder {

class WordHistories {
 public:
  static constexpr int32_t kEmpty = -1;

  WordHistories();

  // The id of the list `parent` + `word`, with its word score in
  // `*word_score`; kEmpty when no such list is stored.
  int32_t Find(int32_t parent, std::string_view word, float* word_score) const;

  // Stores the list `parent` + `word`, which must not be stored yet, and
  // returns its new id.
  int32_t Add(int32_t parent, std::string_view word, float word_score);

  // Appends the words of list `id`, oldest first (nothing for kEmpty). The
  // views stay valid until the next Add or Clear.
  void AppendWords(int32_t id, std::vector<std::string_view>* words) const;

  // Appends the words of list `id` joined by single spaces.
  void AppendText(int32_t id, std::string* text) const;

  int size() const { return static_cast<int>(records_.size()); }
  // Forgets the lists added after the first `size` ones.
  void Truncate(int size);
  void Clear();

 private:
  struct Record {
    int32_t parent;
    uint32_t word_offset;
    uint32_t word_length;
    float word_score;
    uint32_t hash;
  };

  std::string_view Word(const Record& r) const {
    return std::string_view(words_.data() + r.word_offset, r.word_length);
  }
  static uint32_t Hash(int32_t parent, std::string_view word);
  void Grow();

  std::vector<Record> records_;  // id - 1 -> record
  std::string words_;
  std::vector<int32_t> index_;  // ids, 0 = empty slot
  size_t mask_ = 0;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_WORD_HISTORIES_H_
