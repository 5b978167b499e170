// Frame time of 5,000 sprites from one atlas drawn through the engine (visit, queue,
// sort, batch, upload, draw), next to the least a GL program can do for the same quads:
// one vertex buffer filled once and one draw call per frame. Both clear, draw, swap and
// wait for the GPU (glFinish), so the difference is the engine's own cost per frame.
// Both must draw the same picture: each run compares its last frame with the engine's, read
// before the runs, and fails when more than a few pixels differ (the counters say how many,
// and how many pixels the sprites cover).
//
// Runs without a display on SDL's offscreen driver (set when SDL_VIDEODRIVER is not).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "QKBenchmarkFrames.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/Types.h"

namespace {

using engine::Director;

constexpr int kSpriteCount = 5000;
constexpr float kWidth = 1136.0f;
constexpr float kHeight = 640.0f;

// The scene both loops draw: sprites of the four tile frames of the demo atlas, spread
// over the window with varied turns and sizes (a fixed pseudo-random sequence).
engine::Scene* makeSpriteScene() {
  engine::Scene* scene = engine::Scene::create();
  const char* frames[] = {"tile_red", "tile_green", "tile_blue", "tile_yellow"};
  std::uint32_t seed = 12345;
  auto next = [&seed](float range) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) * range;
  };
  for (int i = 0; i < kSpriteCount; ++i) {
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(frames[i % 4]);
    sprite->setPosition(next(kWidth), next(kHeight));
    sprite->setRotation(next(360.0f));
    sprite->setScale(0.5f + next(0.5f));
    scene->addChild(sprite);
  }
  return scene;
}

// The window's pixels as the last frame left them.
std::vector<unsigned char> windowFrame() { return readFrame(static_cast<int>(kWidth), static_cast<int>(kHeight)); }

// The engine's frame, read once before the runs: the direct loop must draw the same picture.
std::vector<unsigned char> gEngineFrame;
// A channel may differ by this much, and this share of the pixels by more (the same quads
// rasterised through another projection).
constexpr int kChannelTolerance = 2;
constexpr double kDifferingShare = 0.002;

// Sets the counters of a run's last frame; fails the run when its picture is not the engine's.
void checkFrame(benchmark::State& state) {
  const std::vector<unsigned char> frame = windowFrame();
  double covered = 0;
  for (std::size_t i = 0; i + 3 < frame.size(); i += 4) {
    covered += (frame[i] != 0 || frame[i + 1] != 0 || frame[i + 2] != 0) ? 1 : 0;
  }
  const double differing = differingPixels(frame, gEngineFrame, kChannelTolerance);
  state.counters["covered_pixels"] = covered;
  state.counters["differing_pixels"] = differing;
  if (covered == 0 || differing > kDifferingShare * kWidth * kHeight) {
    const std::string message = "the picture is not the engine's: " + std::to_string(static_cast<long>(differing)) +
                                " pixels differ, " + std::to_string(static_cast<long>(covered)) + " covered";
    state.SkipWithError(message.c_str());
  }
}

void BM_EngineSprites(benchmark::State& state) {
  Director* director = Director::getInstance();
  engine::RefPtr<engine::Scene> scene(makeSpriteScene());
  director->replaceScene(scene.get());
  director->runFrame(0.0f);
  for (auto _ : state) {
    director->runFrame(1.0f / 60.0f);
    glFinish();
  }
  checkFrame(state);
  state.counters["draw_calls"] = static_cast<double>(director->getRenderer()->getDrawnBatches());
  state.SetItemsProcessed(state.iterations() * kSpriteCount);
}

void BM_DirectGLQuads(benchmark::State& state) {
  Director* director = Director::getInstance();
  engine::RefPtr<engine::Scene> scene(makeSpriteScene());
  // The same quads in window space, taken from the sprites once.
  std::vector<engine::V3F_C4B_T2F> vertices;
  vertices.reserve(kSpriteCount * 4);
  engine::Texture2D* texture = nullptr;
  for (engine::Node* child : scene->getChildren()) {
    auto* sprite = dynamic_cast<engine::Sprite*>(child);
    if (sprite == nullptr) continue;
    texture = sprite->getTexture();
    engine::Mat4 world = sprite->getNodeToWorldTransform();
    const engine::V3F_C4B_T2F* corners = &sprite->getQuad().tl;
    for (int c = 0; c < 4; ++c) {
      engine::V3F_C4B_T2F vertex = corners[c];
      vertex.vertices = world.transformPoint(vertex.vertices);
      vertices.push_back(vertex);
    }
  }
  std::vector<GLuint> indices;
  for (GLuint quad = 0; quad < kSpriteCount; ++quad) {
    for (GLuint corner : {0u, 1u, 2u, 3u, 2u, 1u}) indices.push_back(quad * 4 + corner);
  }
  GLuint buffers[2];
  glGenBuffers(2, buffers);
  glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(engine::V3F_C4B_T2F)), vertices.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
               GL_STATIC_DRAW);

  engine::GLProgram* program =
      engine::GLProgramCache::getInstance()->getGLProgram(engine::GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR);
  engine::Mat4 projection = engine::Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1, 1);
  engine::gl::invalidateStateCache();
  program->use();
  glUniformMatrix4fv(program->getBuiltinUniformLocation(engine::GLProgram::UNIFORM_MVP_MATRIX), 1, GL_FALSE,
                     projection.m);
  glUniform1i(program->getBuiltinUniformLocation(engine::GLProgram::UNIFORM_SAMPLER0), 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture->getName());
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  constexpr GLsizei stride = sizeof(engine::V3F_C4B_T2F);
  for (GLuint attribute : {0u, 1u, 2u}) glEnableVertexAttribArray(attribute);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<const void*>(12));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(16));
  glViewport(0, 0, static_cast<GLsizei>(kWidth), static_cast<GLsizei>(kHeight));
  engine::GLView* view = director->getOpenGLView();

  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
    view->swapBuffers();
    glFinish();
  }
  checkFrame(state);
  state.SetItemsProcessed(state.iterations() * kSpriteCount);

  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDeleteBuffers(2, buffers);
  engine::gl::invalidateStateCache();
}

BENCHMARK(BM_EngineSprites)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_DirectGLQuads)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  engine::FileUtils::getInstance()->setResourceRoot(QK_DEMO_RESOURCES);
  engine::GLViewImpl* view = engine::GLViewImpl::createWithRect("benchmark", engine::Rect(0, 0, kWidth, kHeight));
  if (view == nullptr) return 1;
  view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
  Director::getInstance()->setOpenGLView(view);
  engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("demo_atlas.plist");
  {
    engine::RefPtr<engine::Scene> scene(makeSpriteScene());
    Director::getInstance()->replaceScene(scene.get());
    Director::getInstance()->runFrame(0.0f);
    Director::getInstance()->runFrame(1.0f / 60.0f);
    glFinish();
    gEngineFrame = windowFrame();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  Director::destroyInstance();
  return 0;
}
