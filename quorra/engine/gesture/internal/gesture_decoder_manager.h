// The gesture decoder of a scheme: one sub-decoder per configured entry of
// the scheme's gesture configuration, each over the lexicons and language
// models it names. Layouts and touch data go to every sub-decoder; results
// are concatenated in the order of the sub-decoders' ids.
//
// Nothing is built until the first reload or decode. One thread at a time.
#ifndef QUORRA_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_MANAGER_H_
#define QUORRA_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_MANAGER_H_

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quorra/engine/gesture/internal/gesture_decoder_impl.h"
#include "quorra/engine/gesture/internal/gesture_decoder_interface.h"
#include "quorra/engine/gesture/proto/config.pb.h"
#include "quorra/engine/hmm/internal/storage/data_manager_interface.h"
#include "quorra/engine/hmm/internal/storage/ref_counted_data_model.h"
#include "quorra/engine/hmm/internal/storage/setting_client.h"

namespace quorra {
namespace engine {
namespace gesture {

class GestureDecoderManager : public GestureDecoderInterface, public hmm::SettingDelegate {
 public:
  // The setting that holds the serialized configuration.
  static constexpr int kSettingType = 33;

  // Borrows both managers, which must outlive this one.
  GestureDecoderManager(hmm::SettingManagerInterface* settings, hmm::DataManagerInterface* data,
                        const std::string& scheme_id, const std::string& user_id);
  ~GestureDecoderManager() override;

  GestureDecoderManager(const GestureDecoderManager&) = delete;
  GestureDecoderManager& operator=(const GestureDecoderManager&) = delete;

  void ReloadOnDataOrSettingChanged() override;
  void ResetUserId(const std::string& user_id) override;
  void OnSettingChanged(int setting_type, const std::string& value) override;
  void SetKeyboardLayout(int language, const keyboard::decoder::KeyboardLayout& layout) override;
  using GestureDecoderInterface::Decode;
  using GestureDecoderInterface::DecodeCandidates;
  int Decode(const keyboard::decoder::TouchData& touch_data, std::vector<ScoredTokenSequence>* out,
             const std::string& context, const std::string& second_context) override;
  int DecodeCandidates(const keyboard::decoder::TouchData& touch_data,
                       std::vector<keyboard::decoder::ScoredCandidate>* out,
                       const std::string& context, const std::string& second_context) override;
  void Reset() override;
  int GetFilteredResults(const std::vector<std::string>& words,
                         std::vector<ScoredTokenSequence>* out) override;

  const std::map<int, keyboard::decoder::KeyboardLayout>& layouts() const { return layouts_; }
  // Null when no sub-decoder has the id.
  const GestureDecoderImpl* sub_decoder(const std::string& id) const;

 private:
  void Rebuild(const proto::Config& config);
  void RebuildIfStale();
  void ReleaseAll();
  void AddDataInfo(const proto::Config_DataInfo& info, GestureDecoderImpl* decoder);

  hmm::SettingManagerInterface* const settings_;
  hmm::DataManagerInterface* const data_;
  const std::string scheme_id_;
  std::string user_id_;
  std::unique_ptr<hmm::SettingClient> client_;
  bool initialized_ = false;
  // One reference each on every model in use, watched for staleness.
  std::vector<hmm::RefCountedDataModel*> lexicon_models_;
  std::vector<hmm::RefCountedDataModel*> language_models_;
  std::vector<hmm::RefCountedDataModel*> expander_dictionaries_;
  std::vector<hmm::RefCountedDataModel*> word_id_tables_;
  std::map<std::string, std::unique_ptr<GestureDecoderImpl>> sub_decoders_;
  std::map<int, keyboard::decoder::KeyboardLayout> layouts_;
};

}  // namespace gesture
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_GESTURE_INTERNAL_GESTURE_DECODER_MANAGER_H_
