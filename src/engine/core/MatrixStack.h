// A stack of matrices, as the director keeps for model-view, projection and texture.
#pragma once

#include <vector>

#include "engine/math/Mat4.h"

namespace engine {

// Starts with one identity matrix. Pushing copies the top. The bottom entry is never
// popped: popping it resets it to the identity instead, so a stray pop cannot leave the
// stack empty.
class MatrixStack {
 public:
  MatrixStack();

  void push() { stack_.push_back(stack_.back()); }
  void pop();
  void loadIdentity() { stack_.back() = Mat4::IDENTITY; }
  void load(const Mat4& matrix) { stack_.back() = matrix; }
  // top = top · matrix.
  void multiply(const Mat4& matrix) { stack_.back() = stack_.back() * matrix; }
  const Mat4& top() const { return stack_.back(); }
  std::size_t depth() const { return stack_.size(); }
  // Back to one identity matrix.
  void reset();

 private:
  std::vector<Mat4> stack_;
};

}  // namespace engine
