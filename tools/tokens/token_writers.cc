/*
 * Builds binary images in memory as strings, section after section, through a persister that
 * appends to a string. Tries, flat vectors and encodings write themselves through it, while
 * fixed-width fields are copied in host byte order. Section order is the format: nothing but
 * lengths and padding separates the parts, so a reordered append changes what a loader sees.
 * Padding is counted from the start of the payload, which is why the class-name head is itself
 * padded to 8. A failed build, encode or write gives an empty string, which passes through the
 * head writer unchanged and reaches the caller as the error.
 */
#include "tools/tokens/token_writers.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "quorra/engine/hmm/internal/proto/forward_token_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/proto/token_dictionary_metadata.pb.h"
#include "quorra/engine/hmm/internal/proto/token_expander_metadata.pb.h"
#include "quorra/engine/hmm/internal/storage/flat_vector.h"
#include "quorra/engine/hmm/internal/storage/token_text_util.h"
#include "quorra/engine/hmm/internal/storage/trie_builder_factory.h"
#include "quorra/engine/hmm/internal/storage/unicode_block_encoding.h"
#include "quorra/engine/lib/memory_chunk.h"
#include "quorra/engine/lib/storage_persister.h"
#include "quorra/engine/lib/storage_stream.h"
#include "quorra/engine/lib/varint.h"

namespace quorra {
namespace engine {
namespace hmm {
namespace {

// Lets code that writes to a storage persister append to a string instead. The string is borrowed
// and must outlive the persister. Bytes appended to it directly between writes land in order,
// since no data is buffered here.
class StringPersister : public StoragePersisterInterface {
 public:
  explicit StringPersister(std::string* out) : out_(out) {}
  bool Write(const void* bytes, int32_t n) override {
    // A negative count would turn into a huge size_t in append, so it is refused first.
    if (n < 0) return false;
    out_->append(static_cast<const char*>(bytes), n);
    return true;
  }
  bool Flush() override { return true; }
  bool Close() override { return true; }

 private:
  std::string* out_;
};

// Counts from the start of the string, so it aligns a section only while the string holds the
// image from its first byte.
void Pad(std::string* s) { s->append(PaddingOf(s->size(), 8), '\0'); }

void AppendU32(std::string* s, uint32_t v) { s->append(reinterpret_cast<const char*>(&v), 4); }

// On a failed Build nothing has been appended, but earlier sections are still in `out`. Callers
// therefore drop the whole image and return an empty string.
bool AppendFlatVector(const std::vector<uint32_t>& values, std::string* out) {
  FlatVector<32u> vector;
  if (!vector.Build(values)) return false;
  StringPersister persister(out);
  return vector.Write(&persister);
}

void AppendMetadata(const std::string& bytes, std::string* out) {
  StringPersister persister(out);
  WriteLengthPrefixedString(bytes.data(), static_cast<uint32_t>(bytes.size()), 8, &persister);
}

}  // namespace

std::string WithDataFileHead(const std::string& class_name, const std::string& payload) {
  // An empty payload is the writers' failure result. Adding a head to it would make a non-empty
  // file and hide the failure from a caller that tests for empty.
  if (payload.empty()) return std::string();
  std::string out;
  StringPersister persister(&out);
  WriteLengthPrefixedString(class_name.data(), static_cast<uint32_t>(class_name.size()), 8,
                            &persister);
  out += payload;
  return out;
}

// Writes each table as a 16-bit count and 6-byte records (first, second, result), zero-padded to
// 8, then the metadata holding category, language and mode. Seven compound vowels take 2 + 7 * 6 =
// 44 bytes and 4 of padding; an empty table still takes 8, so three tables are present whatever
// their contents.
std::string WriteKoreanSMTokenDictionary(const HangulCombinationTable tables[3], int category,
                                         int language, int mode) {
  std::string out;
  for (int t = 0; t < 3; ++t) {
    const size_t start = out.size();
    const uint16_t count = static_cast<uint16_t>(tables[t].size());
    out.append(reinterpret_cast<const char*>(&count), 2);
    for (const auto& entry : tables[t]) {
      const uint16_t record[3] = {entry.first.first, entry.first.second, entry.second};
      out.append(reinterpret_cast<const char*>(record), sizeof(record));
    }
    // Measured from the table's own start. The tables before it end on a multiple of 8, so this
    // also aligns the image as a whole.
    out.append(PaddingOf(out.size() - start, 8), '\0');
  }
  proto::TokenDictionaryMetaData metadata;
  metadata.set_enum_1(proto::TokenDictionaryMetaData::KOREAN_SM_TOKEN_DICTIONARY);
  metadata.set_int_3(category);
  metadata.set_language(language);
  metadata.mutable_korean_sm_metadata()->set_enum_1(
      static_cast<proto::KoreanSMTokenDictionaryMetaData::ComposerMode>(mode));
  AppendMetadata(metadata.SerializeAsString(), &out);
  return out;
}

// Entries map two jamo indices to the index of their compound. Vowels and leading consonants count
// from 1 in Unicode jamo order, and finals do the same with 0 left for no final: {9, 1} -> 10 is ㅗ
// + ㅏ = ㅘ, and {1, 19} -> 3 is ㄱ + ㅅ = ㄳ.
void StandardHangulTables(bool doubles, HangulCombinationTable tables[3]) {
  // The caller's tables may hold old entries, and table 0 is assigned only with `doubles`, so it
  // has to be emptied here.
  for (int t = 0; t < 3; ++t) tables[t].clear();
  // Compound vowels: ㅘ ㅙ ㅚ ㅝ ㅞ ㅟ ㅢ.
  tables[1] = {{{9, 1}, 10},  {{9, 2}, 11},  {{9, 21}, 12}, {{14, 5}, 15},
               {{14, 6}, 16}, {{14, 21}, 17}, {{19, 21}, 20}};
  // Compound finals: ㄳ ㄵ ㄶ ㄺ ㄻ ㄼ ㄽ ㄾ ㄿ ㅀ ㅄ.
  tables[2] = {{{1, 19}, 3},  {{4, 22}, 5},  {{4, 27}, 6},  {{8, 1}, 9},
               {{8, 16}, 10}, {{8, 17}, 11}, {{8, 19}, 12}, {{8, 25}, 13},
               {{8, 26}, 14}, {{8, 27}, 15}, {{17, 19}, 18}};
  if (doubles) {
    tables[0] = {{{1, 1}, 2}, {{4, 4}, 5}, {{8, 8}, 9}, {{10, 10}, 11}, {{13, 13}, 14}};
    // Of the doubles only ㄲ (2) and ㅆ (20) exist as Hangul finals, hence two entries here against
    // five leading ones.
    tables[2][{1, 1}] = 2;
    tables[2][{19, 19}] = 20;
  }
}

// Lays all runs out in one target array with a parallel score array. For a run, `keys` holds its
// first source and `starts` the slot of that source, so source s of the run is at start + (s -
// first). That arithmetic needs one slot per source, whatever the number of its expansions.
std::string WriteDirectMappingTokenExpander(int type, int category, int language,
                                            bool pass_through,
                                            const std::vector<ExpansionRun>& runs) {
  proto::TokenExpanderMetaData metadata;
  metadata.set_enum_1(static_cast<proto::TokenExpanderMetaData::ExpanderType>(type));
  metadata.set_int_2(category);
  metadata.set_language(language);
  metadata.set_flag_4(pass_through);
  std::vector<uint32_t> keys;
  std::vector<uint32_t> starts;
  // Direct entries first; lists of several expansions go after them behind
  // an indirection.
  std::vector<int32_t> targets;
  std::vector<uint8_t> scores;
  // Remembers slot numbers rather than pointers into `targets`, which moves as it grows. The list
  // pointers refer to the caller's `runs`, which stays unchanged throughout.
  std::vector<std::pair<size_t, const std::vector<std::pair<uint32_t, uint8_t>>*>> lists;
  for (const ExpansionRun& run : runs) {
    keys.push_back(run.first_source);
    starts.push_back(static_cast<uint32_t>(targets.size()));
    for (const auto& list : run.targets) {
      if (list.size() == 1) {
        targets.push_back(static_cast<int32_t>(list[0].first));
        scores.push_back(list[0].second);
      } else {
        // The slot is reserved now and filled in once all direct slots exist. Its score byte
        // carries the list's length instead of a score. An empty list also comes here and gets
        // length 0.
        lists.emplace_back(targets.size(), &list);
        targets.push_back(0);
        scores.push_back(static_cast<uint8_t>(list.size()));
      }
    }
  }
  for (const auto& entry : lists) {
    // Bit 31 marks an indirection and the low bits give the list's first index. A run with targets
    // {a} and {b, c} becomes a, 0x80000002, b, c, with scores sa, 2, sb, sc.
    targets[entry.first] = static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(targets.size()));
    for (const auto& x : *entry.second) {
      targets.push_back(static_cast<int32_t>(x.first));
      scores.push_back(x.second);
    }
  }
  std::string out;
  AppendMetadata(metadata.SerializeAsString(), &out);
  if (!AppendFlatVector(keys, &out) || !AppendFlatVector(starts, &out)) return std::string();
  // The prefix counts bytes, not elements: 3 targets are stored as 12. The 8-byte prefix and the
  // padding keep the next section on a multiple of 8.
  uint64_t bytes = targets.size() * 4;
  out.append(reinterpret_cast<const char*>(&bytes), 8);
  out.append(reinterpret_cast<const char*>(targets.data()), bytes);
  Pad(&out);
  bytes = scores.size();
  out.append(reinterpret_cast<const char*>(&bytes), 8);
  out.append(reinterpret_cast<const char*>(scores.data()), bytes);
  Pad(&out);
  return out;
}

namespace {

std::string ExpanderMetadata(int type, int category, int language, bool pass_through) {
  proto::TokenExpanderMetaData metadata;
  metadata.set_enum_1(static_cast<proto::TokenExpanderMetaData::ExpanderType>(type));
  metadata.set_int_2(category);
  metadata.set_language(language);
  metadata.set_flag_4(pass_through);
  return metadata.SerializeAsString();
}

// The four bytes are in host order, as in AppendU32.
MemoryChunk U32Chunk(uint32_t v) {
  MemoryChunk chunk;
  chunk.Resize(4);
  std::memcpy(chunk.mutable_data(), &v, 4);
  return chunk;
}

}  // namespace

// Maps each source word, written as a varint key, to several 4-byte values in a multi-value trie.
// There is no pass-through parameter; the flag is stored as false.
std::string WriteTrieTokenExpander(
    int type, int category, int language,
    const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, uint8_t>>>>& sources) {
  std::vector<std::string> keys;
  keys.reserve(sources.size());
  std::vector<TrieBuilderEntry> entries;
  for (const auto& source : sources) {
    std::string key;
    AppendVarint32(&key, source.first);
    keys.push_back(key);
  }
  // Runs only after `keys` is complete, because the entries keep raw pointers into its strings.
  // Moving a short string while the vector grows would leave such a pointer dangling.
  for (size_t i = 0; i < sources.size(); ++i) {
    TrieBuilderEntry entry;
    entry.key = keys[i].data();
    entry.key_length = static_cast<int32_t>(keys[i].size());
    for (const auto& target : sources[i].second) {
      // Target and score share one word, so the target must fit in 24 bits; higher ones are
      // shifted out. Target 0x12 with score 5 is stored as 0x1205.
      entry.values.push_back(U32Chunk(target.first << 8 | target.second));
    }
    entries.push_back(entry);
  }
  TrieBuildOptions options;
  options.inner_trie_type = "MarisaTrie";
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder("MultiValueTrie"));
  std::unique_ptr<TrieInterface> trie(builder == nullptr ? nullptr
                                                         : builder->Build(options, &entries));
  if (trie == nullptr) return std::string();
  std::string out;
  AppendMetadata(ExpanderMetadata(type, category, language, false), &out);
  StringPersister persister(&out);
  if (!trie->Write(&persister)) return std::string();
  Pad(&out);
  return out;
}

// Writes plain u32 fields after the metadata: the source count, then per source its word, its
// target count and (word, score) pairs. One source with two targets takes 4 + 8 + 16 = 28 bytes.
// No padding follows.
std::string WriteInMemoryTokenExpander(
    int type, int category, int language, bool pass_through,
    const std::vector<std::pair<uint32_t, std::vector<std::pair<uint32_t, float>>>>& sources) {
  std::string out;
  AppendMetadata(ExpanderMetadata(type, category, language, pass_through), &out);
  AppendU32(&out, static_cast<uint32_t>(sources.size()));
  for (const auto& source : sources) {
    AppendU32(&out, source.first);
    AppendU32(&out, static_cast<uint32_t>(source.second.size()));
    for (const auto& target : source.second) {
      AppendU32(&out, target.first);
      uint32_t bits;
      // Copies the float's bit pattern; a cast would convert the number and lose its fraction.
      std::memcpy(&bits, &target.second, 4);
      AppendU32(&out, bits);
    }
  }
  return out;
}

// Stores two directions of lookup: the trie leads from a key to its token word, and the sorted
// value and node vectors lead from a token value back to the key's node. The entries point into
// `keys`, which must stay unchanged until the trie is built.
std::string WriteTrieTokenDictionary(const std::vector<TokenKey>& keys, int category,
                                     int language, uint32_t last_field) {
  std::vector<TrieBuilderEntry> entries;
  for (const TokenKey& key : keys) {
    TrieBuilderEntry entry;
    entry.key = key.key.data();
    entry.key_length = static_cast<int32_t>(key.key.size());
    entry.values.push_back(U32Chunk(key.id));
    entries.push_back(entry);
  }
  std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder("MarisaTrie"));
  std::unique_ptr<TrieInterface> trie(builder == nullptr ? nullptr
                                                         : builder->Build(TrieBuildOptions(),
                                                                          &entries));
  if (trie == nullptr) return std::string();
  std::vector<std::pair<uint32_t, uint32_t>> by_value;
  for (size_t i = 0; i < keys.size(); ++i) {
    // Build has filled in node_id by now, and entry i is taken to be still key i. The mask drops
    // the flag bits, so the sort follows the bare token value.
    by_value.emplace_back(keys[i].id & kTokenValueMask, static_cast<uint32_t>(entries[i].node_id));
  }
  // `values` must ascend, and sorting the pairs moves each node id along with its value.
  std::sort(by_value.begin(), by_value.end());
  std::vector<uint32_t> values;
  std::vector<uint32_t> nodes;
  for (const auto& entry : by_value) {
    values.push_back(entry.first);
    nodes.push_back(entry.second);
  }
  std::string out;
  StringPersister persister(&out);
  if (!trie->Write(&persister)) return std::string();
  Pad(&out);
  if (!AppendFlatVector(values, &out) || !AppendFlatVector(nodes, &out)) return std::string();
  AppendU32(&out, static_cast<uint32_t>(category));
  AppendU32(&out, static_cast<uint32_t>(language));
  AppendU32(&out, last_field);
  return out;
}

// Nests leading, vowel and final as Unicode does, so keys[s] is the syllable 0xAC00 + s with s =
// (l * 21 + v) * 28 + t. The expansion and gesture lexicon writers index the first 11172 keys this
// way, so neither the order nor the position of the lone jamo may change. For 각, l = 0, v = 0 and
// t = 1 give s = 1, key ㄱㅏㄱ and token value 2.
std::vector<TokenKey> StandardKoreanTokenKeys() {
  static const uint16_t kLeading[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141,
                                        0x3142, 0x3143, 0x3145, 0x3146, 0x3147, 0x3148, 0x3149,
                                        0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
  // Compound vowels are spelled as two simple ones, with 0 marking an unused second place: ㅘ is ㅗ,
  // ㅏ.
  static const uint16_t kVowels[21][2] = {
      {0x314F, 0}, {0x3150, 0}, {0x3151, 0}, {0x3152, 0}, {0x3153, 0}, {0x3154, 0},
      {0x3155, 0}, {0x3156, 0}, {0x3157, 0}, {0x3157, 0x314F}, {0x3157, 0x3150},
      {0x3157, 0x3163}, {0x315B, 0}, {0x315C, 0}, {0x315C, 0x3153}, {0x315C, 0x3154},
      {0x315C, 0x3163}, {0x3160, 0}, {0x3161, 0}, {0x3161, 0x3163}, {0x3163, 0}};
  // Row 0 is the syllable without a final. Clusters such as ㄳ are split in two, but ㄲ and ㅆ stay
  // single jamo.
  static const uint16_t kTrailing[28][2] = {
      {0, 0},           {0x3131, 0},      {0x3132, 0},      {0x3131, 0x3145}, {0x3134, 0},
      {0x3134, 0x3148}, {0x3134, 0x314E}, {0x3137, 0},      {0x3139, 0},      {0x3139, 0x3131},
      {0x3139, 0x3141}, {0x3139, 0x3142}, {0x3139, 0x3145}, {0x3139, 0x314C}, {0x3139, 0x314D},
      {0x3139, 0x314E}, {0x3141, 0},      {0x3142, 0},      {0x3142, 0x3145}, {0x3145, 0},
      {0x3146, 0},      {0x3147, 0},      {0x3148, 0},      {0x314A, 0},      {0x314B, 0},
      {0x314C, 0},      {0x314D, 0},      {0x314E, 0}};
  std::vector<TokenKey> keys;
  // Starts at 1, which leaves token value 0 unassigned.
  uint32_t index = 1;
  for (int l = 0; l < 19; ++l) {
    for (int v = 0; v < 21; ++v) {
      for (int t = 0; t < 28; ++t) {
        TokenKey key;
        key.key = CodepointToUtf8(kLeading[l]);
        for (uint16_t c : kVowels[v]) {
          if (c != 0) key.key += CodepointToUtf8(c);
        }
        for (uint16_t c : kTrailing[t]) {
          if (c != 0) key.key += CodepointToUtf8(c);
        }
        key.id = index++ | kCompleteTokenBit;
        keys.push_back(key);
      }
    }
  }
  // The lone compatibility jamo: consonants are initial tokens.
  for (int c = 0x3131; c <= 0x3163; ++c) {
    TokenKey key;
    key.key = CodepointToUtf8(c);
    // Numbering runs on from the syllables: ㄱ gets value 11173 and ㅏ, the first vowel at 0x314F,
    // gets 11203.
    key.id = index++ | (c <= 0x314E ? kInitialTokenBit : kCompleteTokenBit);
    keys.push_back(key);
  }
  return keys;
}

namespace {

// Common layout of the direct and simple mapping dictionaries: four u32 fields, 16 bytes in all,
// then the pairs split into two parallel vectors. Pairs keep the caller's order; nothing is sorted
// here.
std::string HeaderedPairs(int category, int language, bool case_sensitive, bool reversed,
                          const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  std::string out;
  AppendU32(&out, static_cast<uint32_t>(category));
  AppendU32(&out, static_cast<uint32_t>(language));
  AppendU32(&out, case_sensitive ? 1u : 0u);
  AppendU32(&out, reversed ? 1u : 0u);
  std::vector<uint32_t> first;
  std::vector<uint32_t> second;
  for (const auto& p : pairs) {
    first.push_back(p.first);
    second.push_back(p.second);
  }
  if (!AppendFlatVector(first, &out) || !AppendFlatVector(second, &out)) return std::string();
  return out;
}

}  // namespace

std::string WriteDirectTokenDictionary(int category, int language, bool case_sensitive,
                                       bool reversed,
                                       const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
  return HeaderedPairs(category, language, case_sensitive, reversed, ranges);
}

std::string WriteSimpleMappingTokenDictionary(
    int category, int language, bool case_sensitive, bool reversed,
    const std::vector<std::pair<uint32_t, uint32_t>>& mapping) {
  return HeaderedPairs(category, language, case_sensitive, reversed, mapping);
}

// Builds the trie twice. Token numbers follow node ids, which are known only after a build, while
// the trie's values are ranges of those numbers. The first build uses zero values to learn the
// node ids, and the second stores the ranges.
std::string WriteForwardTokenDictionary(const std::vector<ForwardToken>& tokens,
                                        const std::string& metadata_bytes,
                                        const std::string& prefix_scores) {
  proto::ForwardTokenDictionaryMetaData metadata;
  if (!metadata.ParseFromString(metadata_bytes)) return std::string();
  // Stays null without flag_9, and the keys are then stored as given.
  std::unique_ptr<TokenEncodingInterface> key_encoding;
  if (metadata.flag_9()) {
    key_encoding.reset(new UnicodeBlockEncoding(false));
    if (!key_encoding->Init(metadata.int_4())) return std::string();
  }
  // Distinct keys, as stored.
  std::map<std::string, std::vector<size_t>> by_key;
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string key = tokens[i].key;
    if (key_encoding != nullptr &&
        !key_encoding->Encode(tokens[i].key.data(), static_cast<int>(tokens[i].key.size()), &key)) {
      return std::string();
    }
    // Groups by the stored form of the key, so tokens sharing it end up next to each other, in
    // input order.
    by_key[key].push_back(i);
  }
  std::vector<std::string> keys;
  for (const auto& entry : by_key) keys.push_back(entry.first);
  // Entries point into `keys`, which must not change after this. Both builds pass the same keys in
  // the same order, since the node ids of the first are written beside the trie of the second.
  auto build = [&keys](const std::vector<uint32_t>* values, std::vector<TrieBuilderEntry>* entries) {
    entries->clear();
    for (size_t k = 0; k < keys.size(); ++k) {
      TrieBuilderEntry entry;
      entry.key = keys[k].data();
      entry.key_length = static_cast<int32_t>(keys[k].size());
      entry.values.push_back(U32Chunk(values == nullptr ? 0 : (*values)[k]));
      entries->push_back(entry);
    }
    std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilder("MarisaTrie"));
    return std::unique_ptr<TrieInterface>(builder == nullptr ? nullptr
                                                             : builder->Build(TrieBuildOptions(),
                                                                              entries));
  };
  std::vector<TrieBuilderEntry> entries;
  if (build(nullptr, &entries) == nullptr) return std::string();
  // Token indices in key-id order, so that each key's tokens are a range.
  std::vector<size_t> order(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&entries](size_t a, size_t b) { return entries[a].node_id < entries[b].node_id; });
  std::vector<uint32_t> values(keys.size());
  std::vector<uint32_t> ids, scores, meta, codes, nodes;
  for (size_t k : order) {
    const uint32_t first = static_cast<uint32_t>(ids.size());
    for (size_t t : by_key[keys[k]]) {
      // Token values start at 1, while the ranges in `values` count positions from 0.
      const uint32_t value = static_cast<uint32_t>(ids.size()) + 1;
      ids.push_back(value | tokens[t].flags);
      scores.push_back(tokens[t].score);
      meta.push_back(tokens[t].meta);
      codes.push_back(value);
      nodes.push_back(static_cast<uint32_t>(entries[k].node_id));
    }
    // Packs a half-open range, start in the low half and end in the high half. If the first key
    // has two tokens and the next has one, they get 0x00020000 and 0x00030002.
    values[k] = first | static_cast<uint32_t>(ids.size()) << 16;
  }
  // The end of a range has 16 bits, so more than 65535 tokens cannot be expressed. Checking after
  // the loop is enough, as the packed values are not used before this point.
  if (ids.size() > 0xFFFF) return std::string();
  std::unique_ptr<TrieInterface> trie = build(&values, &entries);
  if (trie == nullptr) return std::string();
  std::string out;
  StringPersister persister(&out);
  if (!trie->Write(&persister)) return std::string();
  Pad(&out);
  AppendMetadata(metadata.SerializeAsString(), &out);
  // Five parallel vectors with one element per token, in this order. A node id is repeated for
  // each token of its key.
  for (const auto* v : {&ids, &scores, &meta, &codes, &nodes}) {
    if (!AppendFlatVector(*v, &out)) return std::string();
  }
  // A custom encoding follows as its class name and saved state, so that section is present only
  // for this encode type.
  if (metadata.encode_type() == proto::ForwardTokenDictionaryMetaData::CUSTOM_ENCODING) {
    UnicodeBlockEncoding encoding;
    if (!encoding.Init(metadata.int_4())) return std::string();
    const std::string name = encoding.GetClassName();
    WriteLengthPrefixedString(name.data(), static_cast<uint32_t>(name.size()), 8, &persister);
    if (!encoding.Save(&persister)) return std::string();
    Pad(&out);
  }
  // The length is written even when there are no scores, so an empty `prefix_scores` still takes 8
  // bytes.
  const uint64_t size = prefix_scores.size();
  out.append(reinterpret_cast<const char*>(&size), 8);
  out += prefix_scores;
  Pad(&out);
  return out;
}

// Leaves flags and score at their defaults. The writer numbers tokens by trie node, so a
// syllable's token value here need not match its value among the standard keys.
std::string WriteKoreanGestureLexicon() {
  std::vector<ForwardToken> tokens;
  const std::vector<TokenKey> keys = StandardKoreanTokenKeys();
  for (size_t s = 0; s < 11172; ++s) {
    ForwardToken token;
    token.key = keys[s].key;
    // The number of jamo in the spelling: 2 for 가, up to 5 for a compound vowel with a cluster
    // final, as in ㄱㅗㅏㄱㅅ.
    token.meta = static_cast<uint32_t>(CountUtf8Characters(keys[s].key));
    tokens.push_back(token);
  }
  proto::ForwardTokenDictionaryMetaData metadata;
  metadata.set_int_1(0);
  metadata.set_string_2("*");
  metadata.add_string_3("");
  // int_4 is also the language that the key encoding is initialised with, because flag_9 is set
  // below.
  metadata.set_int_4(9);
  metadata.set_flag_5(true);
  metadata.set_encode_type(proto::ForwardTokenDictionaryMetaData::VARINT_CODE);
  metadata.set_flag_7(true);
  metadata.set_flag_9(true);
  return WriteForwardTokenDictionary(tokens, metadata.SerializeAsString(), std::string());
}

}  // namespace hmm
}  // namespace engine
}  // namespace quorra
