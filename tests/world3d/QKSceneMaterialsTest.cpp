// The materials of the 3D scene and the passes that draw it: shader files with their includes,
// the program-state factory with the scene-wide uniforms, and the shadow-map pass with its depth
// texture as the scene sets it up and runs it.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/util/QKTextureHelpers.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/Renderer.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelLights.h"
#include "screens/ScreensTestSupport.h"
#include "support/LogCapture.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKMaterials.h"
#include "world3d/QKRenderPass.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/QKShadowmapPass.h"

namespace {

namespace fs = std::filesystem;
using screenstest::set;

// Minimal sources: enough for the factory, which only needs them to be there.
constexpr char kMaterialsTestVertexShader[] = "attribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n";
constexpr char kMaterialsTestFragmentShader[] = "void main() { gl_FragColor = vec4(1.0); }\n";

// Each test gets an empty temporary folder as its resource root, so the shader files that exist
// are those the test itself writes. The helpers below fill that folder and open a scene; the tests
// then look at the program states, render passes and log lines that come out.
class SceneMaterials : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
    // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
    // buffer, and folder_ can only be taken from the pattern after the call.
    std::string pattern = (fs::temp_directory_path() / "qk-materials-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    engine::FileUtils::getInstance()->setResourceRoot(folder_.string());
    // A fixed vendor and renderer pair keeps the depth-texture set-up the same on every machine.
    // With this pair the depth texture compares depth; one test below swaps in another pair and
    // gets a texture that does not.
    setGpuStringsSourceForTesting([] { return std::make_pair(std::string("Mesa"), std::string("llvmpipe")); });
  }
  // The base fixture comes down while the 3D services are still installed and the folder still
  // exists, so whatever it destroys can still reach both. Dropping the GPU strings source here
  // also undoes a pair that a test put in place of the one from SetUp.
  void TearDown() override {
    setGpuStringsSourceForTesting(nullptr);
    screenstest::ScreensTest::TearDown();
    QKScreen3DServices::install(nullptr);
    fs::remove_all(folder_);
  }

  // The parent folders are made first because ofstream does not create them. Binary mode keeps
  // line endings as given, which the CRLF include case depends on, and the temporary stream closes
  // at the end of its statement, so the file is complete on return.
  void writeFile(const std::string& name, const std::string& text) {
    fs::create_directories((folder_ / name).parent_path());
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  // Three vertex and four fragment shaders serve four programs: QKTextureOverlay.vsh is the vertex
  // half of both post effects. Taking that one file away therefore breaks two programs, while any
  // other file belongs to one.
  void writeMaterialShaders() {
    for (const char* name : {"QKTextureShadow", "QKTextureUnlitShadow", "QKTextureOverlay"}) {
      writeFile(std::string("shaders/") + name + ".vsh", kMaterialsTestVertexShader);
    }
    for (const char* name :
         {"QKTextureShadow", "QKTextureUnlitShadow", "QKTextureSimpleEffects", "QKTextureGaussianBlur"}) {
      writeFile(std::string("shaders/") + name + ".fsh", kMaterialsTestFragmentShader);
    }
  }

  // Opens a registered scene model (with a camera, and a sun when asked) and runs its first frame.
  QKScreenScene3D* openScene(bool withSun, const std::shared_ptr<QKModelScene>& scene = QKModelScene::create()) {
    // The default argument makes a new model on each call. A test that needs scene attributes such
    // as fog or 2D mode sets them on its own model first and passes it in, so that they are in
    // place before navigation builds the screen. The result is null when the current 3D screen is
    // not a QKScreenScene3D, so callers assert on it before use.
    set<QKAttributeString>(*scene, "Name", "Lit");
    controller()->addModel(scene, QKModel::kAppend);
    scene->addChild(QKModelCamera::create(), true);
    if (withSun) {
      // The sun stays reachable through the fixture so that a test can change its attributes after
      // the scene is open.
      sun = QKModelLightSun::create();
      scene->addChild(sun, true);
    }
    transitions()->navigate(scene);
    frames(2);
    return dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
  }

  static std::vector<float> floats(const engine::GLProgramState& state, const char* name) {
    return state.getUniformFloats(name);
  }
  // A uniform that was never set fails the expectation under its own name. The starting value of
  // -1 is neither of the flag values 0 and 1 that callers compare with, so it cannot pass for a
  // real answer.
  static int intOf(const engine::GLProgramState& state, const char* name) {
    int value = -1;
    EXPECT_TRUE(state.getUniformInt(name, &value)) << name;
    return value;
  }

  fs::path folder_;
  // Null unless openScene was called with withSun.
  std::shared_ptr<QKModelLightSun> sun;
};

// --- shader files and their includes ---

struct ShaderIncludeCase {
  const char* what;
  std::map<std::string, std::string> files;  // below the resource root
  std::string expected;                      // the text of "shaders/main.vsh"
  // With null the log is not looked at, so such a row makes no claim that nothing was logged.
  const char* logged;                        // a fragment of a log line, or null
};

// Splicing replaces the directive but not the line ending after it. In the CRLF row "\r\n"
// therefore follows the spliced "A". In the cycle row a.glsl ends with its own newline and the one
// from main.vsh comes after it, giving two. A directive that cannot be followed stays in the text
// as it was written.
TEST_F(SceneMaterials, ShaderIncludesAreSplicedOnlyFromTheStartOfALineInsideTheShaderFolder) {
  const std::vector<ShaderIncludeCase> cases = {
      {"at the very start of the file",
       {{"shaders/main.vsh", "#pragma include a.glsl\nmain"}, {"shaders/a.glsl", "A"}},
       "A\nmain",
       nullptr},
      {"in the middle of a line it stays",
       {{"shaders/main.vsh", "x #pragma include a.glsl\n"}, {"shaders/a.glsl", "A"}},
       "x #pragma include a.glsl\n",
       nullptr},
      {"a CRLF line names the file up to the carriage return",
       {{"shaders/main.vsh", "top\r\n#pragma include a.glsl\r\nend"}, {"shaders/a.glsl", "A"}},
       "top\r\nA\r\nend",
       nullptr},
      {"a file included twice is spliced twice",
       {{"shaders/main.vsh", "#pragma include a.glsl\n#pragma include a.glsl\n"}, {"shaders/a.glsl", "A"}},
       "A\nA\n",
       nullptr},
      {"includes nest",
       {{"shaders/main.vsh", "#pragma include a.glsl\n"},
        {"shaders/a.glsl", "a1\n#pragma include b.glsl\na2"},
        {"shaders/b.glsl", "B"}},
       "a1\nB\na2\n",
       nullptr},
      {"a missing include leaves its line",
       {{"shaders/main.vsh", "#pragma include gone.glsl\nend"}},
       "#pragma include gone.glsl\nend",
       "shader include not found: gone.glsl"},
      {"a cycle stops where it closes",
       {{"shaders/main.vsh", "#pragma include a.glsl\n"}, {"shaders/a.glsl", "a\n#pragma include main.vsh\n"}},
       "a\n#pragma include main.vsh\n\n",
       "shader include cycle at main.vsh"},
      {"a name that steps out of the folder is refused",
       {{"shaders/main.vsh", "#pragma include ../secret.txt\n"}, {"secret.txt", "S"}},
       "#pragma include ../secret.txt\n",
       "shader include refused: ../secret.txt"},
      {"an absolute name is refused",
       {{"shaders/main.vsh", "#pragma include /etc/hostname\n"}},
       "#pragma include /etc/hostname\n",
       "shader include refused: /etc/hostname"},
  };
  for (const ShaderIncludeCase& entry : cases) {
    SCOPED_TRACE(entry.what);
    // Files of an earlier row would otherwise satisfy an include that this row expects to be
    // missing: a.glsl is written by several rows.
    fs::remove_all(folder_ / "shaders");
    for (const auto& [name, text] : entry.files) writeFile(name, text);
    // Made anew for each row, so a matching fragment must come from this row's load.
    LogCapture log;
    EXPECT_EQ(loadShaderSource("shaders/main.vsh"), entry.expected);
    if (entry.logged != nullptr) {
      EXPECT_TRUE(log.containsFragment(entry.logged));
    }
  }
  // A missing top-level file gives an empty string, unlike a missing include, which leaves its
  // directive in the text of the file that names it.
  EXPECT_EQ(loadShaderSource("shaders/none.vsh"), "");
}

// --- the program-state factory ---

TEST_F(SceneMaterials, EachKindCompilesOnceAndEveryCallGetsAStateOfItsOwn) {
  writeMaterialShaders();
  LogCapture log;
  engine::GLProgramState* first = createProgramState(kQKMaterialDefault, false);
  engine::GLProgramState* second = createProgramState(kQKMaterialDefault, false);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The compiled program is shared through the cache while the states differ, so uniforms set for
  // one material do not show up on another that uses the same program.
  EXPECT_EQ(first->getGLProgram(), second->getGLProgram());
  const std::vector<std::string> lines = log.lines();
  // An exact count, not a mere presence check: two requests for the same kind must leave a single
  // compile line.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Compiling Shader for: MaterialDefault"), 1);
  for (QKMaterialKind kind : {kQKMaterialUnlit, kQKMaterialSimplePostEffect, kQKMaterialGaussianBlurPostEffect}) {
    EXPECT_NE(createProgramState(kind, false), nullptr) << kind;
  }
  EXPECT_TRUE(log.contains("Compiling Shader for: GaussianBlurPostEffect"));
  // The post effects share one vertex shader but are programs of their own.
  EXPECT_NE(createProgramState(kQKMaterialSimplePostEffect, false)->getGLProgram(),
            createProgramState(kQKMaterialGaussianBlurPostEffect, false)->getGLProgram());
  // A kind that has no program gives null and not some fallback program, so callers have to check
  // the result.
  for (QKMaterialKind kind : {kQKMaterialMatCap, 3, -1, 6}) EXPECT_EQ(createProgramState(kind, false), nullptr) << kind;
}

TEST_F(SceneMaterials, AProgramWithoutItsSourcesIsTriedOncePerProgramCache) {
  LogCapture log;
  // SetUp leaves the resource root empty, so this first request has no source to find.
  EXPECT_EQ(createProgramState(kQKMaterialUnlit, false), nullptr);
  EXPECT_TRUE(log.containsFragment("no shader source for MaterialUnlit"));
  // The failure is remembered: later requests neither read the files nor log again.
  writeMaterialShaders();
  log.clear();
  // The files exist by now, so a null result can only come from the remembered failure. The empty
  // log shows that the three requests did not report it again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(createProgramState(kQKMaterialUnlit, false), nullptr);
  EXPECT_TRUE(log.lines().empty());
  // Another kind is not held back by it.
  EXPECT_NE(createProgramState(kQKMaterialDefault, false), nullptr);
  // A new program cache (a new GL context) tries again.
  engine::GLProgramCache::destroyInstance();
  log.clear();
  // The same request that failed three times above succeeds now, as the remembered failure went
  // away with the old cache instance.
  EXPECT_NE(createProgramState(kQKMaterialUnlit, false), nullptr);
  EXPECT_TRUE(log.contains("Compiling Shader for: MaterialUnlit"));
}

// Shader files missing: every program is asked for, and one line names the missing folder, or
// each missing file (the post effects share a vertex shader), with why and what to do.
struct MissingShaderCase {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores, as
  // GoogleTest requires.
  const char* name;
  const char* removed;                // below the resource root, after the shaders are written
  std::vector<std::string> expected;  // the lines, "ROOT" for the resource root's path
};

class MissingShaders : public SceneMaterials, public ::testing::WithParamInterface<MissingShaderCase> {};

TEST_P(MissingShaders, AreNamedOnceWithWhatToDo) {
  engine::GLProgramCache::destroyInstance();  // no failure of another test's files
  writeMaterialShaders();
  fs::remove_all(folder_ / GetParam().removed);
  LogCapture log;
  // The second round must add no line: the expected lists hold what the first round reports.
  for (int round = 0; round < 2; ++round) {
    // The order matters to the expected text. A fault that several programs share is reported
    // once, under the first kind that meets it: MaterialDefault for a missing folder, and
    // SimplePostEffect, not GaussianBlurPostEffect, for the shared vertex shader.
    for (QKMaterialKind kind :
         {kQKMaterialDefault, kQKMaterialUnlit, kQKMaterialSimplePostEffect, kQKMaterialGaussianBlurPostEffect}) {
      createProgramState(kind, false);
    }
  }
  std::vector<std::string> errors;
  for (const std::string& line : log.lines()) {
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    // The compile announcements are dropped and what remains are the error lines.
    if (line.rfind("Compiling Shader for: ", 0) != 0) errors.push_back(line);
  }
  std::vector<std::string> expected;
  // The line is taken by value because replace changes it. Only the first "ROOT" is filled in, and
  // each expected line must contain it: without it find returns npos and replace throws
  // std::out_of_range.
  for (std::string line : GetParam().expected) expected.push_back(line.replace(line.find("ROOT"), 4, folder_.string()));
  // Whole lists are compared, so an extra, repeated or reordered error fails as surely as a
  // missing one.
  EXPECT_EQ(errors, expected);
}

INSTANTIATE_TEST_SUITE_P(
    SceneMaterials, MissingShaders,
    ::testing::Values(
        MissingShaderCase{"NoShaderFolder",
                          "shaders",
                          {"[QKMaterials] Error: no shader source for MaterialDefault: there is no folder ROOT/shaders "
                           "beside qkplayer; copy the export's shaders folder there"}},
        MissingShaderCase{"NoFragmentShader",
                          "shaders/QKTextureUnlitShadow.fsh",
                          {"[QKMaterials] Error: no shader source for MaterialUnlit: \"ROOT/shaders/"
                           "QKTextureUnlitShadow.fsh\" cannot be read (No such file or directory): copy the export's "
                           "shaders folder again"}},
        MissingShaderCase{"NoSharedVertexShader",
                          "shaders/QKTextureOverlay.vsh",
                          {"[QKMaterials] Error: no shader source for SimplePostEffect: \"ROOT/shaders/"
                           "QKTextureOverlay.vsh\" cannot be read (No such file or directory): copy the export's "
                           "shaders folder again"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneMaterials, OutsideA3DSceneTheFogIsOffAndNothingIsShadowed) {
  writeMaterialShaders();
  // Scene uniforms are asked for although no screen is open, so the factory has to fall back on
  // neutral values.
  engine::GLProgramState* lit = createProgramState(kQKMaterialDefault, true);
  engine::GLProgramState* unlit = createProgramState(kQKMaterialUnlit, true);
  ASSERT_NE(lit, nullptr);
  ASSERT_NE(unlit, nullptr);
  EXPECT_EQ(intOf(*lit, "fogEnabled"), 0);
  // With no scene only the lit program gets the fog switch. In a scene with fog the unlit program
  // gets it too, as the sunlit test below shows.
  EXPECT_FALSE(unlit->hasUniform("fogEnabled"));
  EXPECT_EQ(floats(*lit, "eyePosition"), (std::vector<float>{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(floats(*unlit, "eyePosition"), (std::vector<float>{0.0f, 0.0f, 0.0f}));
  // No interface screen either: the shadow pair is left alone.
  EXPECT_FALSE(lit->hasUniform("hasShadowmapTexture"));

  // An interface screen is the case between no screen and a 3D scene: the shadow pair is now set,
  // to texture 0 and flag 0, but there is still no light colour.
  transitions()->navigate(screen("menu"));
  frames(1);
  ASSERT_NE(transitions()->currentScreen(), nullptr);
  engine::GLProgramState* onMenu = createProgramState(kQKMaterialUnlit, true);
  // Starts at a value other than 0, so the 0 checked below must have been written by the call.
  GLuint texture = 99;
  EXPECT_TRUE(onMenu->getUniformTextureName("shadowMapTexture", &texture));
  EXPECT_EQ(texture, 0u);
  EXPECT_EQ(intOf(*onMenu, "hasShadowmapTexture"), 0);
  EXPECT_FALSE(onMenu->hasUniform("lightAmbientColor"));
}

TEST_F(SceneMaterials, TheLitMaterialsOfASunlitSceneTakeTheSunsShadowsAndTheScenesFog) {
  writeMaterialShaders();
  std::shared_ptr<QKModelScene> model = QKModelScene::create();
  // Fog has to be on before openScene, since the screen is built from this model.
  set<QKAttributeBool>(*model, "Fog", true);
  QKScreenScene3D* scene = openScene(true, model);
  ASSERT_NE(scene, nullptr);
  // The colour changes after the scene is open, and the state made next still picks it up, so the
  // factory reads the sun when the state is created. Channels go from 0..255 to 0..1: 255 becomes
  // 1, 128 becomes about 0.502, 0 stays 0, and alpha is left out.
  sun->findAttributeOfType<QKAttributeColor>("Ambient Color")->setValue(engine::Color4F(255, 128, 0, 255), true);

  engine::GLProgramState* lit = createProgramState(kQKMaterialDefault, true);
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(floats(*lit, "lightAmbientColor"), (std::vector<float>{1.0f, 128.0f / 255.0f, 0.0f}));
  EXPECT_EQ(intOf(*lit, "fogEnabled"), 1);
  // This test sets none of the next four values, so they are the defaults of the scene and sun
  // models. A change to those defaults has to be repeated here.
  EXPECT_EQ(floats(*lit, "fogStartDistance"), std::vector<float>{3500.0f});
  EXPECT_EQ(floats(*lit, "fogEndDistance"), std::vector<float>{4000.0f});
  EXPECT_EQ(floats(*lit, "shadowFarPlane"), std::vector<float>{2500.0f});
  EXPECT_EQ(floats(*lit, "shadowIntensity"), std::vector<float>{0.65f});
  // In a 3D scene these are bound as callbacks, not stored as numbers, so the test can only ask
  // whether a callback is there. Outside a scene eyePosition is a plain stored zero vector
  // instead.
  for (const char* provided : {"fogColor", "worldToLightViewportTexCoord", "eyePosition", "shadowMapTexture"}) {
    EXPECT_TRUE(lit->hasUniformCallback(provided)) << provided;
  }
  EXPECT_EQ(intOf(*lit, "hasShadowmapTexture"), 1);

  engine::GLProgramState* unlit = createProgramState(kQKMaterialUnlit, true);
  // The unlit program is told that fog is on but gets no distances; those go to the lit program
  // alone.
  EXPECT_FALSE(unlit->hasUniform("fogStartDistance"));
  EXPECT_FALSE(unlit->hasUniform("fogEndDistance"));
  EXPECT_EQ(intOf(*unlit, "fogEnabled"), 1);
  // Without asking for the scene, the scene gives nothing.
  EXPECT_FALSE(createProgramState(kQKMaterialDefault, false)->hasUniform("shadowFarPlane"));
  // Post effects never take scene uniforms.
  EXPECT_EQ(createProgramState(kQKMaterialSimplePostEffect, true)->getUniformCount(), 0u);
}

TEST_F(SceneMaterials, ASceneWithoutASunIsLitWhiteAndCastsNoShadow) {
  writeMaterialShaders();
  QKScreenScene3D* scene = openScene(false);
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->sunEntity(), nullptr);
  engine::GLProgramState* lit = createProgramState(kQKMaterialDefault, true);
  ASSERT_NE(lit, nullptr);
  // White leaves colours unchanged when multiplied in. Together with zero shadow intensity, a
  // cleared flag and texture 0, the lit shader has a full set of values even without a sun.
  EXPECT_EQ(floats(*lit, "lightAmbientColor"), (std::vector<float>{1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(floats(*lit, "shadowIntensity"), std::vector<float>{0.0f});
  EXPECT_EQ(intOf(*lit, "hasShadowmapTexture"), 0);
  GLuint texture = 99;
  EXPECT_TRUE(lit->getUniformTextureName("shadowMapTexture", &texture));
  EXPECT_EQ(texture, 0u);
}

// --- the shadow-map pass ---

// The custom commands the renderer ran in the last frames (begin and end of the depth pass).
std::size_t customCommandsRun(engine::Renderer* renderer) {
  // The count covers all that is in the renderer's log, so a caller clears the log right before
  // the frames it wants to measure.
  const std::vector<const engine::RenderCommand*>& log = renderer->getCommandLog();
  return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](const engine::RenderCommand* command) {
    return command->getType() == engine::RenderCommand::Type::CUSTOM;
  }));
}

TEST_F(SceneMaterials, TheSunPutsAShadowPassInFrontThatDrawsOnlyWhileShadowsAreOn) {
  // Capturing starts before the scene opens, because the depth texture is created, and its line
  // logged, while it opens.
  LogCapture log;
  QKScreenScene3D* scene = openScene(true);
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(log.contains("init depth texture: 2048 2048"));
  QKShadowmapPass* pass = scene->shadowPass();
  ASSERT_NE(pass, nullptr);
  ASSERT_EQ(scene->renderPasses().size(), 2u);
  // The shadow pass has to run before the pass that draws the scene, which samples the depth
  // texture it fills.
  EXPECT_EQ(scene->renderPasses().front().get(), pass);
  EXPECT_EQ(pass->lightCamera(), scene->sunEntity()->shadowCamera());
  ASSERT_NE(pass->depthTexture(), nullptr);
  EXPECT_EQ(pass->depthTexture()->width(), 2048);
  EXPECT_TRUE(pass->depthTexture()->comparesDepth());
  // Nothing is sampled before the first pass has ended.
  EXPECT_TRUE(pass->depthTexture()->isDrawing());

  renderer()->clearCommandLog();
  frames(1);
  // One depth pass puts in two custom commands, its begin and its end, so 2 after a single frame
  // means the pass ran once.
  EXPECT_EQ(customCommandsRun(renderer()), 2u);
  // Switching shadows off takes effect on the open scene: the next frame runs neither of the two
  // commands, and nothing has to be reopened.
  scene->setShadowsEnabled(false);
  renderer()->clearCommandLog();
  frames(1);
  EXPECT_EQ(customCommandsRun(renderer()), 0u);
}

TEST_F(SceneMaterials, AnEssential2DSceneAndAFaultyGpuChangeTheShadowSetUp) {
  std::shared_ptr<QKModelScene> flat = QKModelScene::create();
  set<QKAttributeBool>(*flat, "Essential Mode", true);
  set<QKAttributeBool>(*flat, "2D Mode", true);
  QKScreenScene3D* scene = openScene(true, flat);
  ASSERT_NE(scene, nullptr);
  // The sun itself is still there, so the missing pass below comes from the scene's mode and not
  // from a missing light.
  ASSERT_NE(scene->sunEntity(), nullptr);
  EXPECT_EQ(scene->shadowPass(), nullptr);
  EXPECT_EQ(scene->renderPasses().size(), 1u);

  // Takes the place of the pair from SetUp. It is set before the texture is created, and that new
  // texture no longer compares depth.
  setGpuStringsSourceForTesting([] { return std::make_pair(std::string("Intel"), std::string("NVS 3100M")); });
  std::unique_ptr<QKRenderTextureDepth> texture = QKRenderTextureDepth::create(64, 32);
  ASSERT_NE(texture, nullptr);
  EXPECT_FALSE(texture->comparesDepth());
  // A zero width gives null and not an empty texture.
  EXPECT_EQ(QKRenderTextureDepth::create(0, 32), nullptr);
}

TEST_F(SceneMaterials, TheShadowMatrixMapsTheShadowCamerasClipSpaceIntoTheUnitCube) {
  engine::RefPtr<QKEntityLightSunCc> entity(QKEntityLightSunCc::create(QKModelLightSun::create(), nullptr));
  const engine::Mat4 viewProjection = entity->shadowCamera()->getViewProjectionMatrix();
  const engine::Mat4 matrix = entity->shadowMatrix();
  // A point at the clip-space corners lands on 0 and 1.
  for (float corner : {-1.0f, 1.0f}) {
    // The inverse carries the clip-space corner back into the world, so despite its name this
    // holds a world-space point, still to be divided by its w.
    const engine::Vec4 clip = viewProjection.getInversed() * engine::Vec4(corner, corner, corner, 1.0f);
    // Dividing by w first gives a proper point with w equal to 1, as the matrix would receive for
    // a real vertex.
    const engine::Vec4 mapped = matrix * engine::Vec4(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, 1.0f);
    // Moves the range -1..1 to 0..1: corner -1 gives 0 and corner 1 gives 1. The tolerance below
    // leaves room for the rounding of the matrix inversion.
    const float expected = (corner + 1.0f) / 2.0f;
    EXPECT_NEAR(mapped.x / mapped.w, expected, 1e-4f);
    EXPECT_NEAR(mapped.y / mapped.w, expected, 1e-4f);
    EXPECT_NEAR(mapped.z / mapped.w, expected, 1e-4f);
  }
}

// --- the sample game's shaders ---

struct SampleShaderCase {
  const char* file;
  std::vector<const char*> uniforms;  // what the program's callers set on it
};

TEST_F(SceneMaterials, TheSampleGamesShadersDeclareEveryUniformTheirCallersSet) {
  // Points away from the temporary folder to the sample game's own media, so this test reads the
  // real shaders. The macro must be a string literal, as it is joined to the path at compile time.
  engine::FileUtils::getInstance()->setResourceRoot(QK_TEST_SOURCE_DIR "/../samples/sample-game/media");
  const std::vector<const char*> lit = {
      "lightAmbientColor", "fogEnabled",       "fogStartDistance",   "fogEndDistance",   "shadowFarPlane",
      "shadowIntensity",   "fogColor",         "eyePosition",        "shadowMapTexture", "hasShadowmapTexture",
      "lightCount",        "lightType",        "lightPosition",      "lightColor",       "lightIntensity",
      "lightDirection",    "lightCutOffAngle", "lightInvertedRange", "incandescence",    "diffuseColor",
      "hasTexture",        "specularHardness", "specularIntensity",  "receiveShadows"};
  const std::vector<const char*> litVertex = {"worldToLightViewportTexCoord", "textureScale", "textureOffset"};
  const std::vector<const char*> unlit = {"lightAmbientColor", "shadowFarPlane",   "shadowIntensity",
                                          "eyePosition",       "shadowMapTexture", "hasShadowmapTexture",
                                          "diffuseColor",      "hasTexture",       "receiveShadows"};
  // An empty uniform list, as for the overlay vertex shader, still has its file loaded and checked
  // for leftover includes and a main function.
  const std::vector<SampleShaderCase> cases = {
      {"shaders/QKTextureShadow.vsh", litVertex},
      {"shaders/QKTextureShadow.fsh", lit},
      {"shaders/QKTextureUnlitShadow.vsh", litVertex},
      {"shaders/QKTextureUnlitShadow.fsh", unlit},
      {"shaders/QKTextureOverlay.vsh", {}},
      {"shaders/QKTextureSimpleEffects.fsh",
       {"texture", "kernelEffectType", "grayscaleState", "kernelOffset", "pixelateAmount"}},
      {"shaders/QKTextureGaussianBlur.fsh",
       {"texture", "pixelSize", "weights", "passesCount", "horizontalOffset", "verticalOffset", "horizontal"}},
  };
  for (const SampleShaderCase& entry : cases) {
    SCOPED_TRACE(entry.file);
    const std::string source = loadShaderSource(entry.file);
    ASSERT_FALSE(source.empty());
    // An include that cannot be resolved leaves its directive in the text, so finding none shows
    // that each was spliced. Uniforms declared in an included file therefore count as well.
    EXPECT_EQ(source.find("#pragma include"), std::string::npos);
    EXPECT_NE(source.find("void main()"), std::string::npos);
    for (const char* name : entry.uniforms) {
      // The space in front and the ";" or "[" behind pin down the whole name, with "[" for arrays.
      // Without the ending, "horizontal" would be satisfied by a declaration of horizontalOffset.
      const bool declared = source.find(std::string(" ") + name + ";") != std::string::npos ||
                            source.find(std::string(" ") + name + "[") != std::string::npos;
      EXPECT_TRUE(declared) << name;
    }
  }
}

}  // namespace
