// A second translation unit with registrations of its own.
#include "util/registration/registerer_test_shapes.h"

namespace registerer_test {
namespace {

class Square : public Shape {
 public:
  std::string Name() const override { return "square"; }
};

class Box : public Sized {
 public:
  Box(int width, const std::string& label) : size_(width * static_cast<int>(label.size())) {}
  int Size() const override { return size_; }

 private:
  int size_;
};

const auto kSquare = ClassRegisterer<Shape>::Register(
    "Square", "./util/registration/registerer_test_other.cc", &ClassRegisterer<Shape>::Construct<Square>);
const auto kSquareAlias = ClassRegisterer<Shape>::RegisterAlias(
    "Square", "./util/registration/registerer_test_other.cc", "Quad");
const auto kNoAlias =
    ClassRegisterer<Shape>::RegisterAlias("Square", "./util/registration/registerer_test_other.cc", "");
const auto kBox = ClassRegisterer<Sized, int, const std::string&>::Register(
    "Box", "./util/registration/registerer_test_other.cc",
    &ClassRegisterer<Sized, int, const std::string&>::Construct<Box>);
const auto kBoxAlias = ClassRegisterer<Sized, int, const std::string&>::RegisterAlias(
    "Box", "./util/registration/registerer_test_other.cc", "Crate");

}  // namespace
}  // namespace registerer_test
