// Callbacks: heap-allocated closures with one virtual Run().
//
//   ResultCallback<Model*>* factory = NewPermanentCallback(&CreateModel);
//   Model* m = factory->Run();
//   Callback2<unsigned, unsigned>* moved = NewPermanentCallback(this, &Trie::OnMoved);
//   moved->Run(from, to);
//
// The callbacks made here are permanent: Run() may be called any number of
// times and never deletes the callback; whoever holds it deletes it.
//
// Interfaces (aliases of one template, by arity):
//   ResultCallback<R>, ResultCallback1<R, A1> ... ResultCallback5<R, A1..A5>
//   Closure, Callback1<A1> ... Callback5<A1..A5>         (returning void)
#ifndef BASE_CALLBACK_H_
#define BASE_CALLBACK_H_

#include <utility>

namespace base {
namespace callback_internal {

template <typename R, typename... Args>
class CallbackInterface {
 public:
  virtual ~CallbackInterface() = default;
  // Whether Run() may be called more than once.
  virtual bool IsRepeatable() const { return false; }
  virtual void CheckIsRepeatable() const {}
  virtual R Run(Args... args) = 0;

 protected:
  CallbackInterface() = default;
  CallbackInterface(const CallbackInterface&) = delete;
  CallbackInterface& operator=(const CallbackInterface&) = delete;
};

// Calls a plain function.
template <typename R, typename... Args>
class FunctionResultCallback final : public CallbackInterface<R, Args...> {
 public:
  using Function = R (*)(Args...);
  explicit FunctionResultCallback(Function function) : function_(function) {}
  bool IsRepeatable() const override { return true; }
  R Run(Args... args) override { return function_(std::forward<Args>(args)...); }

 private:
  const Function function_;
};

template <typename R>
using FunctionResultCallback_0_0 = FunctionResultCallback<R>;
template <typename R, typename A1>
using FunctionResultCallback_0_1 = FunctionResultCallback<R, A1>;
template <typename R, typename A1, typename A2>
using FunctionResultCallback_0_2 = FunctionResultCallback<R, A1, A2>;
template <typename R, typename A1, typename A2, typename A3, typename A4, typename A5>
using FunctionResultCallback_0_5 = FunctionResultCallback<R, A1, A2, A3, A4, A5>;

// Calls a method of an object that the callback does not own.
template <typename Object, typename Method, typename R, typename... Args>
class MethodResultCallback final : public CallbackInterface<R, Args...> {
 public:
  MethodResultCallback(Object* object, Method method) : object_(object), method_(method) {}
  bool IsRepeatable() const override { return true; }
  R Run(Args... args) override { return (object_->*method_)(std::forward<Args>(args)...); }

 private:
  Object* const object_;
  const Method method_;
};

}  // namespace callback_internal
}  // namespace base

template <typename R>
using ResultCallback = base::callback_internal::CallbackInterface<R>;
template <typename R, typename A1>
using ResultCallback1 = base::callback_internal::CallbackInterface<R, A1>;
template <typename R, typename A1, typename A2>
using ResultCallback2 = base::callback_internal::CallbackInterface<R, A1, A2>;
template <typename R, typename A1, typename A2, typename A3>
using ResultCallback3 = base::callback_internal::CallbackInterface<R, A1, A2, A3>;
template <typename R, typename A1, typename A2, typename A3, typename A4>
using ResultCallback4 = base::callback_internal::CallbackInterface<R, A1, A2, A3, A4>;
template <typename R, typename A1, typename A2, typename A3, typename A4, typename A5>
using ResultCallback5 = base::callback_internal::CallbackInterface<R, A1, A2, A3, A4, A5>;

using Closure = base::callback_internal::CallbackInterface<void>;
template <typename A1>
using Callback1 = base::callback_internal::CallbackInterface<void, A1>;
template <typename A1, typename A2>
using Callback2 = base::callback_internal::CallbackInterface<void, A1, A2>;
template <typename A1, typename A2, typename A3>
using Callback3 = base::callback_internal::CallbackInterface<void, A1, A2, A3>;
template <typename A1, typename A2, typename A3, typename A4>
using Callback4 = base::callback_internal::CallbackInterface<void, A1, A2, A3, A4>;
template <typename A1, typename A2, typename A3, typename A4, typename A5>
using Callback5 = base::callback_internal::CallbackInterface<void, A1, A2, A3, A4, A5>;

// A permanent callback that calls `function`.
template <typename R, typename... Args>
base::callback_internal::CallbackInterface<R, Args...>* NewPermanentCallback(
    R (*function)(Args...)) {
  return new base::callback_internal::FunctionResultCallback<R, Args...>(function);
}

// A permanent callback that calls `method` on `object`, which must outlive it.
template <typename Caller, typename T, typename R, typename... Args>
base::callback_internal::CallbackInterface<R, Args...>* NewPermanentCallback(
    Caller* object, R (T::*method)(Args...)) {
  return new base::callback_internal::MethodResultCallback<T, R (T::*)(Args...), R, Args...>(
      object, method);
}
template <typename Caller, typename T, typename R, typename... Args>
base::callback_internal::CallbackInterface<R, Args...>* NewPermanentCallback(
    const Caller* object, R (T::*method)(Args...) const) {
  return new base::callback_internal::MethodResultCallback<const T, R (T::*)(Args...) const, R,
                                                           Args...>(object, method);
}

#endif  // BASE_CALLBACK_H_
