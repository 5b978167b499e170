// A way of drawing a material: its passes, drawn one after the other.
#pragma once

#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/renderer/RenderState.h"

namespace engine {

class GLProgramState;
class Material;
class Pass;

class Technique : public RenderState {
 public:
  // Without passes. Autoreleased.
  static Technique* create(Material* parent);
  // With one pass of the program state.
  static Technique* createWithGLProgramState(Material* parent, GLProgramState* programState);

  void addPass(Pass* pass);
  Pass* getPassByIndex(std::size_t index) const;
  std::size_t getPassCount() const { return passes_.size(); }
  const std::vector<RefPtr<Pass>>& getPasses() const { return passes_; }

  const std::string& getName() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  Material* getMaterial() const;

  Technique* clone(Material* parent) const;

 protected:
  Technique() = default;
  ~Technique() override;

 private:
  std::string name_;
  std::vector<RefPtr<Pass>> passes_;
};

}  // namespace engine
