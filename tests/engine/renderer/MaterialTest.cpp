/*
 * Checks how a material, its techniques and their passes fit together. A program state is wrapped
 * into a material, then the tests look at the links between the levels, at the render state a pass
 * ends up with, at cloning and at choosing a technique by name. Draw state is set in the state
 * block of a level and read back with resolveState on the pass. Nothing is drawn: the expectations
 * read the objects themselves.
 */
#include <gtest/gtest.h>

#include "engine/EngineTestSupport.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/Pass.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Technique.h"
#include "engine/renderer/Texture2D.h"

namespace {

using engine::BlendFunc;
using engine::GLProgramState;
using engine::Material;
using engine::Pass;
using engine::RefPtr;
using engine::RenderState;
using engine::Technique;

class MaterialTest : public enginetest::HeadlessEngineTest {
 protected:
  // The program is looked up in the shared cache by its key; only the state around it is created
  // here.
  static GLProgramState* newState() {
    return GLProgramState::create(
        engine::GLProgramCache::getInstance()->getGLProgram(engine::GLProgram::SHADER_3D_POSITION_TEXTURE));
  }
};

TEST_F(MaterialTest, AProgramStateMakesOneTechniqueOfOnePass) {
  GLProgramState* state = newState();
  Material* material = Material::createWithGLStateProgram(state);
  ASSERT_NE(material, nullptr);
  ASSERT_EQ(material->getTechniqueCount(), 1u);
  ASSERT_EQ(material->getTechnique()->getPassCount(), 1u);
  Pass* pass = material->getTechnique()->getPassByIndex(0);
  // The pass holds the very state that was passed in, not a copy, so a later change to that state
  // shows in the material.
  EXPECT_EQ(pass->getGLProgramState(), state);
  // The upward links matter as much as the downward ones: resolving a pass takes values from its
  // technique and material.
  EXPECT_EQ(pass->getTechnique(), material->getTechnique());
  EXPECT_EQ(material->getTechnique()->getMaterial(), material);
  // A null state yields a null material, not one with an empty pass.
  EXPECT_EQ(Material::createWithGLStateProgram(nullptr), nullptr);
}

// Each property comes from the most specific level that sets it, the rest from the default
// block, which code may change for every draw after.
TEST_F(MaterialTest, StateResolvesFromPassUpToTheDefaults) {
  Material* material = Material::createWithGLStateProgram(newState());
  Technique* technique = material->getTechnique();
  Pass* pass = technique->getPassByIndex(0);
  // The settings overlap on purpose: depth write is set on material and technique, blending on
  // material and pass, depth testing on the material alone and culling nowhere. The four
  // expectations below thus have four different sources.
  material->getStateBlock()->setDepthTest(false);
  material->getStateBlock()->setDepthWrite(false);
  material->getStateBlock()->setBlendFunc(BlendFunc::ADDITIVE);
  technique->getStateBlock()->setDepthWrite(true);
  pass->getStateBlock()->setBlendFunc(BlendFunc::DISABLE);

  RenderState::StateBlock::Values resolved;
  pass->resolveState(resolved);
  EXPECT_FALSE(resolved.depthTest) << "from the material";
  EXPECT_TRUE(resolved.depthWrite) << "the technique's wins over the material's";
  EXPECT_FALSE(resolved.blend) << "the pass's wins";
  EXPECT_TRUE(resolved.cullFace) << "from the default block";

  RenderState::StateBlock::getDefaultState()->setCullFace(false);
  // The values were filled in by the earlier call, so the pass is resolved again after a block
  // changes.
  pass->resolveState(resolved);
  EXPECT_FALSE(resolved.cullFace);
  material->getStateBlock()->setCullFace(true);
  pass->resolveState(resolved);
  EXPECT_TRUE(resolved.cullFace) << "a level's own value beats the default";
}

TEST_F(MaterialTest, CloneCopiesStatesAndUniformsDeeply) {
  GLProgramState* state = newState();
  state->setUniformFloat("incandescence", 1.0f);
  Material* material = Material::createWithGLStateProgram(state);
  material->getStateBlock()->setDepthTest(false);
  material->getTechnique()->setName("main");
  RefPtr<Material> copy(material->clone());
  Pass* copiedPass = copy->getTechnique()->getPassByIndex(0);
  // If the copy shared this state, the uniform set on it further down would reach the original
  // too. The program inside may be shared, as the next check shows.
  ASSERT_NE(copiedPass->getGLProgramState(), state);
  EXPECT_EQ(copiedPass->getGLProgramState()->getGLProgram(), state->getGLProgram());
  EXPECT_EQ(copiedPass->getGLProgramState()->getUniformCount(), 1u);
  EXPECT_EQ(copy->getTechnique()->getName(), "main");
  EXPECT_EQ(copiedPass->getTechnique()->getMaterial(), copy.get()) << "the copy's levels point at the copy";
  // Changing the copy leaves the original alone.
  copy->getStateBlock()->setDepthTest(true);
  // A second uniform name makes the count telling: a shared state would now report two uniforms,
  // while the original must still report one.
  copiedPass->getGLProgramState()->setUniformFloat("specularIntensity", 2.0f);
  EXPECT_FALSE(material->getStateBlock()->isDepthTest());
  EXPECT_EQ(state->getUniformCount(), 1u);
}

TEST_F(MaterialTest, TechniquesAreChosenByNameAndTexturesReachEveryPass) {
  RefPtr<Material> material(Material::create());
  // Being created for a material does not put a technique in its list; addTechnique does that
  // below, and the first one added becomes the current one.
  Technique* first = Technique::createWithGLProgramState(material.get(), newState());
  first->setName("lit");
  Technique* second = Technique::create(material.get());
  second->setName("shadow");
  second->addPass(Pass::createWithGLProgramState(second, newState()));
  second->addPass(Pass::createWithGLProgramState(second, newState()));
  material->addTechnique(first);
  material->addTechnique(second);
  EXPECT_EQ(material->getTechnique(), first);
  material->setTechnique("shadow");
  EXPECT_EQ(material->getTechnique(), second);
  // An unknown name leaves the current technique as it was.
  material->setTechnique("missing");
  EXPECT_EQ(material->getTechnique(), second);
  auto texture = RefPtr<engine::Texture2D>(new engine::Texture2D());
  texture->release();
  // The texture must reach three passes, one in "lit" and two in "shadow", whichever technique is
  // current.
  material->setTexture(texture.get());
  for (const auto& technique : material->getTechniques()) {
    for (const auto& pass : technique->getPasses()) EXPECT_EQ(pass->getTexture(), texture.get());
  }
}

}  // namespace
