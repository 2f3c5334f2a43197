/*
 * Maps a lexicon from its serialized pieces, checks it, and then answers lookups between words,
 * trie nodes, term ids and log-probabilities. Map has to succeed before any lookup, because the
 * lookups index the mapped vectors on the strength of the counts it compared. Rank over a flag
 * vector turns a sparse position into a dense index, and select turns it back. Log-probabilities
 * are stored as quantized magnitudes and negated when read.
 */
#include "inputmethod/keyboard/lm/louds/louds_lexicon.h"

#include <algorithm>
#include <cmath>

#include "base/stringprintf.h"
#include "inputmethod/keyboard/decoder/internal/reserved_terms.h"

namespace keyboard {
namespace lm {
namespace louds {
namespace {

constexpr int kValueBits = 8;
// Term ids are 16-bit labels of the n-gram trie.
constexpr uint64_t kTermIdSpace = 65536;

// Bytes still to come after a first byte, as the decoding core reads them.
uint8_t FollowingBytes(uint8_t first) {
  // Tested from the highest range down, since a byte such as 0xF0 also passes the lower tests.
  // 0xC3, the first byte of "é", gives 1.
  if (first >= 0xF0) return 3;
  if (first >= 0xE0) return 2;
  if (first >= 0xC0) return 1;
  return 0;
}

}  // namespace

bool IsValidQuantizerMax(float max) { return std::isfinite(max) && max >= 0.0f; }

// A quantizer with maximum 0 stands in until Map replaces it, so quantizer() never dereferences
// null.
LoudsLexicon::LoudsLexicon() : quantizer_(new EqualSizeBinQuantizer(0.0f, kValueBits)) {}

// After a false return the members read so far keep their new contents while the quantizer is
// still the earlier one, so the lexicon must not be used.
bool LoudsLexicon::Map(PieceReader* reader, std::string* error) {
  // Parent links are needed because NodeString climbs from a node to the root.
  if (!trie_.Map(reader, "lexicon", /*needs_parents=*/true, error)) return false;
  uint8_t has_prefix_log_probs = 0;
  // The pieces are read one after another from the same reader, so this order must match the
  // serialized one. The first failure skips the remaining reads.
  if (!reader->ReadBitVector("lexicon term-id flags", kNeedsNoSelect, &termid_flags_) ||
      !reader->ReadBitVector("lexicon prefix flags", kNeedsNoSelect, &prefix_flags_) ||
      !reader->ReadVector("lexicon prefix values", &prefix_values_) ||
      !reader->ReadPaddedU8("lexicon prefix flag", &has_prefix_log_probs) ||
      !reader->ReadPaddedF32("lexicon quantizer maximum", &prefix_quantizer_max_) ||
      !reader->ReadPaddedU32("lexicon term-id limit", &termid_limit_)) {
    *error = reader->error();
    return false;
  }
  has_prefix_log_probs_ = has_prefix_log_probs != 0;

  const size_t terminals = trie_.num_terminals();
  // Without a limit each word gets an id, 4 + t. At most 65532 words fit, the last one taking id
  // 65535.
  if (termid_limit_ == 0) {
    if (terminals + lm::kFirstOrdinaryTermId > kTermIdSpace) {
      *error = StringPrintf("lexicon: %zu words do not fit 16-bit term ids", terminals);
      return false;
    }
  } else {
    if (termid_flags_.size() != terminals) {
      *error =
          StringPrintf("lexicon: %zu term-id flags for %zu words", termid_flags_.size(), terminals);
      return false;
    }
    // The lower bound is tested first so that the unsigned subtraction cannot wrap. A limit of 10
    // covers ids 4 to 9 and so needs at least 6 flagged words.
    if (termid_limit_ < static_cast<uint32_t>(lm::kFirstOrdinaryTermId) ||
        termid_limit_ > kTermIdSpace ||
        termid_limit_ - lm::kFirstOrdinaryTermId > termid_flags_.num_1s()) {
      *error = StringPrintf("lexicon: term-id limit %u for %zu flagged words", termid_limit_,
                            termid_flags_.num_1s());
      return false;
    }
    // The flags are read without demanding a select index, since only this case needs one: Word
    // uses Select1 to get from an id back to its word.
    if (!termid_flags_.has_select1()) {
      *error = "lexicon term-id flags: select1 index is missing";
      return false;
    }
  }
  // PrefixLogProb indexes the values by the rank of a set flag, so equal counts keep that index in
  // range.
  if (has_prefix_log_probs_ && prefix_values_.size() != prefix_flags_.num_1s()) {
    *error = StringPrintf("lexicon: %zu prefix values for %zu prefix flags", prefix_values_.size(),
                          prefix_flags_.num_1s());
    return false;
  }
  // Checked even without prefix values, because the same quantizer decodes the word values in
  // TerminalValue.
  if (!IsValidQuantizerMax(prefix_quantizer_max_)) {
    *error = StringPrintf("lexicon: invalid quantizer maximum %g",
                          static_cast<double>(prefix_quantizer_max_));
    return false;
  }
  if (!CheckUtf8Paths(error)) return false;
  quantizer_.reset(new EqualSizeBinQuantizer(prefix_quantizer_max_, kValueBits));
  return true;
}

// The decoding core reads a byte lexicon one UTF-8 character at a time: it
// stops the process on a continuation byte where a character starts, and on
// a node inside a character that has no child. Such a lexicon is refused
// here instead.
bool LoudsLexicon::CheckUtf8Paths(std::string* error) const {
  const size_t nodes = static_cast<size_t>(trie_.num_nodes());
  std::vector<uint8_t> pending(nodes, 0);  // bytes still to come at the node
  std::vector<bool> has_child(nodes, false);
  bool ok = true;
  // Relies on a parent being visited before its children, as a child takes its count from the
  // parent's entry. For "é", the node of 0xC3 gets 1 and its child 0xA9 gets 0, so the character
  // is complete there.
  trie_.ForEachEdge([&](int32_t node, int32_t parent) {
    // The callback cannot end the walk, so later edges are skipped and the first error message is
    // kept.
    if (!ok) return;
    const uint8_t byte = trie_.label(node);
    has_child[static_cast<size_t>(parent)] = true;
    const uint8_t before = pending[static_cast<size_t>(parent)];
    if (before > 0) {
      pending[static_cast<size_t>(node)] = static_cast<uint8_t>(before - 1);
    } else if (byte >= 0x80 && byte <= 0xBF) {
      *error = StringPrintf("lexicon: node %d starts a character with byte 0x%02X", node, byte);
      ok = false;
    } else {
      pending[static_cast<size_t>(node)] = FollowingBytes(byte);
    }
  });
  if (!ok) return false;
  // Has to wait for the end of the walk, when it is known which nodes have children. A node with
  // bytes still to come is fine if a child carries the count on.
  for (size_t node = 0; node < nodes; ++node) {
    if (pending[node] > 0 && !has_child[node]) {
      *error = StringPrintf("lexicon: path to node %zu ends inside a UTF-8 character", node);
      return false;
    }
  }
  return true;
}

uint16_t LoudsLexicon::TermId(std::string_view word) const {
  // Reserved terms come first, so their ids win even if the trie spells the same text.
  const int reserved = lm::ReservedTermId(word);
  if (reserved < lm::kFirstOrdinaryTermId) return static_cast<uint16_t>(reserved);
  const int32_t node = FindNode(word);
  const int64_t t = trie_.TerminalIndex(node);
  // This one test has to cover both a word the trie lacks and a node where no word ends.
  if (t < 0) return lm::kUnknownTermId;
  if (termid_limit_ == 0) return static_cast<uint16_t>(lm::kFirstOrdinaryTermId + t);
  // With flags 1, 0, 1 the word at t = 2 has one set flag before it and gets id 5, while the word
  // at t = 1 is unknown.
  if (!termid_flags_.Get(static_cast<size_t>(t))) return lm::kUnknownTermId;
  return static_cast<uint16_t>(lm::kFirstOrdinaryTermId +
                               termid_flags_.Rank1(static_cast<size_t>(t)));
}

// Reverses TermId. With flags 1, 0, 1, id 5 becomes t = 1, and Select1(1) gives terminal 2. Ids
// below 4 return early, so the subtraction cannot wrap.
std::string LoudsLexicon::Word(uint32_t term_id) const {
  if (term_id < static_cast<uint32_t>(lm::kFirstOrdinaryTermId)) {
    return lm::ReservedTermString(static_cast<int>(term_id));
  }
  size_t t = term_id - lm::kFirstOrdinaryTermId;
  if (termid_limit_ != 0) {
    if (term_id >= termid_limit_) return std::string();
    t = termid_flags_.Select1(t);
    if (t == MappedBitVector::kNotFound) return std::string();
  }
  const int32_t node = trie_.TerminalNode(t);
  if (node < 0) return std::string();
  return NodeString(node);
}

std::string LoudsLexicon::NodeString(int32_t node) const {
  std::string text;
  if (node >= trie_.num_nodes()) return text;
  // Node 0 is the root and adds no byte. Labels are collected last to first, so "car" is gathered
  // as "rac" and then reversed. The root and negative nodes give "".
  for (; node > 0; node = trie_.Parent(node)) text.push_back(static_cast<char>(trie_.label(node)));
  std::reverse(text.begin(), text.end());
  return text;
}

bool LoudsLexicon::TerminalValue(int32_t node, float* value) const {
  const int64_t t = trie_.TerminalIndex(node);
  // `*value` is left untouched when no word ends at the node.
  if (t < 0) return false;
  *value = -quantizer_->Decode(trie_.value(static_cast<size_t>(t)));
  return true;
}

bool LoudsLexicon::PrefixLogProb(int32_t node, float* value) const {
  // The flag for stored values is tested first because Map compares the counts only when it is
  // set. The size test is needed as Map does not compare the number of prefix flags with the
  // number of nodes. With flags 0, 1, 1, node 2 reads value 1.
  if (!has_prefix_log_probs_ || node < 0 || static_cast<size_t>(node) >= prefix_flags_.size() ||
      !prefix_flags_.Get(static_cast<size_t>(node))) {
    return false;
  }
  *value = -quantizer_->Decode(prefix_values_[prefix_flags_.Rank1(static_cast<size_t>(node))]);
  return true;
}

}  // namespace louds
}  // namespace lm
}  // namespace keyboard
