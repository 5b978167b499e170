#include "engine/core/MatrixStack.h"

namespace engine {

namespace {
// Node visits push once per tree level; this covers deep trees without reallocating.
constexpr std::size_t kReservedDepth = 64;
}  // namespace

MatrixStack::MatrixStack() {
  stack_.reserve(kReservedDepth);
  stack_.push_back(Mat4::IDENTITY);
}

void MatrixStack::pop() {
  if (stack_.size() > 1) {
    stack_.pop_back();
  } else {
    stack_.back() = Mat4::IDENTITY;
  }
}

void MatrixStack::reset() {
  stack_.resize(1);
  stack_.back() = Mat4::IDENTITY;
}

}  // namespace engine
