/*
 * Checks that callbacks built from functions and methods pass arguments and results through the
 * common interface, and that they survive repeated runs. The callbacks are held in unique_ptr
 * because Run() never deletes them.
 */
#include "base/callback.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

int Seven() { return 7; }
// Returns its result and also stores it in *out, so a test can see that a pointer argument reaches
// the caller's own object.
std::string Join(const std::string& a, int b, char c, double d, std::string* out) {
  *out = a + std::to_string(b) + c + std::to_string(static_cast<int>(d));
  return *out;
}

class Recorder {
 public:
  void OnMoved(unsigned from, unsigned to) { moves.emplace_back(from, to); }
  int Count() const { return static_cast<int>(moves.size()); }
  std::vector<std::pair<unsigned, unsigned>> moves;
};

TEST(CallbackTest, FunctionCallbacksArePermanent) {
  std::unique_ptr<ResultCallback<int>> seven(NewPermanentCallback(&Seven));
  EXPECT_TRUE(seven->IsRepeatable());
  seven->CheckIsRepeatable();
  EXPECT_EQ(seven->Run(), 7);
  EXPECT_EQ(seven->Run(), 7);

  std::unique_ptr<ResultCallback5<std::string, const std::string&, int, char, double,
                                  std::string*>>
      join(NewPermanentCallback(&Join));
  std::string out;
  EXPECT_EQ(join->Run("a", 1, 'b', 2.0, &out), "a1b2");
  EXPECT_EQ(out, "a1b2");
}

TEST(CallbackTest, MethodCallbacksCallTheirObject) {
  // Declared before the callbacks, so it is destroyed after them; they keep only a plain pointer
  // to it.
  Recorder recorder;
  std::unique_ptr<Callback2<unsigned, unsigned>> moved(
      NewPermanentCallback(&recorder, &Recorder::OnMoved));
  moved->Run(1, 2);
  moved->Run(3, 4);
  EXPECT_EQ(recorder.moves, (std::vector<std::pair<unsigned, unsigned>>{{1, 2}, {3, 4}}));
  // The const pointer selects the overload for const methods.
  const Recorder& view = recorder;
  std::unique_ptr<ResultCallback<int>> count(NewPermanentCallback(&view, &Recorder::Count));
  EXPECT_EQ(count->Run(), 2);
}

TEST(CallbackTest, TheNamedFunctionFormsAreTheFunctionCallback) {
  // Lives on the stack, so nothing here may delete it through the interface.
  base::callback_internal::FunctionResultCallback_0_0<int> seven(&Seven);
  ResultCallback<int>* as_interface = &seven;
  EXPECT_EQ(as_interface->Run(), 7);
}

}  // namespace
