// The BFS token decoder for Korean jamo dictionaries. In syllable mode 1 a
// lone initial consonant followed by another lone initial is read as a
// syllable of that consonant with the default vowel; deleting the second
// input undoes it. This decoder never corrects.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_DECODER_KOREAN_SM_BFS_TOKEN_DECODER_H_
#define QUORRA_ENGINE_HMM_INTERNAL_DECODER_KOREAN_SM_BFS_TOKEN_DECODER_H_

#include "quorra/engine/hmm/internal/decoder/bfs_token_decoder.h"

namespace quorra {
namespace engine {
namespace hmm {

class KoreanSMBFSTokenDecoder : public BFSTokenDecoder {
 public:
  using BFSTokenDecoder::BFSTokenDecoder;

  int Decode(int start_vertex) override;
  void Truncate(int vertex) override;
  // Takes the syllable mode from the first KoreanSM dictionary's metadata
  // when `dictionary` is a token dictionary manager.
  void SetTokenDictionary(TokenDictionaryInterface* dictionary) override;

  int syllable_mode() const { return syllable_mode_; }
  void set_syllable_mode(int mode) { syllable_mode_ = mode; }

 private:
  void CompleteLoneInitials(int v);

  int syllable_mode_ = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_DECODER_KOREAN_SM_BFS_TOKEN_DECODER_H_
