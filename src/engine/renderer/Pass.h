// One draw of a mesh: a program with its uniform values, a texture and the state it sets.
#pragma once

#include "engine/base/RefPtr.h"
#include "engine/math/Mat4.h"
#include "engine/math/Vec4.h"
#include "engine/renderer/RenderState.h"

namespace engine {

class GLProgramState;
class Technique;
class Texture2D;

class Pass : public RenderState {
 public:
  // Retains the program state (a null one makes a pass that draws nothing). Autoreleased.
  static Pass* createWithGLProgramState(Technique* parent, GLProgramState* programState);

  GLProgramState* getGLProgramState() const { return programState_.get(); }
  void setGLProgramState(GLProgramState* programState);
  // The texture on unit 0 (the shaders' CC_Texture0); null binds a white texture.
  void setTexture(Texture2D* texture);
  Texture2D* getTexture() const { return texture_.get(); }
  Technique* getTechnique() const;

  // Makes the program current with the built-in uniforms for `modelView`, "u_color" (when
  // the program has it) from `color`, then the state's own uniforms and callbacks; binds
  // the texture and applies the resolved render state. Returns false (binding nothing)
  // when the program cannot be used.
  bool bind(const Mat4& modelView, const Vec4& color, const StateBlock::Values& state) const;

  // A pass with a copy of the program state (so its uniforms can differ) and of the block.
  Pass* clone(Technique* parent) const;

 protected:
  Pass() = default;
  ~Pass() override;

 private:
  RefPtr<GLProgramState> programState_;
  RefPtr<Texture2D> texture_;
};

}  // namespace engine
