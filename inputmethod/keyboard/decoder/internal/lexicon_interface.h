// The traversable word list that the decoding core searches.
//
// A lexicon is a trie whose edges carry either UTF-8 bytes or whole code
// points (HasCodepointLabels). The core walks it from GetRoot through
// GetChildren and reads word scores at word ends. Implementations: the static
// LOUDS lexicon, the personal trie-map lexicon, and views of the HMM engine's
// dictionaries. The order of the virtual functions is part of the contract
// with those implementations; append new ones only at the end.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_LEXICON_INTERFACE_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_LEXICON_INTERFACE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace keyboard {
namespace decoder {

// A position in a lexicon: a plain value, copied freely, never owned.
struct LexiconNode {
  // The label of the edge into the node: a UTF-8 byte (0..255) or a code
  // point. The root carries 0 (-1 in the personal lexicon).
  int32_t label = 0;
  // The node's position as the lexicon defines it. The core only copies it
  // and uses it to recognise equal hypotheses, so it must identify the node
  // uniquely within its lexicon.
  int64_t id = 0;
};

// Lexicons are owned by whoever registered them (a language model or the
// Android decoder); the core never deletes one. Every function may be called
// from several decoding sessions, each on its own thread, at once.
class LexiconInterface {
 public:
  virtual ~LexiconInterface() = default;

  // The node of the empty prefix.
  virtual LexiconNode GetRoot() const = 0;

  // The UTF-8 text spelled from the root to `node`.
  virtual std::string GetNodeString(const LexiconNode& node) const = 0;

  // Appends every child of `node` to `children`, in an order of the
  // lexicon's choosing; the caller empties the vector first. A byte-labelled
  // lexicon never gives a continuation byte (0x80..0xBF) directly below a
  // node that starts a character, and gives at least one child below every
  // node that ends inside a multi-byte character.
  virtual void GetChildren(const LexiconNode& node,
                           std::vector<LexiconNode>* children) const = 0;

  // True when a word ends at `node`; then `*value` is the word's own
  // log-probability. False leaves `*value` untouched.
  virtual bool GetTerminalValue(const LexiconNode& node,
                                float* value) const = 0;

  // True when the lexicon stores a prefix score for `node`; then `*value` is
  // at least the best terminal value below the node, so that it can bound a
  // search.
  virtual bool GetPrefixLogProb(const LexiconNode& node,
                                float* value) const = 0;

  // Whether a word ends at `node`.
  virtual bool IsTerminal(const LexiconNode& node) const {
    float unused;
    return GetTerminalValue(node, &unused);
  }

  // Whether GetPrefixLogProb gives meaningful values. When false the core
  // never calls it and a child inherits its parent's prefix score.
  virtual bool HasPrefixLogProbs() const = 0;

  // True when labels are whole code points, false when they are UTF-8 bytes
  // (the core then assembles multi-byte characters itself).
  virtual bool HasCodepointLabels() const = 0;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_LEXICON_INTERFACE_H_
