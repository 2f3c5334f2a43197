// Presents the traversable lexicon of an HMM model (a token dictionary or a
// dictionary) to the keyboard decoding core.
//
//   std::unique_ptr<LexiconInterface> lexicon =
//       LexiconWrapper<TokenDictionaryInterface>::Create(holder);
//
// The wrapper owns the lexicon the model makes and keeps its own reference
// on the model's holder, so the model outlives the lexicon.
#ifndef QUORRA_ENGINE_GESTURE_INTERNAL_LEXICON_WRAPPER_H_
#define QUORRA_ENGINE_GESTURE_INTERNAL_LEXICON_WRAPPER_H_

#include <memory>
#include <string>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/lexicon_interface.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"

namespace quorra {
namespace engine {
namespace gesture {

template <typename T>
class LexiconWrapper : public keyboard::decoder::LexiconInterface {
 public:
  // Null when the holder is null, its model is not a T, or the model has no
  // traversable lexicon (only some dictionaries offer one).
  static std::unique_ptr<LexiconWrapper> Create(hmm::RefCountedDataModel* holder) {
    if (holder == nullptr) return nullptr;
    T* model = holder->model_as<T>();
    if (model == nullptr) return nullptr;
    keyboard::decoder::LexiconInterface* lexicon = model->CreateTraversableLexicon();
    if (lexicon == nullptr) return nullptr;
    return std::unique_ptr<LexiconWrapper>(new LexiconWrapper(holder, lexicon));
  }

  ~LexiconWrapper() override {
    lexicon_.reset();
    hmm::RefCountedDataModel::Unref(holder_);
  }

  LexiconWrapper(const LexiconWrapper&) = delete;
  LexiconWrapper& operator=(const LexiconWrapper&) = delete;

  keyboard::decoder::LexiconNode GetRoot() const override { return lexicon_->GetRoot(); }
  std::string GetNodeString(const keyboard::decoder::LexiconNode& node) const override {
    return lexicon_->GetNodeString(node);
  }
  void GetChildren(const keyboard::decoder::LexiconNode& node,
                   std::vector<keyboard::decoder::LexiconNode>* children) const override {
    lexicon_->GetChildren(node, children);
  }
  bool GetTerminalValue(const keyboard::decoder::LexiconNode& node,
                        float* value) const override {
    return lexicon_->GetTerminalValue(node, value);
  }
  bool GetPrefixLogProb(const keyboard::decoder::LexiconNode& node,
                        float* value) const override {
    return lexicon_->GetPrefixLogProb(node, value);
  }
  bool IsTerminal(const keyboard::decoder::LexiconNode& node) const override {
    return lexicon_->IsTerminal(node);
  }
  bool HasPrefixLogProbs() const override { return lexicon_->HasPrefixLogProbs(); }
  bool HasCodepointLabels() const override { return lexicon_->HasCodepointLabels(); }

 private:
  LexiconWrapper(hmm::RefCountedDataModel* holder, keyboard::decoder::LexiconInterface* lexicon)
      : holder_(holder), lexicon_(lexicon) {
    holder_->AddRef();
  }

  hmm::RefCountedDataModel* const holder_;
  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon_;
};

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_INTERNAL_LEXICON_WRAPPER_H_
