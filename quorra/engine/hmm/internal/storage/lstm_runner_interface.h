// The raw LSTM prediction model behind LstmModel: word ids of the context in,
// predicted word ids with their scores out. It is a data model created by the
// data manager (data type 33); its class is provided by the platform, so this
// library registers none. Its output is outside input: callers check it.
#ifndef QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LSTM_RUNNER_INTERFACE_H_
#define QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LSTM_RUNNER_INTERFACE_H_

#include <vector>

namespace quorra {
namespace engine {
namespace hmm {

class LstmRunnerInterface {
 public:
  virtual ~LstmRunnerInterface() = default;

  // Runs the model over `input_ids` (sentence start first); fills `ids` and
  // `scores` (natural-log scores) in the model's order. False when it could
  // not run.
  virtual bool Run(const std::vector<int>& input_ids, std::vector<int>* ids,
                   std::vector<float>* scores) = 0;
};

}  // namespace hmm
}  // namespace engine
}  // namespace quorra

#endif  // QUORRA_ENGINE_HMM_INTERNAL_STORAGE_LSTM_RUNNER_INTERFACE_H_
