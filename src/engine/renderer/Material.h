// How a mesh is drawn: techniques (one of them current), each of passes.
#pragma once

#include <string>
#include <vector>

#include "engine/base/RefPtr.h"
#include "engine/renderer/RenderState.h"

namespace engine {

class GLProgramState;
class Technique;
class Texture2D;

// A material made from one program state has one technique with one pass. The material's
// own state block holds what concerns the whole material (depth test and writes, culling,
// blending); its techniques and passes may set more specific values.
class Material : public RenderState {
 public:
  // Autoreleased; null for a null program state.
  static Material* createWithGLStateProgram(GLProgramState* programState);
  // Without techniques.
  static Material* create();

  void addTechnique(Technique* technique);
  // The technique draws use: the first one added unless set by name.
  Technique* getTechnique() const { return currentTechnique_; }
  Technique* getTechniqueByName(const std::string& name) const;
  Technique* getTechniqueByIndex(std::size_t index) const;
  std::size_t getTechniqueCount() const { return techniques_.size(); }
  const std::vector<RefPtr<Technique>>& getTechniques() const { return techniques_; }
  // A name no technique has changes nothing.
  void setTechnique(const std::string& name);

  // The texture of every pass of every technique.
  void setTexture(Texture2D* texture);

  const std::string& getName() const { return name_; }
  void setName(const std::string& name) { name_ = name; }

  // A deep copy: techniques, passes, state blocks and program states are copied, so the
  // clone's uniforms and states can be changed without touching this material.
  Material* clone() const;

 protected:
  Material() = default;
  ~Material() override;

 private:
  std::string name_;
  std::vector<RefPtr<Technique>> techniques_;
  Technique* currentTechnique_ = nullptr;  // one of techniques_
};

}  // namespace engine
