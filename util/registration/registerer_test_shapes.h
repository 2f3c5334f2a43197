// Test classes for the registry. The registration below sits in a header on
// purpose: every file that includes it registers "Circle" again from the same
// header, which the registry must accept once and ignore afterwards.
#ifndef UTIL_REGISTRATION_REGISTERER_TEST_SHAPES_H_
#define UTIL_REGISTRATION_REGISTERER_TEST_SHAPES_H_

#include <atomic>
#include <string>

#include "util/registration/registerer.h"

namespace registerer_test {

class Shape {
 public:
  virtual ~Shape() = default;
  virtual std::string Name() const = 0;
};

class Circle : public Shape {
 public:
  std::string Name() const override { return "circle"; }
};

// Shapes whose factories take arguments.
class Sized {
 public:
  virtual ~Sized() = default;
  virtual int Size() const = 0;
};

inline Shape* CreateCircle() { return new Circle; }

// Counts the factory callbacks of "Circle" that have been destroyed.
inline std::atomic<int> circle_factories_freed{0};

class CountingCircleFactory : public ResultCallback<Shape*> {
 public:
  ~CountingCircleFactory() override { ++circle_factories_freed; }
  Shape* Run() override { return new Circle; }
};

static const auto kCircleRegistration = ClassRegisterer<Shape>::Register(
    "Circle", "./util/registration/registerer_test_shapes.h", new CountingCircleFactory);
static const auto kCircleAlias = ClassRegisterer<Shape>::RegisterAlias(
    "Circle", "./util/registration/registerer_test_shapes.h", "Round");

}  // namespace registerer_test

#endif  // UTIL_REGISTRATION_REGISTERER_TEST_SHAPES_H_
