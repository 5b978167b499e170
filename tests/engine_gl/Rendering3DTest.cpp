#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GLEngineTest.h"
#include "engine/2d/Camera.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/2d/RenderTexture.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/3d/BillBoard.h"
#include "engine/3d/Mesh.h"
#include "engine/3d/MotionStreak3D.h"
#include "engine/3d/PUParticleSystem3D.h"
#include "engine/3d/Sprite3D.h"
#include "engine/renderer/DepthRenderTarget.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "engine/renderer/Texture2D.h"

namespace {

using engine::Camera;
using engine::CameraFlag;
using engine::Color3B;
using engine::Mat4;
using engine::Mesh;
using engine::RefPtr;
using engine::Scene;
using engine::Sprite3D;
using engine::Vec3;
using gltest::colorNear;
using gltest::FrameCapturer;
using gltest::Rgb;

constexpr unsigned short kMask = static_cast<unsigned short>(CameraFlag::USER1);

// A perspective camera for the USER1 flag at `eye`, looking at `target`.
Camera* addCamera(Scene* scene, const Vec3& eye, const Vec3& target) {
  Camera* camera = Camera::createPerspective(60, 1136.0f / 640.0f, 1, 3000);
  camera->setCameraFlag(CameraFlag::USER1);
  camera->setDepth(1);
  camera->setPosition3D(eye);
  camera->lookAt(target);
  scene->addChild(camera);
  return camera;
}

// A square of `size` in the plane z = centre.z, facing +z, in one colour.
Sprite3D* square(const Vec3& centre, float size, const Color3B& color) {
  float h = size / 2;
  Mesh* mesh = Mesh::create({-h, -h, 0, h, -h, 0, h, h, 0, -h, h, 0}, {}, {}, {0, 1, 2, 0, 2, 3});
  Sprite3D* sprite = Sprite3D::create();
  sprite->addMesh(mesh);
  sprite->setPosition3D(centre);
  sprite->setColor(color);
  sprite->setCameraMask(kMask);
  return sprite;
}

engine::GLProgram* program(const char* vertex, const char* fragment) {
  engine::GLProgram* made = engine::GLProgram::createWithByteArrays(vertex, fragment);
  EXPECT_NE(made, nullptr);
  return made;
}

class Rendering3D : public gltest::GLEngineTest {
 protected:
  // The colour where the camera shows a world point.
  Rgb atWorld(const Camera* camera, const Vec3& point) const {
    engine::Vec2 window = camera->projectGL(point);
    return at(window.x, window.y);
  }
};

// Diffuse light from a direction in a uniform, ambient light from a uniform callback.
const char* const kLitVertex = R"(
attribute vec4 a_position;
attribute vec3 a_normal;
attribute vec2 a_texCoord;
varying vec3 v_normal;
varying vec2 v_texCoord;
void main() {
  gl_Position = CC_PMatrix * CC_MVMatrix * a_position;
  v_normal = CC_NormalMatrix * a_normal;
  v_texCoord = a_texCoord;
}
)";
const char* const kLitFragment = R"(
uniform vec3 u_lightDirection;
uniform float u_ambient;
varying vec3 v_normal;
varying vec2 v_texCoord;
void main() {
  float diffuse = max(dot(normalize(v_normal), -u_lightDirection), 0.0);
  gl_FragColor = texture2D(CC_Texture0, v_texCoord) * (u_ambient + (1.0 - u_ambient) * diffuse);
}
)";

TEST_F(Rendering3D, ObjCubeIsTexturedAndLitThroughItsProgramState) {
  RefPtr<Scene> scene(Scene::create());
  Camera* camera = addCamera(scene.get(), Vec3(0, 0, 400), Vec3(0, 0, 0));
  Sprite3D* cube = Sprite3D::create("3d/cube.obj");
  ASSERT_NE(cube, nullptr);
  cube->setScale(100);
  cube->setRotation3D(Vec3(0, 40, 0));
  cube->setCameraMask(kMask);
  engine::GLProgramState* state = engine::GLProgramState::create(program(kLitVertex, kLitFragment));
  state->setUniformVec3("u_lightDirection", Vec3(0, 0, -1));
  int callbacks = 0;
  state->setUniformCallback("u_ambient", [&callbacks](engine::GLProgram* p, engine::Uniform* uniform) {
    ++callbacks;
    p->setUniformLocationWith1f(uniform->location, 0.2f);
  });
  cube->setGLProgramState(state);
  scene->addChild(cube);
  render(scene.get(), 2);

  EXPECT_GE(callbacks, 2) << "the callback runs at every draw";
  const Mat4 world = cube->getNodeToWorldTransform();
  auto onCube = [&](float x, float y, float z) { return atWorld(camera, world.transformPoint(Vec3(x, y, z))); };
  // Light along −z: the front face (turned 40°) takes cos 40°, the left face cos 50°.
  int front = static_cast<int>(255 * (0.2f + 0.8f * std::cos(engine::degreesToRadians(40))));
  int left = static_cast<int>(255 * (0.2f + 0.8f * std::cos(engine::degreesToRadians(50))));
  EXPECT_TRUE(colorNear(onCube(-0.5f, 0.5f, 1), Rgb{front, 0, 0}, 8)) << "front, top left quadrant";
  EXPECT_TRUE(colorNear(onCube(0.5f, -0.5f, 1), Rgb{front, front, 0}, 8)) << "front, bottom right quadrant";
  EXPECT_TRUE(colorNear(onCube(-0.5f, -0.5f, 1), Rgb{0, 0, front}, 8)) << "front, bottom left quadrant";
  EXPECT_TRUE(colorNear(onCube(-1, 0.5f, 0.5f), Rgb{0, left, 0}, 8)) << "left face, top right quadrant";
  EXPECT_TRUE(colorNear(at(40, 40), Rgb{0, 0, 0})) << "around the cube";
}

// The cube read from a file without normals, turned to show three faces under an oblique light,
// draws pixel for pixel as the same cube whose file gives them: lit, each face its own shade.
// (Without normals the program's normal attribute was left unset, and the cube drew black.)
TEST_F(Rendering3D, ObjCubeWithoutNormalsIsLitAsTheSameCubeWithNormals) {
  RefPtr<Scene> scene(Scene::create());
  Camera* camera = addCamera(scene.get(), Vec3(0, 0, 400), Vec3(0, 0, 0));
  // Kept across the two scenes' frames, whose pool would free it.
  RefPtr<engine::GLProgramState> state(engine::GLProgramState::create(program(kLitVertex, kLitFragment)));
  state->setUniformVec3("u_lightDirection", Vec3(-0.2f, -0.5f, -0.84f).getNormalized());
  state->setUniformFloat("u_ambient", 0.1f);
  RefPtr<engine::Image> frames[2];
  Mat4 world;
  const char* const files[2] = {"3d/cube.obj", "3d/cube-no-normals.obj"};
  for (int i = 0; i < 2; ++i) {
    Sprite3D* cube = Sprite3D::create(files[i]);
    ASSERT_NE(cube, nullptr) << files[i];
    cube->setScale(100);
    cube->setRotation3D(Vec3(25, 40, 0));
    cube->setCameraMask(kMask);
    cube->setGLProgramState(state.get());
    scene->addChild(cube);
    render(scene.get(), 2);
    frames[i] = frame_;
    world = cube->getNodeToWorldTransform();
    cube->removeFromParent();
  }
  int differing = 0;
  for (int y = 0; y < frames[0]->getHeight(); ++y) {
    for (int x = 0; x < frames[0]->getWidth(); ++x) {
      differing += frames[0]->getPixelRGBA(x, y) != frames[1]->getPixelRGBA(x, y) ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0) << "pixels that differ between the cube with and without normals";
  // The red quadrants of the front, left and top faces: three shades of red, none black.
  auto onCube = [&](float x, float y, float z) {
    engine::Vec2 window = camera->projectGL(world.transformPoint(Vec3(x, y, z)));
    return at(frames[1].get(), window.x, window.y);
  };
  const Rgb front = onCube(-0.5f, 0.5f, 1), left = onCube(-1, 0.5f, -0.5f), top = onCube(-0.5f, 1, -0.5f);
  for (const Rgb& face : {front, left, top}) {
    EXPECT_GT(face.r, 60) << face.r << ", " << face.g << ", " << face.b;
    EXPECT_LT(face.g + face.b, 20) << face.r << ", " << face.g << ", " << face.b;
  }
  EXPECT_GT(std::abs(front.r - left.r), 10) << "flat faces, each lit at its own angle";
  EXPECT_GT(std::abs(front.r - top.r), 10);
  EXPECT_GT(std::abs(left.r - top.r), 10);
}

const char* const kShadowedVertex = R"(
attribute vec4 a_position;
uniform mat4 u_lightMatrix;
varying vec4 v_lightCoord;
void main() {
  vec4 world = CC_MVMatrix * a_position;
  v_lightCoord = u_lightMatrix * world;
  gl_Position = CC_PMatrix * world;
}
)";
const char* const kShadowedFragment = R"(
uniform sampler2DShadow u_shadowMap;
varying vec4 v_lightCoord;
void main() {
  vec3 coord = v_lightCoord.xyz / v_lightCoord.w;
  coord.z -= 0.005;
  float lit = shadow2D(u_shadowMap, coord).r;
  gl_FragColor = vec4(vec3(0.25 + 0.75 * lit), 1.0);
}
)";

// Draws `content` into the depth target from the light, then normally: a shadow pass and a
// forward pass in one camera's visit.
class ShadowPasses : public engine::Node {
 public:
  static ShadowPasses* create(engine::Node* content, engine::DepthRenderTarget* target, const Mat4& light) {
    auto* node = new ShadowPasses();
    node->content_ = content;
    node->target_ = target;
    node->light_ = light;
    node->autorelease();
    return node;
  }
  void visit(engine::Renderer* renderer, const Mat4& parentTransform, std::uint32_t flags) override {
    if (Camera::getVisitingCamera() == nullptr || Camera::getVisitingCamera()->getCameraFlag() != CameraFlag::USER1) {
      return;
    }
    target_->setViewProjection(light_);
    target_->begin();
    content_->visit(renderer, parentTransform, flags);
    target_->end();
    content_->visit(renderer, parentTransform, flags);
  }

 private:
  engine::Node* content_ = nullptr;
  engine::DepthRenderTarget* target_ = nullptr;
  Mat4 light_;
};

TEST_F(Rendering3D, ShadowComesFromADepthPassAndTheForwardPassIsRestored) {
  RefPtr<Scene> scene(Scene::create());
  Camera* camera = addCamera(scene.get(), Vec3(0, 300, 400), Vec3(0, 0, 0));
  RefPtr<engine::Node> content(engine::Node::create());
  // A ground of 400 × 400 facing up, and a cube of 50 floating 60 above its middle.
  Mesh* groundMesh = Mesh::create({-200, 0, 200, 200, 0, 200, 200, 0, -200, -200, 0, -200}, {}, {}, {0, 1, 2, 0, 2, 3});
  Sprite3D* ground = Sprite3D::create();
  ground->addMesh(groundMesh);
  content->addChild(ground);
  Sprite3D* cube = Sprite3D::create("3d/cube.obj");
  cube->setScale(25);
  cube->setPositionY(60);
  content->addChild(cube);
  content->setCameraMask(kMask);

  RefPtr<engine::DepthRenderTarget> target(engine::DepthRenderTarget::create(512, 512, true));
  ASSERT_TRUE(target);
  EXPECT_TRUE(target->isDrawing()) << "not to be sampled before its first pass";
  Mat4 light = Mat4::createOrthographicOffCenter(-250, 250, -250, 250, 1, 1000) *
               Mat4::createLookAt(Vec3(0, 500, 0), Vec3(0, 0, 0), Vec3(0, 0, -1));
  const Mat4 bias(std::array<float, 16>{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1});
  engine::GLProgramState* state = engine::GLProgramState::create(program(kShadowedVertex, kShadowedFragment));
  state->setUniformMat4("u_lightMatrix", bias * light);
  engine::DepthRenderTarget* depth = target.get();
  state->setUniformCallback("u_shadowMap", [depth](engine::GLProgram* p, engine::Uniform* uniform) {
    // Nothing is bound while the map is drawn into.
    engine::gl::bindTexture2DN(4, depth->isDrawing() ? 0 : depth->getTextureName());
    p->setUniformLocationWith1i(uniform->location, 4);
  });
  ground->setGLProgramState(state);
  ShadowPasses* passes = ShadowPasses::create(content.get(), target.get(), light);
  // Its visit draws the content: it carries the content's camera mask, or the camera skips it.
  passes->setCameraMask(kMask);
  scene->addChild(passes);
  render(scene.get(), 2);

  EXPECT_FALSE(target->isDrawing());
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(0, 0, 0)), Rgb{64, 64, 64}, 8)) << "under the cube";
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(10, 0, -15)), Rgb{64, 64, 64}, 8)) << "under the cube";
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(120, 0, 0)), Rgb{255, 255, 255}, 8)) << "in the light";
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(-120, 0, 100)), Rgb{255, 255, 255}, 8)) << "in the light";
  // The cube's lit top face, drawn by the forward pass through the camera again.
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(-12, 85, 12)), Rgb{0, 0, 255}, 8)) << "the cube's top";
}

TEST_F(Rendering3D, BillBoardLabelStreakAndParticlesInPerspective) {
  RefPtr<Scene> scene(Scene::create());
  Camera* camera = addCamera(scene.get(), Vec3(400, 0, 400), Vec3(0, 0, 0));
  auto texture = RefPtr<engine::Texture2D>(new engine::Texture2D());
  texture->release();
  const unsigned char white[4] = {255, 255, 255, 255};
  texture->initWithData(white, 4, 1, 1, true);

  // A bill board facing the camera, and the same square flat in the xy plane above it.
  engine::BillBoard* board = engine::BillBoard::createWithTexture(texture.get());
  board->setTextureRect(engine::Rect(0, 0, 100, 100));
  board->setColor(Color3B::GREEN);
  board->setCameraMask(kMask);
  scene->addChild(board);
  engine::Sprite* flat = engine::Sprite::createWithTexture(texture.get());
  flat->setTextureRect(engine::Rect(0, 0, 100, 100));
  flat->setColor(Color3B::GREEN);
  flat->setPosition3D(Vec3(0, 150, 0));
  flat->setCameraMask(kMask);
  scene->addChild(flat);

  // Letters placed in 3D: turned about y, scaled up.
  auto* label = new engine::LabelBMFont();
  ASSERT_TRUE(label->initWithString("AB", "fonts/font.fnt"));
  label->autorelease();
  label->setPosition3D(Vec3(-100, -150, 100));
  label->setRotation3D(Vec3(0, 30, 0));
  label->setScale(4);
  label->setCameraMask(kMask);
  scene->addChild(label);

  engine::MotionStreak3D* streak =
      engine::MotionStreak3D::create(2.0f, 5.0f, 20.0f, Color3B::BLUE, static_cast<engine::Texture2D*>(nullptr));
  ASSERT_NE(streak, nullptr);
  streak->setSweepAxis(Vec3(0, 1, 0));
  streak->setCameraMask(kMask);
  streak->setPosition3D(Vec3(-300, 150, 0));
  scene->addChild(streak);

  engine::PUParticleSystem3D* sparks = engine::PUParticleSystem3D::create("3d/spark.pu", "3d/spark.material");
  ASSERT_NE(sparks, nullptr);
  sparks->setPosition3D(Vec3(150, -120, 0));
  sparks->setCameraMask(kMask);
  scene->addChild(sparks);
  sparks->startParticleSystem();

  director()->runWithScene(scene.get());
  for (int i = 0; i <= 20; ++i) {
    streak->setPosition3D(Vec3(-300.0f + 10.0f * i, 150, 0));
    director()->runFrame(1.0f / 60.0f);
  }
  render(scene.get(), 1);

  // 45 units along the camera's right from the middle: inside the turned bill board (half
  // width 50), outside the flat square, whose half width the view shortens to about 35.
  Vec3 right = camera->getNodeToWorldTransform().transformVector(Vec3::UNIT_X).getNormalized();
  EXPECT_TRUE(colorNear(atWorld(camera, right * 45), Rgb{0, 255, 0})) << "the bill board";
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(0, 150, 0)), Rgb{0, 255, 0})) << "the flat square's middle";
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(0, 150, 0) + right * 45), Rgb{0, 0, 0})) << "beside the flat square";

  // The letter A (8 × 10, red) at its place on the turned label.
  engine::Node* letterA = label->getChildren()[0];
  engine::Size size = letterA->getContentSize();
  Vec3 middleOfA = letterA->getNodeToWorldTransform().transformPoint(Vec3(size.width / 2, size.height / 2, 0));
  EXPECT_TRUE(colorNear(atWorld(camera, middleOfA), Rgb{255, 0, 0})) << "the label's A";

  Rgb ribbon = atWorld(camera, Vec3(-200, 150, 0));
  EXPECT_GT(ribbon.b, 150) << "the streak behind its head";
  EXPECT_LT(ribbon.r + ribbon.g, 40);
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(-200, 190, 0)), Rgb{0, 0, 0})) << "above the ribbon";

  EXPECT_GT(sparks->getAliveParticleCount(), 20u);
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(150, -120, 0)), Rgb{255, 0, 0})) << "the sparks at the emitter";
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(150, -200, 0)), Rgb{0, 0, 0})) << "nothing below the emitter";
}

TEST_F(Rendering3D, TransparentAfterOpaqueLargeMeshesAndDepthInRenderTextures) {
  RefPtr<Scene> scene(Scene::create());
  Camera* camera = addCamera(scene.get(), Vec3(0, 0, 500), Vec3(0, 0, 0));

  // Queued first and in front, but blended over the opaque square drawn before it.
  Sprite3D* glass = square(Vec3(-300, 0, 50), 150, Color3B::BLUE);
  glass->setOpacity(128);
  glass->getMesh()->setTransparent(true);
  glass->setBlendFunc(engine::BlendFunc::ALPHA_NON_PREMULTIPLIED);
  scene->addChild(glass);
  scene->addChild(square(Vec3(-300, 0, 0), 200, Color3B::RED));

  // 90,000 vertices on a 300 × 300 grid, one unit apart, its last row raised to y = 190;
  // only the cells of the top row (y 148 to 190) are drawn, so every index is past 65,535.
  const int side = 300;
  std::vector<float> positions;
  for (int row = 0; row < side; ++row) {
    for (int column = 0; column < side; ++column) {
      positions.insert(positions.end(), {100.0f + column, row == side - 1 ? 190.0f : -150.0f + row, 0.0f});
    }
  }
  Mesh::IndexArray indices;
  const unsigned top = (side - 2) * side;
  for (unsigned column = 0; column + 1 < side; ++column) {
    unsigned a = top + column;
    unsigned b = a + 1;
    unsigned c = a + side;
    unsigned d = c + 1;
    indices.insert(indices.end(), {a, b, d, a, d, c});
  }
  Sprite3D* grid = Sprite3D::create();
  grid->addMesh(Mesh::create(positions, {}, {}, indices));
  grid->setColor(Color3B::YELLOW);
  grid->setCameraMask(kMask);
  scene->addChild(grid);

  // Into a texture with a depth buffer: the far square is drawn after the near one and
  // loses the depth test.
  RefPtr<engine::RenderTexture> target(engine::RenderTexture::create(64, 64, GL_DEPTH_COMPONENT24));
  ASSERT_TRUE(target);
  RefPtr<engine::Node> content(engine::Node::create());
  content->addChild(square(Vec3(32, 32, 10), 40, Color3B::GREEN));
  content->addChild(square(Vec3(32, 32, -10), 60, Color3B::RED));
  content->setCameraMask(kMask);
  FrameCapturer* capturer = FrameCapturer::create(content.get(), target.get());
  capturer->setCameraMask(kMask);
  scene->addChild(capturer);
  render(scene.get(), 1);

  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(-300, 0, 50)), Rgb{128, 0, 128}, 8)) << "blue glass over red";
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(-210, -90, 0)), Rgb{255, 0, 0})) << "red outside the glass";
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(250, 170, 0)), Rgb{255, 255, 0}))
      << "the row drawn with indices past 65,535";
  EXPECT_TRUE(colorNear(atWorld(camera, Vec3(250, -100, 0)), Rgb{0, 0, 0})) << "the rows never drawn";

  RefPtr<engine::Image> pixels(target->newImage());
  ASSERT_TRUE(pixels);
  pixels->release();
  EXPECT_TRUE(colorNear(at(pixels.get(), 32, 32), Rgb{0, 255, 0})) << "the near square wins by depth";
  EXPECT_TRUE(colorNear(at(pixels.get(), 32, 58), Rgb{255, 0, 0})) << "the far square around it";
}

}  // namespace
