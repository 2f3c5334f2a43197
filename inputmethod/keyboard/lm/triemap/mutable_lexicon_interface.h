// A word list that gives every word a stable term id and can be walked as a
// trie of code points: the vocabulary of the personal language model.
//
// Node ids are 64-bit: the low 32 bits name the trie level that holds the
// node's key, the high 32 bits are the key (a code point). Node ids stay
// valid only until the lexicon is next changed.
#ifndef INPUTMETHOD_KEYBOARD_LM_TRIEMAP_MUTABLE_LEXICON_INTERFACE_H_
#define INPUTMETHOD_KEYBOARD_LM_TRIEMAP_MUTABLE_LEXICON_INTERFACE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class AtomicFileWriter;

namespace keyboard {
namespace lm {
namespace triemap {

class MutableLexiconInterface {
 public:
  virtual ~MutableLexiconInterface() = default;

  // The word's term id, existing or new; a reserved id for the reserved
  // strings; 2 (unknown) when the word cannot be added.
  virtual int32_t AddWord(std::string_view word) = 0;
  // The removed word's term id; 2 when the word is not present.
  virtual int32_t RemoveWord(std::string_view word) = 0;
  // The word's term id; 2 when unknown.
  virtual int32_t GetTermId(std::string_view word) const = 0;
  // The word of a term id; "<UNK>" when unknown.
  virtual std::string GetWord(int32_t term_id) const = 0;

  // After a read: validates the trie and rebuilds the word table and free
  // ids. False when the data is not a lexicon of at most `max_vocabulary`
  // (+ 2000) words.
  virtual bool InitFromTrie(int32_t max_vocabulary) = 0;
  virtual bool Validate(int32_t max_vocabulary) = 0;

  // Appends the lexicon's saved form; `compact` writes a dense copy.
  virtual bool Save(AtomicFileWriter* file, bool compact) = 0;
  // Checksum of the current trie bytes, and of the bytes of the last save.
  virtual uint32_t ComputeChecksum() const = 0;
  virtual uint32_t GetSavedChecksum() const = 0;
  // True once an inconsistency or a damaged buffer has been seen.
  virtual bool IsCorrupted() const = 0;

  virtual int32_t GetWordCount() const = 0;
  virtual int32_t GetMaxTermId() const = 0;
  virtual int64_t GetMemorySize() const = 0;
  virtual const std::unordered_map<int32_t, std::string>& GetWordTable() const = 0;

  // Appends the children of a node.
  virtual void GetChildren(uint64_t node_id, std::vector<uint64_t>* children) const = 0;
  // The UTF-8 text from the root to the node.
  virtual std::string GetNodeString(uint64_t node_id) const = 0;
  virtual uint64_t GetRootNodeId() const = 0;
  // The term id of the word ending at the node; 2 when none does.
  virtual int32_t GetNodeTermId(uint64_t node_id) const = 0;
};

}  // namespace triemap
}  // namespace lm
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_LM_TRIEMAP_MUTABLE_LEXICON_INTERFACE_H_
