// Frame time of 1,000 meshes of 1,000 triangles each, all with one material, drawn through
// the engine (visit, queue, sort nearest first, program state, state block, one draw call a
// mesh), next to a plain GL loop drawing the same vertex and index data: one buffer pair a
// mesh, bound with its attribute pointers, its MVP matrix set, one draw call. Both clear,
// draw, swap and wait for the GPU (glFinish).
//
// Then the cost of cameras that draw nothing: the same scene with one camera, and with three
// more whose flags no node has.
//
// Runs without a display on SDL's offscreen driver (set when SDL_VIDEODRIVER is not).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/3d/Mesh.h"
#include "engine/3d/Sprite3D.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/BuiltinShaders.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Material.h"
#include "engine/renderer/Renderer.h"

namespace {

using engine::Director;

constexpr int kMeshCount = 1000;
constexpr int kColumns = 20;  // quads across a mesh
constexpr int kRows = 25;     // 20 × 25 quads: 1,000 triangles
constexpr float kWidth = 1136.0f;
constexpr float kHeight = 640.0f;
constexpr float kAspect = kWidth / kHeight;

// One patch of 21 × 26 vertices, 20 units wide: every mesh has the same shape.
struct Patch {
  std::vector<float> positions;
  engine::Mesh::IndexArray indices;
  Patch() {
    for (int row = 0; row <= kRows; ++row) {
      for (int column = 0; column <= kColumns; ++column) {
        positions.insert(positions.end(), {static_cast<float>(column), static_cast<float>(row) * 0.8f,
                                           static_cast<float>((row + column) % 3)});
      }
    }
    for (unsigned row = 0; row < kRows; ++row) {
      for (unsigned column = 0; column < kColumns; ++column) {
        unsigned a = row * (kColumns + 1) + column;
        unsigned c = a + kColumns + 1;
        indices.insert(indices.end(), {a, a + 1, c + 1, a, c + 1, c});
      }
    }
  }
};

const Patch& patch() {
  static const Patch shape;
  return shape;
}

// The place of mesh i: a 40 × 25 layout facing the camera at (0, 0, 900).
engine::Vec3 placeOf(int i) { return {-800.0f + 40.0f * (i % 40), -450.0f + 36.0f * (i / 40), 0.0f}; }

// How many pixels of the last frame are not the clear colour (both loops must draw the same).
double coveredPixels() {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(kWidth * kHeight * 4));
  glReadPixels(0, 0, static_cast<GLsizei>(kWidth), static_cast<GLsizei>(kHeight), GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  double covered = 0;
  for (std::size_t i = 0; i < pixels.size(); i += 4) covered += pixels[i] != 0 ? 1 : 0;
  return covered;
}

engine::Camera* makeCamera(engine::CameraFlag flag) {
  engine::Camera* camera = engine::Camera::createPerspective(60, kAspect, 1, 5000);
  camera->setCameraFlag(flag);
  camera->setPosition3D(engine::Vec3(0, 0, 900));
  return camera;
}

// The meshes (flag USER1), one camera for them, and `idleCameras` more that draw nothing.
engine::Scene* makeMeshScene(int idleCameras) {
  engine::Scene* scene = engine::Scene::create();
  scene->getDefaultCamera()->setVisible(false);
  scene->addChild(makeCamera(engine::CameraFlag::USER1));
  const engine::CameraFlag idle[] = {engine::CameraFlag::USER2, engine::CameraFlag::USER3, engine::CameraFlag::USER4};
  for (int i = 0; i < idleCameras; ++i) scene->addChild(makeCamera(idle[i]));
  engine::GLProgramState* state = engine::GLProgramState::create(
      engine::GLProgramCache::getInstance()->getGLProgram(engine::GLProgram::SHADER_3D_POSITION));
  engine::Material* material = engine::Material::createWithGLStateProgram(state);
  for (int i = 0; i < kMeshCount; ++i) {
    engine::Mesh* mesh = engine::Mesh::create(patch().positions, {}, {}, patch().indices);
    mesh->setMaterial(material);
    engine::Sprite3D* sprite = engine::Sprite3D::create();
    sprite->addMesh(mesh);
    sprite->setPosition3D(placeOf(i));
    sprite->setCameraMask(static_cast<unsigned short>(engine::CameraFlag::USER1));
    scene->addChild(sprite);
  }
  return scene;
}

void runEngineFrames(benchmark::State& state, int idleCameras) {
  Director* director = Director::getInstance();
  engine::RefPtr<engine::Scene> scene(makeMeshScene(idleCameras));
  director->replaceScene(scene.get());
  director->runFrame(0.0f);
  for (auto _ : state) {
    director->runFrame(1.0f / 60.0f);
    glFinish();
  }
  state.counters["draw_calls"] = static_cast<double>(director->getRenderer()->getDrawnBatches());
  state.counters["covered_pixels"] = coveredPixels();
  state.SetItemsProcessed(state.iterations() * kMeshCount);
  director->replaceScene(engine::Scene::create());
  director->runFrame(0.0f);
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
}

void BM_EngineMeshes(benchmark::State& state) { runEngineFrames(state, 0); }

void BM_EngineMeshesThreeIdleCameras(benchmark::State& state) { runEngineFrames(state, 3); }

void BM_DirectGLMeshes(benchmark::State& state) {
  const Patch& shape = patch();
  std::vector<GLuint> buffers(2 * kMeshCount);
  glGenBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
  for (int i = 0; i < kMeshCount; ++i) {
    glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * i]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shape.positions.size() * sizeof(float)),
                 shape.positions.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * i + 1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(shape.indices.size() * sizeof(unsigned)),
                 shape.indices.data(), GL_STATIC_DRAW);
  }
  // The engine's mesh program compiled again: a program of its own, whose uniforms only this
  // loop sets.
  engine::RefPtr<engine::GLProgram> program(
      engine::GLProgram::createWithByteArrays(engine::cc3D_Position_vert, engine::cc3D_Color_frag));
  engine::Mat4 viewProjection =
      engine::Mat4::createPerspective(60, kAspect, 1, 5000) * engine::Mat4::createTranslation(0, 0, -900);
  engine::gl::invalidateStateCache();
  program->use();
  GLint mvp = program->getBuiltinUniformLocation(engine::GLProgram::UNIFORM_MVP_MATRIX);
  glUniform4f(program->getColorUniformLocation(), 1, 1, 1, 1);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnableVertexAttribArray(0);
  glViewport(0, 0, static_cast<GLsizei>(kWidth), static_cast<GLsizei>(kHeight));
  engine::GLView* view = Director::getInstance()->getOpenGLView();
  const auto indexCount = static_cast<GLsizei>(shape.indices.size());

  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (int i = 0; i < kMeshCount; ++i) {
      engine::Mat4 matrix = viewProjection * engine::Mat4::createTranslation(placeOf(i));
      glUniformMatrix4fv(mvp, 1, GL_FALSE, matrix.m);
      glBindBuffer(GL_ARRAY_BUFFER, buffers[2 * i]);
      glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
      glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[2 * i + 1]);
      glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
    }
    view->swapBuffers();
    glFinish();
  }
  state.counters["covered_pixels"] = coveredPixels();
  state.SetItemsProcessed(state.iterations() * kMeshCount);

  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDeleteBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
  glDisable(GL_CULL_FACE);
  engine::gl::invalidateStateCache();
}

BENCHMARK(BM_EngineMeshes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DirectGLMeshes)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_EngineMeshesThreeIdleCameras)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  engine::GLViewImpl* view = engine::GLViewImpl::createWithRect("benchmark", engine::Rect(0, 0, kWidth, kHeight));
  if (view == nullptr) return 1;
  view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
  Director::getInstance()->setOpenGLView(view);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  Director::destroyInstance();
  return 0;
}
