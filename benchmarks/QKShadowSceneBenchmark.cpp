// One frame of the sample 3D scene scaled up: 500 crates (the sample's mesh, the lit material of
// the sample's shaders) on its floor, lit by a sun that casts their shadows, through the 3D
// scene (its fixed update, the shadow-map pass through the sun's fitted camera, the forward
// pass with the seven-nearest light selection of every model); against, in the same run, a raw
// GL loop with the same program and the same vertex data in buffers of its own: the 500 crates
// drawn into a 2048 × 2048 depth texture from the sun, then drawn lit and shadowed into the
// window. Both swap and wait for the GPU (glFinish). The two must draw the same picture: each
// run compares its last frame with the scene's, read before the runs, and fails when more than
// a few pixels differ (the counters say how many, and how many pixels the models cover).
//
// Runs without a display on SDL's offscreen driver (set when SDL_VIDEODRIVER is not).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QKBenchmarkFrames.h"
#include "components/QKCompound.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/3d/Mesh.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Renderer.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeSize.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelScene.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLights.h"
#include "package/QKModelController.h"
#include "screens/QKSceneTransitionController.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKEntityLightCc.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKEntityModelPart.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/QKSprite3D.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCrates = 500;
constexpr int kCrateColumns = 25;
constexpr float kWidth = 1136.0f;
constexpr float kHeight = 640.0f;
constexpr int kShadowMapSize = 2048;

template <class A, class V>
void setAttribute(QKModel& model, const std::string& name, const V& value) {
  model.findAttributeOfType<A>(name)->setValue(value, true);
}

// The place of crate i (model units): a 25 × 20 grid on the floor.
engine::Vec3 crateAt(int i) {
  return {-12.0f + 1.0f * static_cast<float>(i % kCrateColumns), 0.5f,
          -14.0f + 1.2f * static_cast<float>(i / kCrateColumns)};
}

std::shared_ptr<QKModelEntityAsset> sampleEntity(QKModelScene& scene, const std::shared_ptr<QKModelMesh>& mesh,
                                                 const engine::Vec3& position, const engine::Vec3& scale) {
  QKModelController* controller = QKModelController::getInstance();
  std::shared_ptr<QKModelComponentAnimation3D> model = QKModelComponentAnimation3D::create();
  setAttribute<QKAttributeBool>(*model, "Enabled", true);
  setAttribute<QKAttributeStringList>(*model, "Material", std::string("kDefault"));
  model->findAttributeOfType<QKAttributeMesh>("Mesh")->setReferencedModel(mesh, true);
  std::shared_ptr<QKModelAssetUnitActor> asset = QKModelAssetUnitActor::create();
  asset->addChild(model, true);
  controller->addModel(asset, QKModel::kAppend);
  std::shared_ptr<QKModelEntityAsset> entity = QKModelEntityAsset::create();
  entity->setAsset(asset);
  entity->setPosition(position);
  setAttribute<QKAttributeVector3D>(*entity, "Scale", scale);
  scene.addChild(entity, true);
  return entity;
}

std::shared_ptr<QKModelMesh> meshWithId(std::uint32_t id) {
  std::shared_ptr<QKModelMesh> mesh = QKModelMesh::create();
  QKModelController::getInstance()->addModel(mesh, QKModel::kAppend);
  mesh->setId(id);
  return mesh;
}

// The sample's scene with 500 crates, opened and run for a few frames.
QKScreenScene3D* openScaledScene() {
  std::shared_ptr<QKModelScene> scene = QKModelScene::create();
  setAttribute<QKAttributeString>(*scene, "Name", "Crates");
  QKModelController::getInstance()->addModel(scene, QKModel::kAppend);
  std::shared_ptr<QKModelMesh> floor = meshWithId(120);
  std::shared_ptr<QKModelMesh> crate = meshWithId(121);
  sampleEntity(*scene, floor, {0, 0, 0}, {16, 1, 16});
  for (int i = 0; i < kCrates; ++i) sampleEntity(*scene, crate, crateAt(i), {1, 1, 1});
  std::shared_ptr<QKModelCamera> camera = QKModelCamera::create();
  camera->setPosition(engine::Vec3(0, 8, 14));
  camera->setRotation(engine::Vec3(-30, 0, 0));
  setAttribute<QKAttributeStringList>(*camera, "Projection", std::string("kPerspective"));
  scene->addChild(camera, true);
  std::shared_ptr<QKModelLightSun> sun = QKModelLightSun::create();
  sun->setRotation(engine::Vec3(-35, 70, 0));
  scene->addChild(sun, true);
  QKSceneTransitionController::getInstance()->navigate(scene);
  for (int i = 0; i < 3; ++i) engine::Director::getInstance()->runFrame(1.0f / 60.0f);
  return dynamic_cast<QKScreenScene3D*>(QKSceneTransitionController::getInstance()->currentScene3D());
}

// The window's pixels as the last frame left them.
std::vector<unsigned char> windowFrame() { return readFrame(static_cast<int>(kWidth), static_cast<int>(kHeight)); }

// The scene's frame, read once before the runs: the raw loop must draw the same picture.
std::vector<unsigned char> gSceneFrame;
// A channel may differ by this much (rounding of the same sums in another order).
constexpr int kChannelTolerance = 2;
// At most this share of the pixels may differ beyond it.
constexpr double kDifferingShare = 0.002;

// The scene's background, the colour both clear to.
constexpr unsigned char kBackground = 37;

// How many pixels are not the background (the models' coverage).
double coveredPixels(const std::vector<unsigned char>& frame) {
  double covered = 0;
  for (std::size_t i = 0; i < frame.size(); i += 4) {
    covered += (frame[i] != kBackground || frame[i + 1] != kBackground || frame[i + 2] != kBackground) ? 1 : 0;
  }
  return covered;
}

QKScreenScene3D* gScene = nullptr;

// Sets the counters of a run's last frame; fails the run when its picture is not the scene's.
void checkFrame(benchmark::State& state) {
  const std::vector<unsigned char> frame = windowFrame();
  const double differing = differingPixels(frame, gSceneFrame, kChannelTolerance);
  state.counters["covered_pixels"] = coveredPixels(frame);
  state.counters["differing_pixels"] = differing;
  if (differing > kDifferingShare * kWidth * kHeight) {
    const std::string message = "the picture is not the scene's: " + std::to_string(static_cast<long>(differing)) +
                                " pixels differ, " + std::to_string(static_cast<long>(coveredPixels(frame))) +
                                " covered against " + std::to_string(static_cast<long>(coveredPixels(gSceneFrame)));
    state.SkipWithError(message.c_str());
  }
}

void BM_SceneFrameWithShadows(benchmark::State& state) {
  engine::Director* director = engine::Director::getInstance();
  for (auto _ : state) {
    director->runFrame(1.0f / 60.0f);
    glFinish();
  }
  checkFrame(state);
  state.counters["draw_calls"] = static_cast<double>(director->getRenderer()->getDrawnBatches());
}

// The crate's vertex data in buffers of the loop's own, laid out as the engine's mesh has it.
struct RawMesh {
  GLuint vertices = 0;
  GLuint indices = 0;
  GLsizei indexCount = 0;
  int stride = 0;
  std::vector<engine::MeshVertexAttrib> attribs;

  explicit RawMesh(const engine::Mesh& mesh) {
    glGenBuffers(1, &vertices);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.getVertices().size() * sizeof(float)),
                 mesh.getVertices().data(), GL_STATIC_DRAW);
    glGenBuffers(1, &indices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.getIndices().size() * sizeof(unsigned)),
                 mesh.getIndices().data(), GL_STATIC_DRAW);
    indexCount = static_cast<GLsizei>(mesh.getIndices().size());
    stride = mesh.getVertexSizeInFloat() * static_cast<int>(sizeof(float));
    attribs = mesh.getMeshVertexAttributes();
  }
  ~RawMesh() {
    glDeleteBuffers(1, &vertices);
    glDeleteBuffers(1, &indices);
  }
  void bind() const {
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices);
    // Only this layout's attributes read from the buffer.
    for (GLuint attrib = 0; attrib < 8; ++attrib) glDisableVertexAttribArray(attrib);
    std::size_t offset = 0;
    for (const engine::MeshVertexAttrib& attrib : attribs) {
      glEnableVertexAttribArray(attrib.vertexAttrib);
      glVertexAttribPointer(attrib.vertexAttrib, attrib.size, attrib.type, GL_FALSE, stride,
                            reinterpret_cast<const void*>(offset));
      offset += static_cast<std::size_t>(attrib.attribSizeBytes);
    }
  }
};

void BM_RawGLFrameWithShadows(benchmark::State& state) {
  engine::GLProgram* program = engine::GLProgramCache::getInstance()->getGLProgram("MaterialDefault");
  QKEntityLightSunCc* sun = gScene->sunEntity();
  QKEntityCameraCc* cameraEntity = gScene->cameraEntity();
  if (program == nullptr || sun == nullptr || cameraEntity == nullptr) {
    state.SkipWithError("the scene has no lit program, sun or camera");
    return;
  }
  // The models' world transforms, taken from the scene once.
  std::vector<engine::Mat4> crates;
  std::unique_ptr<RawMesh> crateMesh;
  engine::Mat4 floorTransform;
  std::unique_ptr<RawMesh> floorMesh;
  for (QKEntityCc* entity : gScene->entities()) {
    auto* asset = dynamic_cast<QKEntityAssetCc*>(entity);
    if (asset == nullptr || asset->components().modelParts().empty()) continue;
    QKSprite3D* sprite = asset->components().modelParts().front()->sprite();
    if (sprite == nullptr || sprite->getMesh() == nullptr) continue;
    if (!floorMesh) {
      floorMesh = std::make_unique<RawMesh>(*sprite->getMesh());
      floorTransform = sprite->getNodeToWorldTransform();
      continue;
    }
    if (!crateMesh) crateMesh = std::make_unique<RawMesh>(*sprite->getMesh());
    crates.push_back(sprite->getNodeToWorldTransform());
  }
  const engine::Mat4 lightViewProjection = sun->shadowCamera()->getViewProjectionMatrix();
  const engine::Mat4 shadowMatrix = sun->shadowMatrix();
  const engine::Mat4 viewProjection = cameraEntity->camera()->getViewProjectionMatrix();
  const engine::Mat4 view = cameraEntity->camera()->getViewMatrix();
  const engine::Vec3 eye = view.getInversed().getTranslation();
  const engine::Vec3 lightDirection = sun->light()->worldDirection();

  // The depth texture and its frame buffer, as the shadow pass makes them.
  GLint screenFramebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &screenFramebuffer);
  GLuint depthTexture = 0;
  glGenTextures(1, &depthTexture);
  glBindTexture(GL_TEXTURE_2D, depthTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT,
               GL_UNSIGNED_SHORT, nullptr);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screenFramebuffer));

  engine::gl::invalidateStateCache();
  const GLuint name = program->getProgram();
  glUseProgram(name);
  auto at = [name](const char* uniform) { return glGetUniformLocation(name, uniform); };
  const GLint modelView = at("CC_MVMatrix");
  const GLint projectionMatrix = at("CC_PMatrix");
  const GLint normalMatrix = at("CC_NormalMatrix");
  // The material's and the scene's values, set once: one sun, no fog, white, untextured.
  glUniform1i(at("lightCount"), 1);
  glUniform1f(at("lightType"), 1.0f);
  glUniform3f(at("lightColor"), 1.0f, 1.0f, 1.0f);
  glUniform1f(at("lightIntensity"), 1.0f);
  glUniform3f(at("lightDirection"), lightDirection.x, lightDirection.y, lightDirection.z);
  glUniform3f(at("lightAmbientColor"), 0.0f, 0.0f, 0.0f);
  glUniform1i(at("fogEnabled"), 0);
  glUniform4f(at("diffuseColor"), 1.0f, 1.0f, 1.0f, 1.0f);
  glUniform1i(at("hasTexture"), 0);
  glUniform2f(at("textureScale"), 1.0f, 1.0f);
  glUniform2f(at("textureOffset"), 0.0f, 0.0f);
  glUniform1f(at("incandescence"), 0.0f);
  glUniform1f(at("specularIntensity"), 0.0f);
  glUniform1i(at("receiveShadows"), 1);
  glUniform1i(at("hasShadowmapTexture"), 1);
  glUniform1f(at("shadowFarPlane"), 2500.0f);
  glUniform1f(at("shadowIntensity"), 0.65f);
  glUniform3f(at("eyePosition"), eye.x, eye.y, eye.z);
  glUniformMatrix4fv(at("worldToLightViewportTexCoord"), 1, GL_FALSE, shadowMatrix.m);
  glUniform1i(at("shadowMapTexture"), 4);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);

  // The program works in world space: the model's transform as the model-view, the camera's
  // view and projection together as the projection.
  auto drawModel = [&](const RawMesh& mesh, const engine::Mat4& transform) {
    glUniformMatrix4fv(modelView, 1, GL_FALSE, transform.m);
    // The inverse's transpose, upper 3 × 3, column-major.
    const engine::Mat4 inverse = transform.getInversed();
    const float normal3[9] = {inverse.m[0], inverse.m[4], inverse.m[8], inverse.m[1], inverse.m[5],
                              inverse.m[9], inverse.m[2], inverse.m[6], inverse.m[10]};
    glUniformMatrix3fv(normalMatrix, 1, GL_FALSE, normal3);
    glDrawElements(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr);
  };
  // Each pass draws nearest first, as the engine's queue does (the scene stands still, so the
  // orders are found once).
  struct RawDraw {
    float depth;
    const RawMesh* mesh;
    engine::Mat4 transform;
  };
  auto orderFor = [&](const engine::Mat4& viewMatrix) {
    std::vector<RawDraw> draws;
    draws.push_back({0.0f, floorMesh.get(), floorTransform});
    for (const engine::Mat4& transform : crates) draws.push_back({0.0f, crateMesh.get(), transform});
    for (RawDraw& draw : draws) draw.depth = -(viewMatrix * draw.transform).m[14];
    std::sort(draws.begin(), draws.end(), [](const RawDraw& a, const RawDraw& b) { return a.depth < b.depth; });
    return draws;
  };
  const std::vector<RawDraw> fromSun = orderFor(sun->shadowCamera()->getViewMatrix());
  const std::vector<RawDraw> fromCamera = orderFor(view);
  auto drawAll = [&](const std::vector<RawDraw>& draws) {
    const RawMesh* bound = nullptr;
    for (const RawDraw& draw : draws) {
      if (draw.mesh != bound) {
        bound = draw.mesh;
        bound->bind();
      }
      drawModel(*draw.mesh, draw.transform);
    }
  };
  engine::GLView* glView = engine::Director::getInstance()->getOpenGLView();
  for (auto _ : state) {
    // Depth pass from the sun.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, kShadowMapSize, kShadowMapSize);
    glClear(GL_DEPTH_BUFFER_BIT);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUniformMatrix4fv(projectionMatrix, 1, GL_FALSE, lightViewProjection.m);
    drawAll(fromSun);
    // Forward pass, lit and shadowed.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(screenFramebuffer));
    glViewport(0, 0, static_cast<GLsizei>(kWidth), static_cast<GLsizei>(kHeight));
    const float background = kBackground / 255.0f;
    glClearColor(background, background, background, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindTexture(GL_TEXTURE_2D, depthTexture);
    glUniformMatrix4fv(projectionMatrix, 1, GL_FALSE, viewProjection.m);
    drawAll(fromCamera);
    glView->swapBuffers();
    glFinish();
  }
  checkFrame(state);

  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_CULL_FACE);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &depthTexture);
  engine::gl::invalidateStateCache();
}

BENCHMARK(BM_SceneFrameWithShadows)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_RawGLFrameWithShadows)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  // The sample's shaders and meshes in a folder of the run's own.
  std::string pattern = (fs::temp_directory_path() / "qk-shadow-benchmark-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path folder = pattern;
  const fs::path media = fs::path(QK_SAMPLE_GAME_DIR) / "media";
  fs::copy(media / "shaders", folder / "shaders", fs::copy_options::recursive);
  fs::create_directories(folder / "data");
  fs::copy(media / "data" / "meshes", folder / "data" / "meshes", fs::copy_options::recursive);
  engine::FileUtils::getInstance()->setResourceRoot(folder.string());

  engine::GLViewImpl* view = engine::GLViewImpl::createWithRect("benchmark", engine::Rect(0, 0, kWidth, kHeight));
  if (view == nullptr) return 1;
  view->setDesignResolutionSize(kWidth, kHeight, engine::ResolutionPolicy::NO_BORDER);
  engine::Director::getInstance()->setOpenGLView(view);
  QKModelGeneralSettings::getInstance()
      ->findAttributeOfType<QKAttributeSize>("Design Size")
      ->setValue(engine::Size(kWidth, kHeight), true);
  installScreens();
  installWorld3d();
  installComponents();
  gScene = openScaledScene();
  if (gScene == nullptr) return 1;
  engine::Director::getInstance()->runFrame(1.0f / 60.0f);
  glFinish();
  gSceneFrame = windowFrame();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QKSceneTransitionController::destroyInstance();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  engine::Director::destroyInstance();
  fs::remove_all(folder);
  return 0;
}
