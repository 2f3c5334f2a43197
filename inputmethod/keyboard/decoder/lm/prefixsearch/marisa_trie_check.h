// Structural check of a serialized marisa-trie Trie before it is mapped.
//
// marisa maps a trie's tables without looking at them: a damaged rank
// count, node link or tail offset makes its searches read far outside the
// mapped bytes. The check walks the same layout marisa maps (header, then
// the LOUDS trie: its bit vectors, bases, extras, tail, next trie, cache and
// trailing counts) and accepts only tries on which every search stays inside
// the tables: each bit vector's counts and rank/select indexes match its
// bits, the LOUDS bits form a tree in breadth-first order, all per-node
// tables are sized to the node count, every link names a node of the next
// trie or a string of the tail, and every cache entry agrees with the node
// it caches.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_LM_PREFIXSEARCH_MARISA_TRIE_CHECK_H_
#define INPUTMETHOD_KEYBOARD_DECODER_LM_PREFIXSEARCH_MARISA_TRIE_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace keyboard {
namespace decoder {

// Checks the trie at the start of [data, data + size), which must be aligned
// to 8 bytes. On success sets *trie_size to the trie's byte count; on failure
// leaves a description in *error.
bool CheckMarisaTrie(const uint8_t* data, size_t size, size_t* trie_size, std::string* error);

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_LM_PREFIXSEARCH_MARISA_TRIE_CHECK_H_
