// The personal language model: what the user has taught the keyboard.
//
// A TrieMapLexicon holds the words and a TrieMapLm the n-gram counts; both
// are saved together in one file (all numbers big-endian):
//
//   0        u32 magic 0x9BC13AFE
//   4        u32 version 87010621
//   8        the lexicon's trie map: u32 length L1, then L1 bytes
//   12 + L1  the n-gram store's trie map: u32 length L2, then L2 bytes
//   16 + L1 + L2
//            u32 checksum of the L1 bytes, u32 checksum of the L2 bytes
//            (always written; a file that ends before them still loads)
//
// Loading maps the file privately and reads both maps in place. Saving
// writes a new file and renames it over the old one, so the file on disk is
// always either the old or the new model. The model never saves itself; its
// owner calls Flush or SaveCompacted.
//
// Damage (a buffer's error flag, a failed validation, an inconsistent
// lexicon) is repaired before the next change: first by reloading the file,
// later by starting empty. A file that cannot be loaded, or that a reset
// would replace, is first renamed aside (path + ".corrupt", ".corrupt.1",
// ...) and never overwritten.
//
// No lock: the owner serialises every change against every other call.
// Scoring, prediction and the const queries may run on several threads at
// once.
#ifndef INPUTMETHOD_KEYBOARD_DECODER_LM_DYNAMIC_DYNAMIC_LM_H_
#define INPUTMETHOD_KEYBOARD_DECODER_LM_DYNAMIC_DYNAMIC_LM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytebuffer/mmapped_buffer.h"
#include "inputmethod/keyboard/decoder/internal/language_model_interface.h"
#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"
#include "inputmethod/keyboard/decoder/proto/keyboard-decoder.pb.h"
#include "inputmethod/keyboard/lm/triemap/triemap_lexicon.h"
#include "inputmethod/keyboard/lm/triemap/triemap_lm.h"

namespace keyboard {
namespace decoder {
namespace lm {

// One stored n-gram: its words joined by single spaces, oldest first.
struct NgramEntry {
  std::string text;
  int32_t count;
  uint32_t timestamp;
};

// The model's words as a code-point-labelled lexicon: every node and word
// scores the model's constant prefix log-probability. The object lives as
// long as its model, across reloads and resets; node ids are valid only
// until the model next changes.
class DynamicLexicon : public LexiconInterface {
 public:
  DynamicLexicon(std::unique_ptr<keyboard::lm::triemap::TrieMapLexicon> lexicon,
                 float prefix_logp);

  LexiconNode GetRoot() const override;
  std::string GetNodeString(const LexiconNode& node) const override;
  void GetChildren(const LexiconNode& node, std::vector<LexiconNode>* children) const override;
  bool GetTerminalValue(const LexiconNode& node, float* value) const override;
  bool GetPrefixLogProb(const LexiconNode& node, float* value) const override;
  bool IsTerminal(const LexiconNode& node) const override;
  bool HasPrefixLogProbs() const override { return true; }
  bool HasCodepointLabels() const override { return true; }

  keyboard::lm::triemap::TrieMapLexicon* trie_map_lexicon() { return lexicon_.get(); }
  const keyboard::lm::triemap::TrieMapLexicon* trie_map_lexicon() const { return lexicon_.get(); }
  float prefix_logp() const { return prefix_logp_; }

 private:
  friend class DynamicLm;
  void Replace(std::unique_ptr<keyboard::lm::triemap::TrieMapLexicon> lexicon) {
    lexicon_ = std::move(lexicon);
  }

  std::unique_ptr<keyboard::lm::triemap::TrieMapLexicon> lexicon_;
  float prefix_logp_;
};

class DynamicLm : public LanguageModelInterface {
 public:
  static constexpr uint32_t kMagic = 0x9BC13AFE;
  static constexpr uint32_t kVersion = 87010621;
  static constexpr size_t kHeaderSize = 8;
  static constexpr size_t kTrailerSize = 8;

  // A new, empty model (dirty: it has never been saved). `max_ngram_order`
  // is kept within 1 to 10 and `max_vocabulary` within 0 to 1,000,000.
  DynamicLm(const LanguageModelDescriptor& descriptor, int32_t max_ngram_order,
            float prefix_logp, int32_t max_vocabulary);
  ~DynamicLm() override;

  DynamicLm(const DynamicLm&) = delete;
  DynamicLm& operator=(const DynamicLm&) = delete;

  // LanguageModelInterface. The scorer's context is every word of
  // `context`; null when the store is damaged.
  std::unique_ptr<LanguageModelScorerInterface> NewScorerOrNull(
      std::string_view context, std::string_view second_context) const override;
  bool SupportsNextTermLogProbs() const override { return true; }
  bool ContainsTerm(std::string_view term) const override;

  // Learning. Each repairs a damaged model first and marks the model dirty.
  //
  // Adds `delta` to the n-gram (context words, term) and its suffixes; see
  // TrieMapLm::IncrementNgram. Returns the term's unigram count afterwards,
  // 0 when the term was refused (reserved, or new while the vocabulary is
  // full) or its count dropped to 0 (the word is then forgotten).
  virtual int32_t IncrementNgram(std::string_view term, std::string_view context, int32_t delta,
                                 int32_t cap, uint32_t timestamp);
  // Stores `count` for the n-gram; a count of 0 forgets the term. A
  // negative count is refused.
  virtual void SetNgram(std::string_view term, std::string_view context, int32_t count,
                        uint32_t timestamp);
  // Forgets the word and every n-gram holding it; false for an unknown word.
  virtual bool RemoveTerm(std::string_view term);

  virtual int32_t GetNumTerms() const;
  virtual int32_t GetTotalUnigramCount() const;
  virtual int32_t GetNumNgrams() const;

  // Paging: the word after `term` in term-id order whose unigram time stamp
  // is at least `threshold`; "" when there is none (or for a damaged model).
  virtual std::string NextTermAfter(std::string_view term, uint32_t threshold) const;
  // Appends the n-grams starting with `term` that pass `threshold`.
  virtual void GetNgramsStartingWith(std::string_view term, uint32_t threshold,
                                     std::vector<NgramEntry>* out) const;
  // The count of (context words, term); unknown context words count as
  // unknown ids. 0 for a damaged model or a reserved or unknown term.
  virtual int32_t GetNgramCount(std::string_view term, std::string_view context) const;

  // Pruning forgets the words whose unigrams go, with all their n-grams.
  virtual void PruneByTimestamp(uint32_t threshold);
  virtual void PruneByCount(int32_t threshold);
  // Forgets the lowest-count words until at most `limit` remain; returns how
  // many went.
  virtual int32_t PruneToSize(int32_t limit);

  // Saves when dirty; true when nothing needed saving.
  virtual bool Flush(const std::string& path);
  virtual bool SaveCompacted(const std::string& path);

  // Replaces the model by the file's. On failure the model is empty; a file
  // that exists but does not load is renamed aside.
  bool LoadFromFile(const std::string& path);
  // Writes the model to `path` atomically; `compact` writes dense copies of
  // the maps. A damaged model is never saved.
  bool Save(const std::string& path, bool compact);

  bool IsCorrupted() const;
  // Reloads the file the first time, else resets; see the file comment.
  void RecoverFromCorruption();
  // An empty model, dirty; an existing file is renamed aside first.
  void Reset();

  // The n-gram store's two minimum denominators (both positive, fatal
  // check); kept across reloads and resets.
  void SetMinDenominators(int32_t min_denominator, int32_t ngram_min_denominator);

  // Scoring, for the scorers: as the interface's TermsLogProb and
  // NextTermLogProbs, after the context ids (oldest first).
  float TermsLogProb(const std::vector<int32_t>& context_ids,
                     const std::vector<std::string_view>& terms) const;
  void NextTermLogProbs(const std::vector<int32_t>& context_ids,
                        const std::vector<std::string_view>& terms,
                        std::vector<std::pair<std::string, float>>* out) const;
  // The term ids of the words of `context`, unknown ones as 2.
  std::vector<int32_t> ContextIds(std::string_view context) const;

  DynamicLexicon* lexicon() { return lexicon_.get(); }
  const DynamicLexicon* lexicon() const { return lexicon_.get(); }
  const keyboard::lm::triemap::TrieMapLm& store() const { return *store_; }
  const LanguageModelDescriptor& descriptor() const { return descriptor_; }
  int32_t max_ngram_order() const { return max_ngram_order_; }
  int32_t max_vocabulary() const { return max_vocabulary_; }
  bool dirty() const { return dirty_; }

 private:
  keyboard::lm::triemap::TrieMapLexicon* words() { return lexicon_->trie_map_lexicon(); }
  const keyboard::lm::triemap::TrieMapLexicon* words() const {
    return lexicon_->trie_map_lexicon();
  }
  bool LoadFile(const std::string& path);
  void InstallEmpty();
  // Forgets words and every n-gram holding their ids.
  void ForgetTerms(const std::vector<int32_t>& term_ids);
  void RepairIfDamaged();
  // The n-gram of term ids to score: the terms' ids from the last backwards,
  // then the context's, at most `max_length`, ending at an unknown word.
  std::vector<int32_t> BuildNgram(const std::vector<int32_t>& context_ids,
                                  const std::vector<std::string_view>& terms,
                                  size_t max_length) const;

  LanguageModelDescriptor descriptor_;
  // The mapped file whose bytes the lexicon and the store use in place:
  // declared before them so that it is destroyed after them.
  std::unique_ptr<MmappedBuffer> file_map_;
  std::unique_ptr<DynamicLexicon> lexicon_;
  std::unique_ptr<keyboard::lm::triemap::TrieMapLm> store_;
  int32_t max_ngram_order_;
  int32_t max_vocabulary_;
  int32_t min_denominator_;
  int32_t ngram_min_denominator_;
  bool dirty_ = true;
  bool reload_tried_ = false;
};

// Scores words after a fixed context of term ids.
class DynamicLmScorer : public LanguageModelScorerInterface {
 public:
  DynamicLmScorer(const DynamicLm* model, std::vector<int32_t> context_ids);

  float DecodedTermsLogProb(const std::vector<std::string_view>& decoded_terms) override;
  float TermsLogProb(const std::vector<std::string_view>& terms) override;
  // Appends (does not replace) the predictions, in ascending term id; the
  // limit is not applied.
  void NextTermLogProbs(const std::vector<std::string_view>& terms, int limit,
                        std::vector<std::pair<std::string, float>>* out) override;

 private:
  const DynamicLm* model_;
  std::vector<int32_t> context_ids_;
};

}  // namespace lm
}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_LM_DYNAMIC_DYNAMIC_LM_H_
