/*
 * Builds binary model images in memory, as strings grown field by field in the host's byte order
 * and padded to 8 bytes where an aligned section follows. The ARPA writers pass their input
 * through MakeVocabulary, which settles the ids of <unk> and the other special words before
 * anything is counted or sized. The bigram, LOUDS and dense writers each embed a table from
 * WriteWordIdTable; the class writer renumbers its input and hands it to WriteBigramModel. The
 * composed and double-level writers wrap images that are already finished. Each writer assigns
 * *out only after its last check, so a failure leaves the caller's string as it was.
 */
#include "tools/ngram/ngram_model_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "quorra/engine/hmm/internal/proto/class_ngram_model_metadata.pb.h"
#include "quorra/engine/hmm/internal/proto/language_model_params.pb.h"
#include "quorra/engine/hmm/internal/proto/louds_ngram_model_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/mapped_bit_vector.h"
#include "quorra/engine/hmm/internal/storage/marisa_trie_builder.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"

namespace ngram_tools {
namespace {

using quorra::engine::MemoryChunk;
using quorra::engine::MemoryChunkStoragePersister;

constexpr char kClusterPrefix[] = "!!!CLSTR_-0-";

// Padding counts from the start of the string, so a part built separately keeps its alignment only
// if it is joined at a multiple of 8. A size of 13 gets 3 zeros; the outer % 8 makes a size of 16
// get none instead of 8.
void Pad(std::string* out) { out->append((8 - out->size() % 8) % 8, '\0'); }

template <typename T>
void Append(std::string* out, T value) {
  out->append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// The 32-bit length counts the message bytes alone, without the padding: a 10-byte message at the
// start of an image takes 4 + 10 bytes and 2 zeros.
void AppendMessage(const google::protobuf::MessageLite& message, std::string* out) {
  const std::string bytes = message.SerializeAsString();
  Append<uint32_t>(out, static_cast<uint32_t>(bytes.size()));
  *out += bytes;
  Pad(out);
}

// Unlike AppendMessage, the length is 64 bits wide, which keeps the bytes after it on an 8-byte
// bound when the field starts on one. The padding is not counted in the length.
void AppendSized(const std::string& bytes, std::string* out) {
  Append<uint64_t>(out, bytes.size());
  *out += bytes;
  Pad(out);
}

// Writes a storage object through a MemoryChunk persister.
template <typename Writable>
bool Serialize(const Writable& object, std::string* out) {
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  // Adds no padding of its own; a caller that puts an aligned section next must call Pad.
  if (!object.Write(&persister)) return false;
  out->append(chunk.data() == nullptr ? "" : chunk.data(), chunk.size());
  return true;
}

bool AppendFlatVector(const std::vector<uint32_t>& values, std::string* out) {
  quorra::engine::hmm::FlatVector<32u> vector;
  if (!vector.Build(values) || !Serialize(vector, out)) return false;
  Pad(out);
  return true;
}

// The model's words with <unk> added, and its special ids.
struct Vocabulary {
  // A copy of the caller's model, so that adding <unk> does not change the input.
  ArpaModel model;
  int32_t special_ids[6] = {-1, -1, -1, -1, -1, -1};
};

void MakeVocabulary(const ArpaModel& model, Vocabulary* vocabulary) {
  vocabulary->model = model;
  ArpaModel& m = vocabulary->model;
  // A model without any n-gram table gets an empty 1-gram table before the word is added.
  if (m.ngrams.empty()) m.ngrams.resize(1);
  const int unknown = m.AddWord("<unk>", -20.0f);
  // Read after AddWord, since <unk> may have extended the vocabulary. Three words without <unk>
  // become four, and slots 0 and 3 both hold id 3.
  vocabulary->special_ids[0] = static_cast<int32_t>(m.vocabulary.size()) - 1;
  vocabulary->special_ids[1] = m.IdOf("<s>");
  vocabulary->special_ids[2] = m.IdOf("</s>");
  vocabulary->special_ids[3] = unknown;
}

bool TableOf(const Vocabulary& vocabulary, std::string* out, std::string* error) {
  WordIdTableOptions options;
  // Slots 6 and 7 stay at their defaults and are not written, as eight_special_ids is off here.
  // The default policy 1 makes a word's id its vocabulary index, which the n-gram sections rely
  // on.
  for (int i = 0; i < 6; ++i) options.special_ids[i] = vocabulary.special_ids[i];
  return WriteWordIdTable(vocabulary.model.vocabulary, options, out, nullptr, error);
}

const ArpaEntry* Find(const ArpaModel& model, const std::vector<int>& ngram) {
  // N-grams of length k live in ngrams[k - 1], so an empty key or one longer than the model has no
  // table to look in. The result points into the model and is null when there is no entry.
  if (ngram.empty() || ngram.size() > model.ngrams.size()) return nullptr;
  const auto& table = model.ngrams[ngram.size() - 1];
  auto it = table.find(ngram);
  return it == table.end() ? nullptr : &it->second;
}

float UnigramLogProb(const ArpaModel& model, int w) {
  const ArpaEntry* entry = Find(model, {w});
  // A word without a 1-gram gets the floor of the score range, which ScoreCode turns into 255.
  return entry == nullptr ? -20.0f : entry->log_prob;
}

float BackoffOf(const ArpaModel& model, const std::vector<int>& ngram) {
  const ArpaEntry* entry = Find(model, ngram);
  // A missing entry backs off at no cost: 0 becomes code 0.
  return entry == nullptr ? 0.0f : entry->backoff;
}

}  // namespace

uint8_t ScoreCode(float score) {
  // Written as a negated comparison so that NaN also gives 0, along with zero and positive scores.
  if (!(score < 0.0f)) return 0;
  // A score of -2.0 gives 25.5, which std::round takes away from zero to 26. The cap at 255 comes
  // before the cast because converting a larger double to uint8_t is undefined; -30 and minus
  // infinity both end at 255.
  const double code = std::round(-static_cast<double>(score) * 255.0 / 20.0);
  return static_cast<uint8_t>(std::min(code, 255.0));
}

std::string WithHead(const std::string& class_name, const std::string& payload) {
  std::string out;
  Append<uint32_t>(&out, static_cast<uint32_t>(class_name.size()));
  out += class_name;
  // The payload was padded relative to its own start, so it must begin on a multiple of 8.
  // "BigramModelReader" takes 4 + 17 = 21 bytes and 3 zeros, which puts the payload at 24.
  Pad(&out);
  return out + payload;
}

bool WriteWordIdTable(const std::vector<std::string>& words, const WordIdTableOptions& options,
                      std::string* out, std::vector<int>* ids, std::string* error) {
  if (options.policy != 0 && options.policy != 1) {
    *error = "the policy is 0 or 1";
    return false;
  }
  // With the two flag words that follow, six ids fill 32 bytes and eight fill 40, so the 64-bit
  // starting id lands on an 8-byte bound without padding.
  const int count = options.eight_special_ids ? 8 : 6;
  std::string image;
  for (int i = 0; i < count; ++i) Append<int32_t>(&image, options.special_ids[i]);
  Append<int32_t>(&image, options.has_trie ? 1 : 0);
  Append<int32_t>(&image, options.policy);
  // Without a trie the table ends after the policy word, and no word has an id to report: each
  // gets -1.
  if (!options.has_trie) {
    *out = image;
    if (ids != nullptr) ids->assign(words.size(), -1);
    return true;
  }
  Append<int64_t>(&image, options.starting_word_id);
  std::vector<quorra::engine::hmm::TrieBuilderEntry> entries(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    // The entry borrows the word's bytes, so `words` must stay unchanged until the trie is built.
    entries[i].key = words[i].data();
    entries[i].key_length = static_cast<int32_t>(words[i].size());
    entries[i].values.emplace_back();  // no value bytes
  }
  quorra::engine::hmm::MarisaTrieBuilder builder;
  // The builder reports each key's trie id in entries[i].node_id. The code below takes entry i to
  // belong to word i still.
  std::unique_ptr<quorra::engine::hmm::TrieInterface> trie(
      builder.Build(quorra::engine::hmm::TrieBuildOptions(), &entries));
  // Equal words share one key, so {"a", "b", "a"} yields two keys for three words and is refused.
  if (trie == nullptr || trie->GetKeyCount() != words.size()) {
    *error = "the words are not distinct or the trie cannot be built";
    return false;
  }
  MemoryChunk chunk;
  MemoryChunkStoragePersister persister(&chunk);
  if (!trie->Write(&persister)) {
    *error = "the trie cannot be written";
    return false;
  }
  image.append(chunk.data(), chunk.size());
  Pad(&image);
  std::vector<int> assigned(words.size());
  // Policy 0 stores no id tables, since an id follows from the trie alone: start 100 and node 2
  // give 102.
  if (options.policy == 0) {
    for (size_t i = 0; i < words.size(); ++i) {
      assigned[i] = static_cast<int>(options.starting_word_id + entries[i].node_id);
    }
  } else {
    // The two tables are inverses: word_ids maps trie id to word id and trie_ids maps back. Node
    // ids 2, 0, 1 for words 0, 1, 2 give trie_ids {2, 0, 1} and word_ids {1, 2, 0}. This needs the
    // node ids to be exactly 0 .. size - 1, as they index word_ids.
    std::vector<uint32_t> word_ids(words.size()), trie_ids(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
      word_ids[static_cast<size_t>(entries[i].node_id)] = static_cast<uint32_t>(i);
      trie_ids[i] = static_cast<uint32_t>(entries[i].node_id);
      assigned[i] = static_cast<int>(i);
    }
    if (!AppendFlatVector(word_ids, &image) || !AppendFlatVector(trie_ids, &image)) {
      *error = "the id tables cannot be written";
      return false;
    }
  }
  if (ids != nullptr) *ids = assigned;
  *out = image;
  return true;
}

bool WriteBigramModel(const ArpaModel& arpa, const BigramOptions& options, std::string* out,
                      std::string* error) {
  Vocabulary vocabulary;
  MakeVocabulary(arpa, &vocabulary);
  const ArpaModel& model = vocabulary.model;
  const size_t n = model.vocabulary.size();
  // Second words are stored as uint16_t, so the highest id is 65535. The count includes an <unk>
  // that MakeVocabulary added.
  if (n > 65536) {
    *error = "more than 65536 words";
    return false;
  }
  WordIdTableOptions table_options;
  table_options.eight_special_ids = options.eight_special_ids;
  for (int i = 0; i < 6; ++i) table_options.special_ids[i] = vocabulary.special_ids[i];
  // The class writer sets this so that the class tokens, which also sit in the table, do not raise
  // the highest word id.
  if (options.max_word_id >= 0) table_options.special_ids[0] = options.max_word_id;
  table_options.special_ids[6] = options.cluster_first;
  table_options.special_ids[7] = options.cluster_last;
  const std::vector<std::string>& words = model.vocabulary;
  std::string image;
  if (!WriteWordIdTable(words, table_options, &image, nullptr, error)) return false;
  std::string data;
  Append<uint32_t>(&data, static_cast<uint32_t>(n));
  std::vector<std::vector<std::pair<int, uint8_t>>> rows(n);
  if (model.ngrams.size() >= 2) {
    for (const auto& bigram : model.ngrams[1]) {
      // The first word's id indexes the rows directly, so it must be below n.
      rows[static_cast<size_t>(bigram.first[0])].emplace_back(bigram.first[1],
                                                             ScoreCode(bigram.second.log_prob));
    }
  }
  // Running ends of the rows: sizes 2, 0, 3 are stored as 2, 2, 5. Row w runs from the end before
  // it (0 for the first row) to its own, and an empty row repeats the previous value.
  uint32_t end = 0;
  for (auto& row : rows) {
    // Puts each row in order of second word id. Sorting before the two passes below keeps the id
    // column and the code column parallel.
    std::sort(row.begin(), row.end());
    end += static_cast<uint32_t>(row.size());
    Append<uint32_t>(&data, end);
  }
  data.push_back(static_cast<char>(255));  // default unigram
  data.push_back(0);                       // default back-off
  for (size_t w = 0; w < n; ++w) {
    data.push_back(static_cast<char>(ScoreCode(UnigramLogProb(model, static_cast<int>(w)))));
  }
  for (size_t w = 0; w < n; ++w) {
    data.push_back(static_cast<char>(ScoreCode(BackoffOf(model, {static_cast<int>(w)}))));
  }
  // The ids start after 4 + 4n + 2 + 2n bytes, an even offset for any n, so the 16-bit values need
  // no padding.
  for (const auto& row : rows) {
    for (const auto& entry : row) Append<uint16_t>(&data, static_cast<uint16_t>(entry.first));
  }
  for (const auto& row : rows) {
    for (const auto& entry : row) data.push_back(static_cast<char>(entry.second));
  }
  Pad(&data);
  // The length is explicit because the literal's zero bytes would otherwise end the append early.
  data.append("margib\0\0", 8);
  *out = image + data;
  return true;
}

bool WriteLoudsModel(const ArpaModel& arpa, int label_bits, bool unknown_penalty,
                     std::string* out, std::string* error) {
  if (label_bits != 8 && label_bits != 16 && label_bits != 32) {
    *error = "labels are 8, 16 or 32 bits";
    return false;
  }
  Vocabulary vocabulary;
  MakeVocabulary(arpa, &vocabulary);
  const ArpaModel& model = vocabulary.model;
  const size_t words = model.vocabulary.size();
  // A label is a word id, so 256 words just fit 8 bits, with 255 as the highest id.
  if ((label_bits == 8 && words > 256) || (label_bits == 16 && words > 65536)) {
    *error = "too many words for the labels";
    return false;
  }
  const int order = std::max(1, model.order);
  // Nodes breadth-first: the root, the words in id order, then each order's
  // n-grams by (parent node, last word).
  struct Node {
    std::vector<int> ngram;
    uint32_t parent = 0;
  };
  std::vector<Node> nodes(1);
  // Maps an n-gram to its node number, for finding parents and back-off targets. The root is node
  // 0 and is not listed; word w is node w + 1.
  std::map<std::vector<int>, uint32_t> node_of;
  for (size_t w = 0; w < words; ++w) {
    nodes.push_back({{static_cast<int>(w)}, 0});
    node_of[{static_cast<int>(w)}] = static_cast<uint32_t>(w + 1);
  }
  // The last node short enough to be a history, that is, below the top order; nodes up to it carry
  // a back-off code. With order 1 only the root remains, and with order 2 it is the last word's
  // node.
  uint32_t max_history_node = order >= 2 ? static_cast<uint32_t>(words) : 0;
  for (int k = 2; k <= order && static_cast<size_t>(k) <= model.ngrams.size(); ++k) {
    std::vector<std::pair<std::pair<uint32_t, int>, std::vector<int>>> level;
    for (const auto& entry : model.ngrams[k - 1]) {
      std::vector<int> prefix(entry.first.begin(), entry.first.end() - 1);
      auto parent = node_of.find(prefix);
      if (parent == node_of.end()) continue;  // unreachable without its prefix
      level.push_back({{parent->second, entry.first.back()}, entry.first});
    }
    // LOUDS has no parent pointers: a child's number follows from its place in the bit string.
    // Nodes must therefore be numbered by parent first and by last word among siblings.
    std::sort(level.begin(), level.end());
    for (const auto& item : level) {
      node_of[item.second] = static_cast<uint32_t>(nodes.size());
      nodes.push_back({item.second, item.first.first});
    }
    if (k < order) max_history_node = static_cast<uint32_t>(nodes.size() - 1);
  }
  std::string ngram_codes, backoff_codes;
  std::vector<uint32_t> labels, backoff_nodes;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const std::vector<int>& ngram = nodes[i].ngram;
    // The root has no n-gram, so it gets score code 255, back-off code 0 and label 0.
    const ArpaEntry* entry = i == 0 ? nullptr : Find(model, ngram);
    ngram_codes.push_back(static_cast<char>(entry == nullptr ? 255 : ScoreCode(entry->log_prob)));
    if (i <= max_history_node) {
      backoff_codes.push_back(static_cast<char>(entry == nullptr ? 0 : ScoreCode(entry->backoff)));
    }
    labels.push_back(i == 0 ? 0 : static_cast<uint32_t>(ngram.back()));
    // The longest proper suffix that is a node.
    uint32_t backoff = 0;
    // For the trigram (5, 7, 9) this tries (7, 9), then (9). Since each vocabulary word is a node,
    // the search ends at the last word at the latest. A single word skips the loop and backs off
    // to the root, 0.
    for (size_t drop = 1; drop < ngram.size(); ++drop) {
      auto it = node_of.find(std::vector<int>(ngram.begin() + drop, ngram.end()));
      if (it != node_of.end()) {
        backoff = it->second;
        break;
      }
    }
    backoff_nodes.push_back(backoff);
  }
  std::vector<uint32_t> child_counts(nodes.size(), 0);
  // Starts at 1 because the root's parent field is also 0, and it would count as its own child.
  for (size_t i = 1; i < nodes.size(); ++i) ++child_counts[nodes[i].parent];
  // The leading "10" stands for a super-root whose one child is the root; each node then adds a 1
  // per child and a closing 0. Two words and the bigram (0, 1) have child counts 2, 1, 0, 0 and
  // give 10 110 10 0 0, where the n-th 1, counted from 0, is node n.
  std::vector<bool> bits = {true, false};
  for (uint32_t count : child_counts) {
    for (uint32_t c = 0; c < count; ++c) bits.push_back(true);
    bits.push_back(false);
  }
  quorra::engine::hmm::proto::LoudsNGramModelMetadata metadata;
  metadata.set_int_1(order);
  metadata.set_int_2(static_cast<int32_t>(max_history_node));
  metadata.set_flag_3(unknown_penalty);
  std::string image;
  AppendMessage(metadata, &image);
  AppendSized(ngram_codes, &image);
  AppendSized(backoff_codes, &image);
  // Only the 32-bit kind goes through a FlatVector; 8- and 16-bit labels are a plain array behind
  // a byte length.
  if (label_bits == 32) {
    if (!AppendFlatVector(labels, &image)) {
      *error = "the labels cannot be written";
      return false;
    }
  } else {
    std::string packed;
    for (uint32_t label : labels) {
      if (label_bits == 8) {
        packed.push_back(static_cast<char>(label));
      } else {
        Append<uint16_t>(&packed, static_cast<uint16_t>(label));
      }
    }
    AppendSized(packed, &image);
  }
  quorra::engine::hmm::MappedBitVector vector;
  if (!vector.Build(bits) || !Serialize(vector, &image)) {
    *error = "the bit vector cannot be written";
    return false;
  }
  // Serialize leaves the end of the bit vector unpadded, and the back-off nodes follow it.
  Pad(&image);
  if (!AppendFlatVector(backoff_nodes, &image)) {
    *error = "the back-off nodes cannot be written";
    return false;
  }
  std::string table;
  if (!TableOf(vocabulary, &table, error)) return false;
  *out = image + table;
  return true;
}

bool WriteArrayBigramModel(const ArpaModel& arpa, std::string* out, std::string* error) {
  Vocabulary vocabulary;
  MakeVocabulary(arpa, &vocabulary);
  const ArpaModel& model = vocabulary.model;
  const size_t v = model.vocabulary.size();
  // The matrix takes v x v bytes whatever the number of bigrams, 16 MiB at 4096 words.
  if (v > 4096) {
    *error = "more than 4096 words for a dense matrix";
    return false;
  }
  std::string table;
  if (!TableOf(vocabulary, &table, error)) return false;
  // 255 marks an absent entry, so present ones stop at 254.
  auto code = [](float score) { return static_cast<char>(std::min<uint8_t>(ScoreCode(score), 254)); };
  std::string matrix(v * v, static_cast<char>(255));
  if (model.ngrams.size() >= 2) {
    for (const auto& bigram : model.ngrams[1]) {
      // Rows are first words and columns second words: with v = 100 the bigram (3, 7) is at byte
      // 307.
      matrix[static_cast<size_t>(bigram.first[0]) * v + static_cast<size_t>(bigram.first[1])] =
          code(bigram.second.log_prob);
    }
  }
  std::string unigrams, backoffs;
  for (size_t w = 0; w < v; ++w) {
    // Absence is marked in both columns here, so a missing back-off is 255, not the 0 that
    // WriteBigramModel stores.
    const ArpaEntry* entry = Find(model, {static_cast<int>(w)});
    unigrams.push_back(entry == nullptr ? static_cast<char>(255) : code(entry->log_prob));
    backoffs.push_back(entry == nullptr ? static_cast<char>(255) : code(entry->backoff));
  }
  *out = table + matrix + unigrams + backoffs;
  return true;
}

bool WriteComposedModel(const std::string& main_image, const std::vector<AncillaryModel>& models,
                        std::string* out, std::string* error) {
  const size_t a = models.size();
  std::string image;
  Append<uint32_t>(&image, static_cast<uint32_t>(a));
  // The header is three words, then a 16-byte record per ancillary image. Offsets are known only
  // once the images are placed, so they are written as 0 and patched by set_word.
  Append<uint32_t>(&image, 0);  // main offset, set below
  Append<uint32_t>(&image, static_cast<uint32_t>(main_image.size()));
  for (const AncillaryModel& model : models) {
    Append<uint32_t>(&image, 0);
    Append<uint32_t>(&image, static_cast<uint32_t>(model.image.size()));
    Append<int32_t>(&image, model.first);
    Append<int32_t>(&image, model.last);
  }
  // The last token has no following record to carry it, so it gets a word of its own after the
  // records. The header is then 16 + 16a bytes, such as 48 for two images; with none it is 12 and
  // is padded to 16.
  if (a >= 1) Append<int32_t>(&image, models.back().class_token);
  Pad(&image);
  // Captures the string by reference, so it still finds the bytes after growth moves them. The
  // position must already exist in the image.
  auto set_word = [&image](size_t at, uint32_t value) { std::memcpy(&image[at], &value, 4); };
  set_word(4, static_cast<uint32_t>(image.size()));
  image += main_image;
  Pad(&image);
  for (size_t k = 0; k < a; ++k) {
    if (k > 0) {
      // Record k's offset word is record k - 1's class token.
      const int64_t token = models[k - 1].class_token;
      // Compared as 64-bit values so that a negative token is refused instead of wrapping. With
      // two ancillaries and a 100-byte main image, image 0 starts at 152; if it is 40 bytes long,
      // its token must be a multiple of 8 from 192.
      if (token < static_cast<int64_t>(image.size()) || token % 8 != 0) {
        *error = "class token " + std::to_string(token) + " of ancillary model " +
                 std::to_string(k - 1) + " is no free offset (a multiple of 8 from " +
                 std::to_string(image.size()) + ")";
        return false;
      }
      // Zeros fill the gap, so a token of 200 with 192 bytes written adds 8.
      image.resize(static_cast<size_t>(token), '\0');
    }
    // Record k's offset word comes after the 12 fixed bytes and k records of 16. The size stored
    // beside it excludes the padding added below.
    set_word(12 + 16 * k, static_cast<uint32_t>(image.size()));
    image += models[k].image;
    Pad(&image);
  }
  *out = image;
  return true;
}

bool WriteClassNGramModel(const ArpaModel& classes, const std::vector<ClassMember>& members,
                          std::string* out, std::string* error) {
  // Words first, then the class tokens at B + k.
  const size_t prefix = sizeof(kClusterPrefix) - 1;
  ArpaModel words;
  // At least two levels, because the inner model's bigrams are written to ngrams[1] even if
  // `classes` has fewer.
  words.ngrams.resize(std::max<size_t>(2, classes.ngrams.size()));
  std::map<int, int> class_of_token;  // id in `classes` -> class index
  int class_count = 0;
  for (size_t id = 0; id < classes.vocabulary.size(); ++id) {
    const std::string& word = classes.vocabulary[id];
    if (word.compare(0, prefix, kClusterPrefix) == 0) {
      const int k = std::atoi(word.c_str() + prefix);
      // The bound keeps the index within the int16_t offsets written at the end.
      if (k < 0 || k > 32767) {
        *error = "class index out of range: " + word;
        return false;
      }
      class_of_token[static_cast<int>(id)] = k;
      // The count is the highest index plus one, not the number of classes seen: classes 0 and 3
      // give 4.
      class_count = std::max(class_count, k + 1);
    } else {
      const int added = words.AddWord(word, UnigramLogProb(classes, static_cast<int>(id)));
      const ArpaEntry* entry = Find(classes, {static_cast<int>(id)});
      // AddWord receives only the score, so the whole entry is copied over it.
      if (entry != nullptr) words.ngrams[0][{added}] = *entry;  // with its back-off
    }
  }
  for (const ClassMember& member : members) {
    if (member.class_index < 0 || member.class_index > 32767) {
      *error = "class index out of range for " + member.word;
      return false;
    }
    class_count = std::max(class_count, member.class_index + 1);
    words.AddWord(member.word, -20.0f);
  }
  // Added before `base` is fixed. Otherwise WriteBigramModel would append <unk> behind the class
  // tokens, outside the word id range.
  if (words.IdOf("<unk>") < 0) words.AddWord("<unk>", -20.0f);
  const int base = static_cast<int>(words.vocabulary.size());
  // The inner model's ids: words as above, class k at base + k.
  std::vector<int> remap(classes.vocabulary.size());
  for (size_t id = 0; id < classes.vocabulary.size(); ++id) {
    auto it = class_of_token.find(static_cast<int>(id));
    // With base 10, the token of class 2 becomes id 12.
    remap[id] = it != class_of_token.end() ? base + it->second
                                           : words.IdOf(classes.vocabulary[id]);
  }
  ArpaModel inner = words;
  // Tokens are added in index order, gaps included, so that class k lands exactly at base + k.
  for (int k = 0; k < class_count; ++k) {
    inner.AddWord(std::string(kClusterPrefix) + std::to_string(k), -20.0f);
  }
  for (const auto& token : class_of_token) {
    // Replaces the floor score with the token's own 1-gram entry; classes known only from
    // `members` keep the floor.
    inner.ngrams[0][{base + token.second}] = classes.ngrams[0].at({token.first});
  }
  if (classes.ngrams.size() >= 2) {
    for (const auto& bigram : classes.ngrams[1]) {
      inner.ngrams[1][{remap[static_cast<size_t>(bigram.first[0])],
                       remap[static_cast<size_t>(bigram.first[1])]}] = bigram.second;
    }
  }
  inner.order = 2;
  BigramOptions options;
  options.eight_special_ids = true;
  options.cluster_first = base;
  // With base 10 and 3 classes the range is 10 .. 12 and the highest word id is 9. With no classes
  // the last id is one below the first, an empty range.
  options.cluster_last = base + class_count - 1;
  options.max_word_id = base - 1;
  std::string bigram;
  if (!WriteBigramModel(inner, options, &bigram, error)) return false;

  quorra::engine::hmm::proto::ClassNGramModelMetadata metadata;
  metadata.set_internal_model_type("ClassBigramModel");
  std::string image;
  AppendMessage(metadata, &image);
  // One map entry per word id 0 .. B - 1.
  const uint32_t v = static_cast<uint32_t>(base - 1);
  // A word in no class keeps offset 0 and code 255. Class 0 also has offset 0, so the offset alone
  // does not show membership.
  std::vector<int16_t> offsets(static_cast<size_t>(base), 0);
  std::vector<uint8_t> codes(static_cast<size_t>(base), 255);
  for (const ClassMember& member : members) {
    const int id = words.IdOf(member.word);
    // The class index is stored negated: class 3 becomes -3. A word listed twice keeps its last
    // class and score.
    offsets[static_cast<size_t>(id)] = static_cast<int16_t>(-member.class_index);
    codes[static_cast<size_t>(id)] = ScoreCode(member.log_prob);
  }
  Append<uint32_t>(&image, v);
  Append<uint32_t>(&image, static_cast<uint32_t>(base));
  Append<uint32_t>(&image, static_cast<uint32_t>(class_count));
  for (int16_t offset : offsets) Append<int16_t>(&image, offset);
  for (uint8_t code : codes) image.push_back(static_cast<char>(code));
  // Keeps the bigram image aligned: with base 10 this block is 12 + 20 + 10 = 42 bytes, padded to
  // 48.
  Pad(&image);
  *out = image + bigram;
  return true;
}

bool WriteDoubleLevelModel(const DoubleLevelOptions& options, const std::string& high_image,
                           const std::string& low_image, std::string* out, std::string* error) {
  // Each level needs at least one bit, so either share ranges from 1 to 63.
  if (options.high_bits < 1 || options.low_bits < 1 ||
      options.high_bits + options.low_bits != 64) {
    *error = "the history bits add up to 64";
    return false;
  }
  quorra::engine::hmm::proto::DoubleLevelLanguageModelParams params;
  // mutable_common creates the submessage, so it is present even when the flag is false.
  params.mutable_common()->set_flag_3(options.sentence_start_history);
  params.set_string_2(options.high_class);
  params.set_string_3(options.low_class);
  params.set_int_4(options.high_bits);
  params.set_int_5(options.low_bits);
  std::string image;
  AppendMessage(params, &image);
  // Each payload has its own length in front, high level first, so the second can be found by
  // skipping the first and its padding.
  AppendSized(high_image, &image);
  AppendSized(low_image, &image);
  *out = image;
  return true;
}

}  // namespace ngram_tools
