/*
 * Turns a set of keys into a double-array trie and, for fixed-size values, into an image that
 * pairs the trie with a hash-based map from key to value slot. The trie path sorts and checks the
 * keys, then places one node at a time from a stack of key ranges. The map path tries seeds until
 * the keys' position pairs form a forest, which gives each key a slot of its own. The combined
 * path runs both, orders the values by those slots and joins the parts with 8-byte padding.
 * Failures return false with a message in the error string.
 */
#include "tools/darts/darts_builder.h"

#include <algorithm>
#include <numeric>
#include <sstream>

#include "marisa/grimoire/io/writer.h"
#include "marisa/grimoire/vector/bit-vector.h"
#include "util/hash/murmur.h"

namespace darts_tools {
namespace {

// Labels are single bytes, so base ^ label stays inside the base's own block of 256 units. The
// fresh-block search and the growth of the arrays rely on this.
constexpr uint32_t kBlock = 256;
// Units searched for a node's children before a fresh block is taken.
constexpr size_t kWindow = 16 * kBlock;

void AppendU32(uint32_t v, std::string* out) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}
void AppendU64(uint64_t v, std::string* out) {
  for (int i = 0; i < 8; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}
void Pad8(std::string* out) {
  while (out->size() % 8 != 0) out->push_back('\0');
}
// The stored length leaves out the padding. Five bytes appended at offset 16 take 8 for the
// length, 5 for the data and 3 zeros, ending at 32; padding counts from the start of the output
// string.
void AppendSized(const std::string& bytes, std::string* out) {
  AppendU64(bytes.size(), out);
  out->append(bytes);
  Pad8(out);
}

// Keeps references, so both vectors must outlive the builder. Keys must be sorted, distinct and
// free of 0 bytes, and values must fit in 31 bits; BuildDoubleArray ensures this.
class DoubleArrayBuilder {
 public:
  DoubleArrayBuilder(const std::vector<std::string>& keys, const std::vector<uint32_t>& values)
      : keys_(keys), values_(values) {}

  bool Build(std::string* units, std::string* error);

 private:
  struct Task {
    size_t begin, end, depth;
    uint32_t id;
  };

  bool IsFree(uint64_t q) const { return q >= used_.size() || !used_[q]; }
  void Use(uint32_t q) {
    if (q >= used_.size()) {
      const size_t size = (static_cast<size_t>(q) / kBlock + 1) * kBlock;
      used_.resize(size, false);
      units_.resize(size, 0);
    }
    used_[q] = true;
  }
  // Offsets below 2^21 are stored shifted left by 10. Larger ones need a zero low byte and are
  // shifted by 2 with bit 9 as a flag: 0x200000 becomes 0x800200. Both forms leave the label byte,
  // bit 8 and bit 31 free.
  static bool Encodable(uint32_t rel) { return rel < (1U << 21) || ((rel & 0xFF) == 0 && rel < (1U << 29)); }
  bool Fits(const std::vector<uint8_t>& labels, uint32_t id, uint32_t base) const;
  bool FindBase(const std::vector<uint8_t>& labels, uint32_t id, uint32_t* base);

  const std::vector<std::string>& keys_;
  const std::vector<uint32_t>& values_;
  std::vector<uint32_t> units_;
  std::vector<bool> used_;
  std::vector<bool> base_used_;
  size_t first_free_ = 1;
};

bool DoubleArrayBuilder::Fits(const std::vector<uint8_t>& labels, uint32_t id, uint32_t base) const {
  // A base serves one node only: a unit at q with label c then belongs to
  // the node whose base is q ^ c, so no walk can take another node's child.
  if (!Encodable(id ^ base) || (base < base_used_.size() && base_used_[base])) return false;
  for (uint8_t c : labels) {
    const uint32_t q = base ^ c;
    if (q == 0 || !IsFree(q)) return false;
  }
  return true;
}

bool DoubleArrayBuilder::FindBase(const std::vector<uint8_t>& labels, uint32_t id,
                                  uint32_t* base) {
  // Only the last blocks are searched: the build stays linear and a node's
  // children stay near the nodes placed just before them.
  while (first_free_ < used_.size() && used_[first_free_]) ++first_free_;
  const size_t window = used_.size() > kWindow ? used_.size() - kWindow : 1;
  for (size_t p = std::max(first_free_, window); p < used_.size(); ++p) {
    if (used_[p]) continue;
    // Picks the base that puts the first child on p: for p = 300 and label 97 it is 333, and 333 ^
    // 97 gives 300 again. Labels are never empty, because a task covers at least one key.
    const uint32_t candidate = static_cast<uint32_t>(p) ^ labels[0];
    if (Fits(labels, id, candidate)) {
      *base = candidate;
      return true;
    }
  }
  // A fresh block; its low byte equal to the node's keeps the offset
  // encodable however large the array grows.
  const uint64_t block = (used_.size() + kBlock - 1) / kBlock * kBlock;
  // With id 0x123 and 0x400 units in use, the candidate is 0x423 and the offset 0x500, a multiple
  // of 256.
  const uint64_t candidate = block | (id & 0xFF);
  if (candidate + kBlock >= (1ULL << 29)) return false;
  *base = static_cast<uint32_t>(candidate);
  if (!Fits(labels, id, *base)) return false;
  return true;
}

bool DoubleArrayBuilder::Build(std::string* units, std::string* error) {
  // Reserves the root and allocates the first block, so an empty key set still yields 256 units.
  Use(0);
  std::vector<Task> tasks;
  if (!keys_.empty()) tasks.push_back({0, keys_.size(), 0, 0});
  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    // Children of the node: label 0 for the key that ends here (sorted
    // first), then each distinct next byte with its range of keys.
    std::vector<uint8_t> labels;
    std::vector<size_t> starts;
    for (size_t i = task.begin; i < task.end; ++i) {
      const std::string& key = keys_[i];
      const uint8_t label = key.size() > task.depth ? static_cast<uint8_t>(key[task.depth]) : 0;
      if (labels.empty() || labels.back() != label) {
        labels.push_back(label);
        starts.push_back(i);
      }
    }
    starts.push_back(task.end);
    uint32_t base = 0;
    if (!FindBase(labels, task.id, &base)) {
      *error = "double array too large";
      return false;
    }
    if (base >= base_used_.size()) base_used_.resize((base / kBlock + 1) * kBlock, false);
    base_used_[base] = true;
    const uint32_t rel = task.id ^ base;
    // This reference is valid only until Use grows units_, which is why the loop below indexes
    // units_[task.id] afresh. The offset is OR-ed in because the parent has already stored this
    // node's label in the low byte.
    uint32_t& unit = units_[task.id];
    unit |= rel < (1U << 21) ? (rel << 10) : ((rel << 2) | (1U << 9));
    // Children are pushed last first, so that subtrees are laid out in key
    // order: lookups of neighbouring keys then touch neighbouring units.
    for (size_t j = labels.size(); j-- > 0;) {
      const uint32_t child = base ^ labels[j];
      Use(child);
      if (labels[j] == 0) {
        units_[task.id] |= 1U << 8;
        // Keys are distinct, so label 0 covers exactly one key. Bit 31 marks a value unit: value 7
        // is stored as 0x80000007.
        units_[child] = values_[starts[j]] | (1U << 31);
      } else {
        units_[child] = labels[j];
        tasks.push_back({starts[j], starts[j + 1], task.depth + 1, child});
      }
    }
  }
  units->clear();
  for (uint32_t u : units_) AppendU32(u, units);
  return true;
}

std::string BitVectorImage(const std::vector<bool>& bits) {
  marisa::grimoire::vector::BitVector vector;
  for (bool bit : bits) vector.push_back(bit);
  // The two false arguments leave out the select indexes; the rank index is still built.
  vector.build(false, false);
  std::ostringstream stream;
  marisa::grimoire::io::Writer writer;
  writer.open(stream);
  vector.write(writer);
  return stream.str();
}

// Union-find over the 2n positions, to see whether the keys' position pairs
// form a forest.
struct Forest {
  std::vector<uint32_t> parent;
  explicit Forest(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
  uint32_t Find(uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  }
  // Returns false when both positions are already connected, since one more edge would close a
  // cycle.
  bool Join(uint32_t a, uint32_t b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return false;
    parent[a] = b;
    return true;
  }
};

}  // namespace

bool BuildDoubleArray(const std::vector<std::string>& keys, const std::vector<uint32_t>* values,
                      std::string* units, std::string* error) {
  std::vector<size_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<std::string> sorted;
  std::vector<uint32_t> sorted_values;
  for (size_t i : order) {
    if (keys[i].find('\0') != std::string::npos) {
      *error = "a key holds a 0 byte";
      return false;
    }
    // Sorting makes equal keys adjacent, so comparing with the previous one is enough.
    if (!sorted.empty() && sorted.back() == keys[i]) {
      *error = "duplicate key";
      return false;
    }
    const uint32_t value = values != nullptr ? (*values)[i] : 0;
    if (value >= (1U << 31)) {
      *error = "value above 31 bits";
      return false;
    }
    sorted.push_back(keys[i]);
    sorted_values.push_back(value);
  }
  return DoubleArrayBuilder(sorted, sorted_values).Build(units, error);
}

bool BuildValueMap(const std::vector<std::string>& keys, uint64_t seed, std::string* image,
                   std::vector<uint32_t>* key_index, std::string* error) {
  const uint64_t n64 = 2 * static_cast<uint64_t>(keys.size()) + 1;
  // The limit keeps 2 * n within 32 bits, which the uint32_t root loop below depends on.
  if (n64 > 0x7FFFFFFF) {
    *error = "too many keys";
    return false;
  }
  const uint32_t n = static_cast<uint32_t>(n64);
  for (int attempt = 0; attempt < 1000; ++attempt, ++seed) {
    std::vector<std::pair<uint32_t, uint32_t>> ends(keys.size());
    Forest forest(2 * static_cast<size_t>(n));
    bool acyclic = true;
    for (size_t i = 0; i < keys.size() && acyclic; ++i) {
      const uint64_t h = MurmurHash64A(keys[i].data(), keys[i].size(), seed);
      // The low half of the hash picks a position in [0, n), the high half one in [n, 2n). With n
      // = 7, halves 16 and 10 give 2 and 10.
      ends[i] = {static_cast<uint32_t>(h) % n, n + static_cast<uint32_t>(h >> 32) % n};
      acyclic = forest.Join(ends[i].first, ends[i].second);
    }
    if (!acyclic) continue;
    // Root every tree and give each key the endpoint further from the root;
    // A's bits then make the reader pick that endpoint: equal bits select
    // the first position, different bits the second.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> adjacent(2 * static_cast<size_t>(n));
    for (uint32_t i = 0; i < keys.size(); ++i) {
      adjacent[ends[i].first].push_back({ends[i].second, i});
      adjacent[ends[i].second].push_back({ends[i].first, i});
    }
    std::vector<bool> a(2 * static_cast<size_t>(n), false), b(2 * static_cast<size_t>(n), false);
    std::vector<bool> seen(2 * static_cast<size_t>(n), false);
    std::vector<uint32_t> position(keys.size());
    std::vector<uint32_t> stack;
    for (uint32_t root = 0; root < 2 * n; ++root) {
      if (seen[root]) continue;
      seen[root] = true;
      stack.push_back(root);
      while (!stack.empty()) {
        const uint32_t u = stack.back();
        stack.pop_back();
        for (const auto& [v, key] : adjacent[u]) {
          // In a forest the only neighbour already seen is the one u was reached from. Every other
          // v is visited once and takes the key of that edge, so no two keys share a position.
          if (seen[v]) continue;
          seen[v] = true;
          a[v] = v < n ? a[u] : !a[u];
          b[v] = true;
          position[key] = v;
          stack.push_back(v);
        }
      }
    }
    // Index = number of used positions before the key's own.
    std::vector<uint32_t> rank(2 * static_cast<size_t>(n) + 1, 0);
    // If positions 2, 9 and 10 are used, the key at 9 gets index 1. Indexes thus run from 0 to the
    // key count minus one without gaps.
    for (size_t p = 0; p < 2 * static_cast<size_t>(n); ++p) rank[p + 1] = rank[p] + (b[p] ? 1 : 0);
    key_index->resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) (*key_index)[i] = rank[position[i]];
    image->clear();
    AppendU64(seed, image);
    AppendU32(n, image);
    // Fills the header to 16 bytes, so the sized parts start on a multiple of 8.
    AppendU32(0, image);
    AppendSized(BitVectorImage(a), image);
    AppendSized(BitVectorImage(b), image);
    return true;
  }
  *error = "no seed gives the keys distinct positions (duplicate keys?)";
  return false;
}

bool BuildDartsCloneTrieImage(const std::vector<std::string>& keys,
                              const std::vector<std::string>& values, uint32_t value_size,
                              std::string* image, std::string* error) {
  if (values.size() != keys.size()) {
    *error = "one value per key";
    return false;
  }
  std::string units, value_map;
  std::vector<uint32_t> key_index;
  // The trie stores 0 for each key, as the real values are found through the map. Building it
  // first rejects duplicates before any seeds are tried.
  if (!BuildDoubleArray(keys, nullptr, &units, error) ||
      !BuildValueMap(keys, 0, &value_map, &key_index, error)) {
    return false;
  }
  std::string value_bytes(keys.size() * static_cast<size_t>(value_size), '\0');
  for (size_t i = 0; i < keys.size(); ++i) {
    if (values[i].size() != value_size) {
      *error = "a value of another size";
      return false;
    }
    // Index 2 with 4-byte values fills bytes 8 to 11. The size check above keeps replace from
    // shifting later values.
    value_bytes.replace(key_index[i] * static_cast<size_t>(value_size), value_size, values[i]);
  }
  *image = AssembleDartsCloneTrieImage(keys.size(), value_size, units, value_map, value_bytes);
  return true;
}

std::string AssembleDartsCloneTrieImage(uint64_t num_keys, uint64_t value_size,
                                        const std::string& units, const std::string& value_map,
                                        const std::string& values) {
  std::string image;
  AppendU64(num_keys, &image);
  AppendU64(value_size, &image);
  AppendSized(units, &image);
  AppendSized(value_map, &image);
  // The values carry no length of their own; callers must pass num_keys * value_size bytes, so the
  // first two fields give it.
  image.append(values);
  Pad8(&image);
  return image;
}

}  // namespace darts_tools
