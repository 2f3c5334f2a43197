// Writers of the n-gram model images that the HMM engine's readers load
// (quorra/engine/hmm/internal/storage/*_model_reader.h and word_id_table.h),
// mostly from ARPA models. Each returns the payload (no class-name head;
// WithHead adds one) or false with *error.
//
// Word ids of the ARPA writers: the 1-grams in file order, <unk> appended
// when the file has none; special ids 0 the highest id, 1 "<s>", 2 "</s>",
// 3 "<unk>" (-1 for a missing <s> or </s>), 4 and 5 unset. Scores are
// quantized to 8-bit codes of 20/255 steps (clamped to 0 .. -20).
#ifndef TOOLS_NGRAM_NGRAM_MODEL_WRITER_H_
#define TOOLS_NGRAM_NGRAM_MODEL_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ngram/arpa_model.h"

namespace ngram_tools {

struct WordIdTableOptions {
  bool eight_special_ids = false;
  int32_t special_ids[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  bool has_trie = true;
  // 0: ids are starting_word_id + the trie's key ids (*ids tells them);
  // 1: word i has id i.
  int32_t policy = 1;
  int64_t starting_word_id = 0;
};

// The table over `words` (distinct); *ids, when given, gets each word's id.
bool WriteWordIdTable(const std::vector<std::string>& words, const WordIdTableOptions& options,
                      std::string* out, std::vector<int>* ids, std::string* error);

// The 8-bit code of a natural-log score: round(-score x 255/20), 0..255.
uint8_t ScoreCode(float score);

// BigramModelReader from the 1- and 2-grams. `eight_special_ids` makes the
// class variant's table (cluster ids 6 and 7 from `cluster_first`,
// `cluster_last`). At most 65536 words.
struct BigramOptions {
  bool eight_special_ids = false;
  int32_t cluster_first = -1;
  int32_t cluster_last = -1;
  // Words the table holds beyond the vocabulary's ids (class tokens): the
  // table's highest id stays that of the last vocabulary word before them.
  int32_t max_word_id = -1;  // -1: the vocabulary's last id
};
bool WriteBigramModel(const ArpaModel& model, const BigramOptions& options, std::string* out,
                      std::string* error);

// A LOUDS n-gram model of every order of `model`. Labels: 8 (at most 256
// words), 16 (65536) or 32 (the packed kind).
bool WriteLoudsModel(const ArpaModel& model, int label_bits, bool unknown_penalty,
                     std::string* out, std::string* error);

// ArrayBigramModelReader: the dense matrix (code 255 marks absent bigrams).
bool WriteArrayBigramModel(const ArpaModel& model, std::string* out, std::string* error);

// ComposedNGramModelReader over a main image and ancillary images (each
// self-describing or a bigram payload). An ancillary image k + 1 starts at
// the offset that equals ancillary k's class token (the reader takes that
// word as the token), so those tokens must lie past the images before it,
// at multiples of 8.
struct AncillaryModel {
  std::string image;
  int32_t first = 0;
  int32_t last = 0;
  int32_t class_token = 0;
};
bool WriteComposedModel(const std::string& main_image, const std::vector<AncillaryModel>& models,
                        std::string* out, std::string* error);

// ClassNGramModelReader. `classes` is the class bigram over the words and
// the class tokens "!!!CLSTR_-0-<k>"; `members` gives each word's class k
// and its natural-log score within the class. Words get ids 0..B-1 (the
// bigram's words, then words only in `members`), classes B + k.
struct ClassMember {
  std::string word;
  int32_t class_index = 0;
  float log_prob = 0.0f;
};
bool WriteClassNGramModel(const ArpaModel& classes, const std::vector<ClassMember>& members,
                          std::string* out, std::string* error);

// DoubleLevelLanguageModelReader over two payloads of the named classes.
struct DoubleLevelOptions {
  std::string high_class;
  std::string low_class;
  int32_t high_bits = 32;
  int32_t low_bits = 32;
  bool sentence_start_history = false;
};
bool WriteDoubleLevelModel(const DoubleLevelOptions& options, const std::string& high_image,
                           const std::string& low_image, std::string* out, std::string* error);

// The data-file head (length-prefixed class name padded to 8), then `payload`.
std::string WithHead(const std::string& class_name, const std::string& payload);

}  // namespace ngram_tools

#endif  // TOOLS_NGRAM_NGRAM_MODEL_WRITER_H_
