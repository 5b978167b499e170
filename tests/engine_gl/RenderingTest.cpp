/*
 * Draws small scenes through the GL engine and compares single pixels of the captured frame with
 * the colours that geometry and blending should give there. A test builds a scene from tinted
 * squares or atlas frames, hands it to render(), then samples with at(), where y grows upwards and
 * one point is one pixel unless the frame size was changed. The probes sit just inside or outside
 * an edge, so a wrong offset, scale, flip or draw order changes a colour. The parameterised suite
 * draws nothing: it uploads uniform arrays and reads them back from GL.
 */
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DemoScene.h"
#include "GLEngineTest.h"
#include "engine/2d/Camera.h"
#include "engine/2d/RenderTexture.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/BuiltinShaders.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/DrawPrimitives.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

namespace {

using engine::Camera;
using engine::CameraFlag;
using engine::Color3B;
using engine::Mat4;
using engine::RefPtr;
using engine::Scene;
using engine::Sprite;
using engine::Vec2;
using engine::Vec3;
using gltest::colorNear;
using gltest::FrameCapturer;
using gltest::Rgb;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kCyan{0, 255, 255};

// A white square stretched to `size` and tinted.
Sprite* solidSprite(const Color3B& color, float size) {
  // The texture starts with one reference held here. The release() below gives it up once the
  // sprite holds the texture, so the sprite alone keeps it alive.
  auto* texture = new engine::Texture2D();
  const unsigned char white[4] = {255, 255, 255, 255};
  texture->initWithData(white, 4, 1, 1, true);
  Sprite* sprite = Sprite::createWithTexture(texture);
  texture->release();
  // The rectangle is larger than the 1 × 1 texture. It only sets the size of the sprite: the sole
  // texel is white, so the whole square shows the tint.
  sprite->setTextureRect(engine::Rect(0, 0, size, size));
  sprite->setColor(color);
  return sprite;
}

// A missing frame is reported as a test failure, yet an empty sprite comes back, so callers can go
// on setting colour or opacity without a null check. The scale is applied around the sprite's
// position, so probes are worked out from its centre.
Sprite* frameSprite(const char* frame, Vec2 position, float scale) {
  Sprite* sprite = Sprite::createWithSpriteFrameName(frame);
  EXPECT_NE(sprite, nullptr) << frame;
  if (sprite == nullptr) return Sprite::create();
  sprite->setPosition(position);
  sprite->setScale(scale);
  return sprite;
}

class Rendering : public gltest::GLEngineTest {};

TEST_F(Rendering, AtlasFramesShowTheirPixelsWhereTheyBelong) {
  engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("atlas.plist");
  RefPtr<Scene> scene(Scene::create());
  scene->addChild(frameSprite("plain.png", {100, 100}, 4));
  // 16 × 8 stored turned in the atlas, shown 128 × 64 around (300, 100).
  scene->addChild(frameSprite("quadrants.png", {300, 100}, 8));
  // Trimmed: the magenta 8 × 8 part of the 32 × 32 original sits at its top right.
  scene->addChild(frameSprite("trimmed.png", {500, 100}, 4));
  scene->addChild(frameSprite("half.png", {700, 100}, 4));
  // Tint and opacity reach the same pixel by different ways. The tint multiplies cyan by 128/255
  // and gives (0, 128, 128) at once; the faded sprite keeps full cyan and gets there by blending
  // at about one half over the black background.
  Sprite* tinted = frameSprite("plain.png", {900, 100}, 4);
  tinted->setColor(Color3B(128, 128, 128));
  scene->addChild(tinted);
  Sprite* faded = frameSprite("plain.png", {1000, 100}, 4);
  faded->setOpacity(128);
  scene->addChild(faded);
  render(scene.get());

  EXPECT_TRUE(colorNear(at(100, 100), kCyan));
  // The sprite covers x 236 to 364 and y 68 to 132, so its quadrants meet at (300, 100). Each
  // probe lies near the middle of one quadrant, and four different colours reveal a frame that is
  // turned the wrong way or mirrored.
  EXPECT_TRUE(colorNear(at(270, 116), kRed)) << "top left quadrant";
  EXPECT_TRUE(colorNear(at(330, 116), kGreen)) << "top right quadrant";
  EXPECT_TRUE(colorNear(at(270, 84), kBlue)) << "bottom left quadrant";
  EXPECT_TRUE(colorNear(at(330, 84), Rgb{255, 255, 0})) << "bottom right quadrant";
  EXPECT_TRUE(colorNear(at(532, 132), Rgb{255, 0, 255})) << "the kept part of the trimmed frame";
  // The untrimmed size decides the placement: 32 × 4 = 128 pixels around (500, 100). If the trim
  // offset were lost, the kept part would be centred on this point and the pixel would be magenta
  // instead of black.
  EXPECT_TRUE(colorNear(at(500, 100), kBlack)) << "the trimmed-away middle";
  EXPECT_TRUE(colorNear(at(700, 100), Rgb{128, 128, 128})) << "half-transparent white over black";
  EXPECT_TRUE(colorNear(at(900, 100), Rgb{0, 128, 128})) << "tinted grey";
  EXPECT_TRUE(colorNear(at(1000, 100), Rgb{0, 128, 128})) << "half opacity";
}

// A camera draws the sprites whose mask contains its flag. Mask 1 belongs to the scene's default
// camera, 2 to the perspective camera and 4 to the interface camera.
TEST_F(Rendering, CamerasDrawTheirMasksInDepthOrder) {
  RefPtr<Scene> scene(Scene::create());
  // An interface camera whose view is shifted 100 points, as over a wider window.
  Camera* ui = Camera::createOrthographic(1, 1, -1000, 1000);
  // The left edge of the view is x = -100, so a point at x shows at pixel x + 100. This replaces
  // the unit volume given at creation.
  ui->initOrthographic(-100, kWidth - 100, 0, kHeight, -1000, 1000);
  ui->setCameraFlag(CameraFlag::USER2);
  ui->setDepth(100);
  scene->addChild(ui);
  Camera* perspective = Camera::createPerspective(60, static_cast<float>(kWidth) / kHeight, 1, 2000);
  perspective->setCameraFlag(CameraFlag::USER1);
  perspective->setDepth(50);
  perspective->setPosition3D(Vec3(0, 0, 500));
  scene->addChild(perspective);

  auto place = [&](Sprite* sprite, Vec2 position, unsigned short mask) {
    sprite->setPosition(position);
    sprite->setCameraMask(mask);
    scene->addChild(sprite);
  };
  place(solidSprite(Color3B::RED, 64), {200, 300}, 1);
  place(solidSprite(Color3B::BLUE, 64), {200, 300}, 4);  // shown at 300 by the interface camera
  // Both bits are set, so the square is drawn twice: at (350, 150) by the default camera and at
  // (450, 150) by the interface camera.
  place(solidSprite(Color3B::GREEN, 64), {350, 150}, 1 | 4);
  // Drawn later in the scene, but by the earlier camera: the interface draws over it.
  place(solidSprite(Color3B::BLUE, 64), {800, 500}, 4);
  place(solidSprite(Color3B::RED, 64), {900, 500}, 1);
  // 100 points wide at the perspective camera's focus: 100 × 320 / (500 tan 30°) pixels.
  Sprite* far = solidSprite(Color3B::YELLOW, 100);
  far->setPosition3D(Vec3(0, 0, 0));
  far->setCameraMask(2);
  scene->addChild(far);
  render(scene.get());

  EXPECT_TRUE(colorNear(at(200, 300), kRed));
  EXPECT_TRUE(colorNear(at(300, 300), kBlue));
  EXPECT_TRUE(colorNear(at(350, 150), kGreen));
  EXPECT_TRUE(colorNear(at(450, 150), kGreen));
  // The blue square at x 800 lands on 900 through the shifted view, exactly over the red one. Blue
  // wins only if camera depth outranks the order in which the sprites were added.
  EXPECT_TRUE(colorNear(at(900, 500), kBlue));
  EXPECT_TRUE(colorNear(at(568, 320), Rgb{255, 255, 0}));
  // The right edge falls at 568 + 55.4 = 623.4, so the probes at 621 and 626 bracket it and hold
  // the projected size to within a few pixels.
  EXPECT_TRUE(colorNear(at(568 + 53, 320), Rgb{255, 255, 0})) << "inside the projected half width of 55.4";
  EXPECT_TRUE(colorNear(at(568 + 58, 320), kBlack)) << "outside it";
}

TEST_F(Rendering, RenderTextureMapsUnitsToPixelsAndShowsUpright) {
  RefPtr<Scene> scene(Scene::create());
  RefPtr<Sprite> content(solidSprite(Color3B(0, 255, 255), 16));
  // Anchored at its bottom left corner, the 16 unit square fills 16 to 32 on both axes of the
  // target. That puts (24, 24) inside it and leaves (8, 24) and (40, 40) on the clear colour.
  content->setAnchorPoint(Vec2::ZERO);
  content->setPosition(16, 16);
  RefPtr<engine::RenderTexture> target(engine::RenderTexture::create(64, 64));
  // The content is not a child of the scene. It reaches the screen only by way of the target that
  // the capturer fills, so the pixels checked below come from the texture.
  scene->addChild(FrameCapturer::create(content.get(), target.get(), 1.0f));
  // The same texture twice: upright at (400, 300), upside down at (600, 300).
  target->setPosition(400, 300);
  scene->addChild(target.get());
  Sprite* mirrored = Sprite::createWithTexture(target->getTexture());
  // A render texture has its rows in the opposite order to a loaded image, so flipping the sprite
  // makes it upright. The negative y scale then turns it over again, which gives the upside-down
  // copy.
  mirrored->setFlippedY(true);
  mirrored->setPosition(600, 300);
  mirrored->setScaleY(-1);
  scene->addChild(mirrored);
  render(scene.get());

  RefPtr<engine::Image> pixels(target->newImage());
  // newImage() hands over a reference of its own and the RefPtr adds another. Dropping the first
  // leaves the RefPtr as the sole owner.
  pixels->release();
  ASSERT_EQ(pixels->getWidth(), 64);
  EXPECT_TRUE(colorNear(at(pixels.get(), 24, 24), kCyan)) << "units map 1:1 onto texture pixels";
  EXPECT_TRUE(colorNear(at(pixels.get(), 8, 24), kRed)) << "the clear colour";
  EXPECT_TRUE(colorNear(at(pixels.get(), 40, 40), kRed));

  // The 64 pixel copy starts at (368, 268), so texture pixel (24, 24) shows at (392, 292). In the
  // upside-down copy the square moves from y 284 to 300 up to y 300 to 316, which is why the
  // colours at 292 and 308 swap.
  EXPECT_TRUE(colorNear(at(392, 292), kCyan)) << "bottom-left quarter of the upright copy";
  EXPECT_TRUE(colorNear(at(392, 308), kRed));
  EXPECT_TRUE(colorNear(at(592, 308), kCyan)) << "the upside-down copy";
  EXPECT_TRUE(colorNear(at(592, 292), kRed));
}

// Fills a green square in its own space from a custom command.
class ImmediateSquare : public engine::Node {
 public:
  static ImmediateSquare* create() {
    auto* node = new ImmediateSquare();
    node->autorelease();
    return node;
  }
  // Only queues the command; nothing is drawn here. The callback runs when the renderer works
  // through its queue, and this gives the square its place between the sprites queued before and
  // after it.
  void draw(engine::Renderer* renderer, const Mat4& transform, std::uint32_t flags) override {
    command_.init(globalZOrder_, transform, flags);
    command_.func = [this] {
      // Read inside the callback, because the stack has to hold this node's matrix at the moment
      // immediate drawing uses it. The test compares the copy with the node's own transform.
      modelViewSeen = engine::Director::getInstance()->getMatrix(engine::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
      engine::ccDrawSolidRect(Vec2(0, 0), Vec2(50, 50), engine::Color4F(0, 1, 0, 1));
    };
    renderer->addCommand(&command_);
  }
  // Starts as a matrix that no visible node has, so a callback that never ran cannot pass the
  // comparison.
  Mat4 modelViewSeen = Mat4::ZERO;

 private:
  // A member rather than a local of draw(): the renderer is given its address and uses it after
  // draw() has returned.
  engine::CustomCommand command_;
};

// CC_Texture0 is used without a declaration, since the engine supplies it when it compiles the
// source. With a white sprite the texture and vertex colour are both 1, so the pixel shows
// u_shadeColor itself.
constexpr const char* kGameFragmentShader = R"(
#ifdef GL_ES
precision lowp float;
#endif
precision mediump float;
varying lowp vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_shadeColor;
void main() {
  gl_FragColor = texture2D(CC_Texture0, v_texCoord) * u_shadeColor * v_fragmentColor;
}
)";

// A program with arrays of each form the setters take; the sums keep them active.
constexpr const char* kArrayFragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying lowp vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform float u_weights[3];
uniform vec3 u_tints[2];
uniform vec4 u_edges[5];
uniform mat4 u_frames[2];
void main() {
  vec4 sum = vec4(u_tints[0] + u_tints[1], u_weights[0] + u_weights[1] + u_weights[2]);
  for (int i = 0; i < 5; ++i) sum += u_edges[i];
  gl_FragColor = sum + u_frames[0][0] + u_frames[1][3] + v_fragmentColor * texture2D(CC_Texture0, v_texCoord);
}
)";

// One upload: `count` elements of the array, each element's floats made from `base`; a uniform
// named with an element ("u_weights[1]") is uploaded at that element's own location.
struct ArrayUpload {
  const char* uniform;
  unsigned count;
  float base;
};

struct ArrayUniformCase {
  const char* name;
  std::vector<ArrayUpload> uploads;
};

// The floats an upload sends: base, base + 1, ...
std::vector<float> arrayUploadValues(const ArrayUpload& upload, unsigned floatsEach) {
  // For example, two elements of three floats from base 5 give 5, 6, 7 and 8, 9, 10. All floats of
  // an upload differ, so a value stored in the wrong element shows up.
  std::vector<float> values(upload.count * floatsEach);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = upload.base + static_cast<float>(i);
  return values;
}

class ArrayUniforms : public gltest::GLEngineTest, public ::testing::WithParamInterface<ArrayUniformCase> {};

// However the setters skip uploads of values GL already holds, GL ends up holding what was set
// last, element by element.
TEST_P(ArrayUniforms, HoldWhatWasSetLastInEveryElement) {
  RefPtr<engine::GLProgram> program(
      engine::GLProgram::createWithByteArrays(engine::ccPositionTextureA8Color_vert, kArrayFragmentShader));
  ASSERT_TRUE(program);
  program->use();
  struct Array {
    const char* name;
    unsigned floatsEach;
    unsigned length;
    std::vector<float> expected;
  };
  std::vector<Array> arrays{
      {"u_weights", 1, 3, {}}, {"u_tints", 3, 2, {}}, {"u_edges", 4, 5, {}}, {"u_frames", 16, 2, {}}};
  for (Array& array : arrays) {
    // GL sets uniforms to zero when a program is linked, and each case links a new one. Elements
    // that no upload touches must therefore still read as zero.
    array.expected.assign(array.floatsEach * array.length, 0.0f);
    ASSERT_GE(program->getUniformLocationForName(array.name), 0) << array.name;
  }
  for (const ArrayUpload& upload : GetParam().uploads) {
    const std::string uniform = upload.uniform;
    // Splits "u_weights[1]" into the array name and element 1; stoul stops at the closing bracket.
    // Without a bracket, substr takes the whole name and the upload starts at element 0.
    const std::size_t bracket = uniform.find('[');
    const std::string arrayName = uniform.substr(0, bracket);
    const unsigned element =
        bracket == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(uniform.substr(bracket + 1)));
    auto found = std::find_if(arrays.begin(), arrays.end(),
                              [&arrayName](const Array& array) { return arrayName == array.name; });
    ASSERT_NE(found, arrays.end());
    const std::vector<float> values = arrayUploadValues(upload, found->floatsEach);
    // An element's own location differs from the array's, although both reach the same storage. An
    // upload through one can therefore outdate what was remembered for the other.
    const GLint location = bracket == std::string::npos ? program->getUniformLocationForName(upload.uniform)
                                                        : glGetUniformLocation(program->getProgram(), upload.uniform);
    ASSERT_GE(location, 0) << upload.uniform;
    // The number of floats in an element selects the setter, and the default branch is the 16
    // float matrix. The count passed on is in elements, not floats.
    switch (found->floatsEach) {
      case 1:
        program->setUniformLocationWith1fv(location, values.data(), upload.count);
        break;
      case 3:
        program->setUniformLocationWith3fv(location, values.data(), upload.count);
        break;
      case 4:
        program->setUniformLocationWith4fv(location, values.data(), upload.count);
        break;
      default:
        program->setUniformLocationWithMatrix4fv(location, values.data(), upload.count);
        break;
    }
    // Overwrites just the elements sent and leaves the others as they were. After two u_tints from
    // 1 and then one from 20, the array is expected to hold 20, 21, 22, 4, 5, 6. An upload must
    // fit within the array's length, or the copy would run past the end.
    std::copy(values.begin(), values.end(), found->expected.begin() + element * found->floatsEach);
  }
  for (const Array& array : arrays) {
    for (unsigned element = 0; element < array.length; ++element) {
      const std::string name = std::string(array.name) + "[" + std::to_string(element) + "]";
      // GL returns one element per query, so each is asked for by its own name. Sixteen floats are
      // room for the largest, a matrix.
      float held[16] = {};
      glGetUniformfv(program->getProgram(), glGetUniformLocation(program->getProgram(), name.c_str()), held);
      for (unsigned i = 0; i < array.floatsEach; ++i) {
        // Exact comparison is right here: the values are small whole numbers, which floats hold
        // exactly, and nothing is computed on the way.
        EXPECT_EQ(held[i], array.expected[element * array.floatsEach + i]) << name << " float " << i;
      }
    }
  }
}

// Each sequence tempts a setter to skip an upload it must not skip, or to trust a stale record. In
// the case with the element between, u_weights holds 1, 2, 3, then 1, 9, 3; comparing the last
// upload with the first would skip it and leave the 9. The large then small case must end with 1
// to 4 followed by 44 to 59.
const ArrayUniformCase kArrayUniformCases[] = {
    {"SameValuesAgain", {{"u_weights", 3, 1}, {"u_weights", 3, 1}, {"u_tints", 2, 5}, {"u_tints", 2, 5}}},
    {"NewValuesAfterTheSame", {{"u_weights", 3, 1}, {"u_weights", 3, 1}, {"u_weights", 3, 7}}},
    {"FewerElementsLeaveTheRest", {{"u_tints", 2, 1}, {"u_tints", 1, 20}, {"u_tints", 2, 1}}},
    {"FewerElementsWithTheSameFirst", {{"u_weights", 3, 1}, {"u_weights", 1, 9}, {"u_weights", 3, 1}}},
    {"MoreThanTheRecordHolds", {{"u_edges", 5, 1}, {"u_edges", 5, 30}, {"u_edges", 5, 1}}},
    {"LargeThenSmallWithTheSameStart", {{"u_edges", 5, 1}, {"u_edges", 1, 1}, {"u_edges", 5, 40}, {"u_edges", 1, 1}}},
    {"OneMatrixThenTwo", {{"u_frames", 1, 1}, {"u_frames", 2, 50}, {"u_frames", 1, 1}}},
    {"AnElementAtItsOwnLocationBetween", {{"u_weights", 3, 1}, {"u_weights[1]", 1, 9}, {"u_weights", 3, 1}}},
    {"EachArrayApart", {{"u_weights", 3, 1}, {"u_tints", 2, 1}, {"u_weights", 3, 1}, {"u_tints", 2, 2}}},
};

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Sequences, ArrayUniforms, ::testing::ValuesIn(kArrayUniformCases),
                         [](const ::testing::TestParamInfo<ArrayUniformCase>& info) { return info.param.name; });

TEST_F(Rendering, CustomCommandsDrawInQueueOrderAndGameShadersCompile) {
  RefPtr<Scene> scene(Scene::create());
  Sprite* below = solidSprite(Color3B::RED, 100);
  below->setPosition(200, 200);
  scene->addChild(below);
  // The square fills 200 to 250 on both axes, over the upper right quarter of the red sprite (150
  // to 250) and under the blue one (215 to 235). Each of the three layers so has a spot where it
  // alone is on top.
  ImmediateSquare* square = ImmediateSquare::create();
  square->setPosition(200, 200);
  scene->addChild(square);
  Sprite* above = solidSprite(Color3B::BLUE, 20);
  above->setPosition(225, 225);
  scene->addChild(above);

  // A game's fragment shader on the engine's vertex shader, with its uniform kept in
  // the program state...
  engine::GLProgram* program =
      engine::GLProgram::createWithByteArrays(engine::ccPositionTextureA8Color_vert, kGameFragmentShader);
  ASSERT_NE(program, nullptr);
  engine::GLProgramState* state = engine::GLProgramState::create(program);
  state->setUniformVec4("u_shadeColor", engine::Vec4(0, 0.5f, 1, 1));
  Sprite* shaded = solidSprite(Color3B::WHITE, 64);
  shaded->setGLProgramState(state);
  shaded->setPosition(600, 200);
  scene->addChild(shaded);
  // ...and set once on the program the way older game code does.
  auto* direct = new engine::GLProgram();
  ASSERT_TRUE(direct->initWithByteArrays(engine::ccPositionTextureA8Color_vert, kGameFragmentShader));
  // Attribute locations take effect at link time, so both bindings must come before link().
  direct->bindAttribLocation(engine::GLProgram::ATTRIBUTE_NAME_POSITION, engine::GLProgram::VERTEX_ATTRIB_POSITION);
  direct->bindAttribLocation(engine::GLProgram::ATTRIBUTE_NAME_TEX_COORD, engine::GLProgram::VERTEX_ATTRIB_TEX_COORD);
  ASSERT_TRUE(direct->link());
  // Uniform locations exist only after linking, and the lookup by name below depends on them.
  // use() follows because GL sets uniforms on the program in use.
  direct->updateUniforms();
  direct->use();
  direct->setUniformLocationWith4f(direct->getUniformLocationForName("u_shadeColor"), 1, 0.5f, 0, 1);
  Sprite* shadedDirect = solidSprite(Color3B::WHITE, 64);
  shadedDirect->setShaderProgram(direct);
  direct->release();
  shadedDirect->setPosition(800, 200);
  scene->addChild(shadedDirect);
  // ...and supplied at draw time by a callback, as the scene's fog colour is.
  engine::GLProgramState* provided = engine::GLProgramState::create(program);
  int calls = 0;
  // The callback keeps a reference to the local counter, so it must not run after this test has
  // returned.
  provided->setUniformCallback("u_shadeColor", [&calls](engine::GLProgram* p, engine::Uniform* uniform) {
    ++calls;
    p->setUniformLocationWith4f(uniform->location, 1, 1, 0, 1);
  });
  Sprite* shadedLater = solidSprite(Color3B::WHITE, 64);
  shadedLater->setGLProgramState(provided);
  shadedLater->setPosition(1000, 200);
  scene->addChild(shadedLater);
  render(scene.get());

  EXPECT_TRUE(colorNear(at(175, 175), kRed));
  EXPECT_TRUE(colorNear(at(240, 210), kGreen)) << "the custom square over the sprite queued before it";
  EXPECT_TRUE(colorNear(at(225, 225), kBlue)) << "the sprite queued after it over the square";
  EXPECT_EQ(square->modelViewSeen, square->getModelViewTransform());
  EXPECT_TRUE(colorNear(at(600, 200), Rgb{0, 128, 255}));
  EXPECT_TRUE(colorNear(at(800, 200), Rgb{255, 128, 0}));
  EXPECT_TRUE(colorNear(at(1000, 200), Rgb{255, 255, 0}));
  // One sprite uses this state and it is drawn once. Sharing the state with another sprite or
  // rendering the scene again would raise the count.
  EXPECT_EQ(calls, 1) << "once per draw of the state";
}

TEST_F(Rendering, DemoSceneRendersToAPngWithTheExpectedColours) {
  // Must come before the atlas is loaded, since its file name is looked up under this root.
  engine::FileUtils::getInstance()->setResourceRoot(QK_DEMO_RESOURCES);
  engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("demo_atlas.plist");
  RefPtr<Scene> scene(demo::createDemoScene());
  // dt 0: the spinner has not turned yet.
  render(scene.get(), 2, 0.0f);
  std::string path = ::testing::TempDir() + "/qk-engine-demo-frame.png";
  // The frame goes through a PNG file and back, so the points below check saving and loading as
  // well as drawing.
  ASSERT_TRUE(frame_->saveToFile(path));
  RefPtr<engine::Image> png(new engine::Image());
  png->release();
  ASSERT_TRUE(png->initWithImageFile(path));
  std::remove(path.c_str());

  struct Point {
    const char* what;
    float x, y;
    Rgb color;
  };
  const Point points[] = {
      {"red tile", 200, 500, {230, 40, 40}},
      {"green tile", 300, 500, {40, 200, 60}},
      {"blue tile", 400, 500, {40, 80, 230}},
      {"yellow tile", 500, 500, {240, 220, 40}},
      {"spinner card", 568, 300, {140, 40, 200}},
      {"spinner border", 610, 300, {255, 255, 255}},
      {"arrow's white half, turned up", 688, 312, {255, 255, 255}},
      {"arrow's orange half, turned down", 688, 288, {255, 140, 0}},
      {"perspective card", 180, 120, {140, 40, 200}},
      {"interface bar", 568, 625, {255, 220, 0}},
      {"interface badge", 1000, 100, {140, 40, 200}},
      {"background", 1100, 300, {26, 26, 51}},
  };
  for (const Point& point : points) {
    EXPECT_TRUE(colorNear(at(png.get(), point.x, point.y), point.color)) << point.what;
  }
}

TEST_F(Rendering, FrameSizeChangesTheViewportAndRequestsAreServed) {
  std::vector<bool> modes;
  view_->setWindowModeHandler([&](bool fullscreen) { modes.push_back(fullscreen); });
  // The result is checked only after a frame has been drawn, so the request may be served at once
  // or during that frame. It must reach the handler exactly once.
  view_->requestWindowMode(true);
  view_->setFrameSize(800, 450);
  RefPtr<Scene> scene(Scene::create());
  Sprite* centre = solidSprite(Color3B::GREEN, 64);
  centre->setPosition(kWidth / 2.0f, kHeight / 2.0f);
  scene->addChild(centre);
  render(scene.get());
  EXPECT_EQ(modes, std::vector<bool>{true});
  ASSERT_EQ(frame_->getWidth(), 800);
  // The design centre lands on the frame centre; 64 points are 45 pixels there.
  EXPECT_TRUE(colorNear(at(400, 225), kGreen));
  // The scale is 800 / 1136, about 0.704, so half the square is 22.5 pixels: 20 from the centre is
  // inside it and 26 is outside.
  EXPECT_TRUE(colorNear(at(400 + 20, 225), kGreen));
  EXPECT_TRUE(colorNear(at(400 + 26, 225), kBlack));

  // An icon: read when it decodes, skipped when it cannot be read.
  EXPECT_FALSE(view_->setWindowIcon("no-such-icon.ico"));
  std::vector<unsigned char> png;
  const unsigned char pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        // The writer passes the encoded bytes in through a plain function pointer, so the vector
        // travels as the context. Appending keeps the result whole however many calls it takes.
        auto* bytes = static_cast<unsigned char*>(data);
        static_cast<std::vector<unsigned char>*>(context)->insert(
            static_cast<std::vector<unsigned char>*>(context)->end(), bytes, bytes + size);
      },
      &png, 2, 2, 4, pixels, 8);
  std::vector<unsigned char> ico = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 32, 0};
  // The 14 bytes above and these two 4 byte numbers make 22, the offset at which the PNG data
  // begins. Both are written lowest byte first, so 22 becomes 22, 0, 0, 0. Adding bytes to the
  // header means changing the offset too.
  for (unsigned value : {static_cast<unsigned>(png.size()), 22u}) {
    for (int i = 0; i < 4; ++i) ico.push_back(static_cast<unsigned char>(value >> (8 * i)));
  }
  ico.insert(ico.end(), png.begin(), png.end());
  std::string iconPath = ::testing::TempDir() + "/qk-test-icon.ico";
  ASSERT_TRUE(engine::FileUtils::getInstance()->writeDataToFile(ico, iconPath));
  EXPECT_TRUE(view_->setWindowIcon(iconPath));
  std::remove(iconPath.c_str());
}

}  // namespace
