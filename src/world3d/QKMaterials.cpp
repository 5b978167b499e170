/*
 * Creates shader program states for the 3D scene and loads the shader text behind them.
 * createProgramState looks a kind up in a fixed table, takes the program from the engine's cache
 * or compiles it from expanded sources, and wraps it in a new state. Failures are recorded in the
 * same cache, which both stops repeated compiling and lets the error report skip what another
 * program has already named. Lit and unlit states then receive uniforms: some values are read once
 * at creation, while others are callbacks that look up the current scene at each draw.
 */
#include "world3d/QKMaterials.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/util/QKTextureHelpers.h"
#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/GLProgram.h"
#include "engine/renderer/GLProgramCache.h"
#include "engine/renderer/GLProgramState.h"
#include "engine/renderer/GLStateCache.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelLights.h"
#include "screens/QKSceneTransitionController.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/QKShadowmapPass.h"

namespace {

struct QKMaterialProgram {
  QKMaterialKind kind;
  const char* name;
  const char* vertexShader;
  const char* fragmentShader;
};

// The name is the key in the program cache, so it must be unique. Entries are found by kind and
// not by position, because the kind numbers have gaps.
constexpr std::array<QKMaterialProgram, 4> kMaterialPrograms{{
    {kQKMaterialDefault, "MaterialDefault", "shaders/QKTextureShadow.vsh", "shaders/QKTextureShadow.fsh"},
    {kQKMaterialUnlit, "MaterialUnlit", "shaders/QKTextureUnlitShadow.vsh", "shaders/QKTextureUnlitShadow.fsh"},
    {kQKMaterialSimplePostEffect, "SimplePostEffect", "shaders/QKTextureOverlay.vsh",
     "shaders/QKTextureSimpleEffects.fsh"},
    {kQKMaterialGaussianBlurPostEffect, "GaussianBlurPostEffect", "shaders/QKTextureOverlay.vsh",
     "shaders/QKTextureGaussianBlur.fsh"},
}};

constexpr char kShaderIncludeDirective[] = "#pragma include ";
// The terminating zero is not counted, which leaves 16 characters up to the start of the name.
constexpr std::size_t kShaderIncludeDirectiveLength = sizeof(kShaderIncludeDirective) - 1;
constexpr char kShaderIncludeFolder[] = "shaders/";

// With no sun the scene is lit by a white ambient light and casts no shadow.
constexpr float kSunlessAmbient = 1.0f;

const QKMaterialProgram* materialProgram(QKMaterialKind kind) {
  for (const QKMaterialProgram& program : kMaterialPrograms) {
    if (program.kind == kind) return &program;
  }
  return nullptr;
}

// An include may only name a file below the shader folder.
bool includeNameStaysInShaderFolder(const std::string& name) {
  // An empty name would resolve to the folder itself, and a leading separator would make the path
  // absolute.
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  std::size_t start = 0;
  // Each part between separators is compared as a whole: "a/../b" is refused, while "a..b" and
  // "..a" pass. The loop also covers the part after the last separator.
  while (start <= name.size()) {
    std::size_t stop = name.find_first_of("/\\", start);
    if (stop == std::string::npos) stop = name.size();
    if (name.compare(start, stop - start, "..") == 0 && stop - start == 2) return false;
    start = stop + 1;
  }
  return true;
}

std::string expandShaderIncludes(const std::string& path, std::vector<std::string>& expanding) {
  std::string text = engine::FileUtils::getInstance()->getStringFromFile(path);
  // This is the stack of files now being expanded, not a list of all files seen. Since each file
  // is popped when done, two siblings may include the same file, and only a file that reaches
  // itself again is a cycle.
  expanding.push_back(path);
  std::size_t pos = text.find(kShaderIncludeDirective);
  while (pos != std::string::npos) {
    // A directive counts only at the start of a line, so one behind "// " is left alone.
    if (pos != 0 && text[pos - 1] != '\n') {
      pos = text.find(kShaderIncludeDirective, pos + 1);
      continue;
    }
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // With Windows line ends the name must stop before the carriage return, or the file would not
    // be found. A match on a later line is ignored.
    const std::size_t carriageReturn = text.find("\r\n", pos);
    if (carriageReturn != std::string::npos && carriageReturn < end) end = carriageReturn;
    const std::string name =
        text.substr(pos + kShaderIncludeDirectiveLength, end - pos - kShaderIncludeDirectiveLength);
    const std::string includePath = kShaderIncludeFolder + name;
    std::string included;
    if (!includeNameStaysInShaderFolder(name)) {
      debugLog("[QKMaterials] shader include refused: %s", name.c_str());
    } else if (std::find(expanding.begin(), expanding.end(), includePath) != expanding.end()) {
      debugLog("[QKMaterials] Error: shader include cycle at %s in %s", name.c_str(), path.c_str());
    } else {
      included = expandShaderIncludes(includePath, expanding);
      if (included.empty()) debugLog("[QKMaterials] shader include not found: %s", name.c_str());
    }
    if (included.empty()) {
      // The directive stays in the text, so the search has to step past it or the loop would never
      // end.
      pos = text.find(kShaderIncludeDirective, pos + 1);
      continue;
    }
    // The included text is expanded already; the directive's line break stays.
    text.replace(pos, end - pos, included);
    // The search goes on behind the inserted text. Directives that were left standing in it have
    // been dealt with and logged already.
    pos = text.find(kShaderIncludeDirective, pos + included.size());
  }
  expanding.pop_back();
  return text;
}

// True when a program other than `entry` has failed in the cache and reads `file` (null: any
// file): its line named what was missing then.
bool anotherFailedProgramReads(const engine::GLProgramCache& cache, const QKMaterialProgram& entry, const char* file) {
  for (const QKMaterialProgram& other : kMaterialPrograms) {
    if (&other == &entry || !cache.hasFailed(other.name)) continue;
    // The two post effects share a vertex shader: if it is missing, the first to fail reports it
    // and the second stays silent about that file.
    if (file == nullptr || std::strcmp(other.vertexShader, file) == 0 || std::strcmp(other.fragmentShader, file) == 0) {
      return true;
    }
  }
  return false;
}

// A program without its source: one line names the shader folder when it is missing, else each
// file that cannot be read, once for the programs of one cache however many need it.
void reportMissingShaderSource(const engine::GLProgramCache& cache, const QKMaterialProgram& entry, bool vertexMissing,
                               bool fragmentMissing) {
  engine::FileUtils* files = engine::FileUtils::getInstance();
  std::string folder = files->fullPathForFilename(kShaderIncludeFolder);
  // The trailing slash is dropped for the test and the message, but a lone "/" is kept.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code error;
  // The overload with an error code does not throw; a folder that cannot be examined is treated as
  // missing.
  if (!std::filesystem::is_directory(folder, error)) {
    if (anotherFailedProgramReads(cache, entry, nullptr)) return;
    debugLogWhole(
        "[QKMaterials] Error: no shader source for %s: there is no folder %s beside qkplayer; copy the export's "
        "shaders folder there",
        entry.name, folder.c_str());
    return;
  }
  for (const char* file :
       {vertexMissing ? entry.vertexShader : nullptr, fragmentMissing ? entry.fragmentShader : nullptr}) {
    // A null entry stands for a file that was read successfully.
    if (file == nullptr || anotherFailedProgramReads(cache, entry, file)) continue;
    const std::string path = files->fullPathForFilename(file);
    std::vector<std::uint8_t> bytes;
    // The file is read again only to learn the reason for the failure; the bytes are not used.
    const int reason = engine::FileUtils::readFileAtPath(path, bytes);
    debugLogWhole(
        "[QKMaterials] Error: no shader source for %s: \"%s\" cannot be read (%s): copy the export's shaders folder "
        "again",
        entry.name, path.c_str(), engine::FileUtils::unreadableReason(reason).c_str());
  }
}

QKScreenScene3D* currentScene3D() {
  // The cast gives null both when there is no 3D scene and when it is of another class, so callers
  // test one case only.
  return dynamic_cast<QKScreenScene3D*>(QKSceneTransitionController::getInstance()->currentScene3D());
}

// Runs at draw time, so it uses the shadow pass the current scene has then, not the one present
// when the state was made.
void bindShadowMapOfCurrentScene(engine::GLProgram* program, engine::Uniform* uniform) {
  QKScreenScene3D* scene = currentScene3D();
  QKShadowmapPass* pass = scene != nullptr ? scene->shadowPass() : nullptr;
  if (pass != nullptr && pass->depthTexture() != nullptr) {
    pass->depthTexture()->bindShadowMapUniform(program, uniform);
  } else {
    // With no depth texture, zero is bound so that the unit does not keep a texture from earlier
    // drawing.
    engine::gl::bindTexture2DN(QKRenderTextureDepth::kShadowMapTextureUnit, 0);
  }
}

// Ambient light, fog switch and distances, and shadow settings are read from the models once,
// here. A later change to a model does not reach this state through this function unless it is
// called again.
void setSceneUniforms(engine::GLProgramState& state, QKMaterialKind kind, const QKScreenScene3D& scene) {
  const std::shared_ptr<QKModelScene> sceneModel = scene.sceneModel();
  const QKEntityLightSunCc* sun = scene.sunEntity();
  const std::shared_ptr<QKModelLightSun> sunModel =
      sun != nullptr ? modelCastExact<QKModelLightSun>(sun->model()) : std::shared_ptr<QKModelLightSun>();
  if (sunModel) {
    const engine::Color4F& ambient = sunModel->ambientColor();
    // The model keeps channels from 0 to 255 and the shader gets 0 to 1: 51 becomes 0.2.
    state.setUniformVec3("lightAmbientColor", engine::Vec3(ambient.r / 255.0f, ambient.g / 255.0f, ambient.b / 255.0f));
  } else {
    state.setUniformVec3("lightAmbientColor", engine::Vec3(kSunlessAmbient, kSunlessAmbient, kSunlessAmbient));
  }
  state.setUniformInt("fogEnabled", sceneModel && sceneModel->fog() ? 1 : 0);
  if (kind == kQKMaterialDefault) {
    state.setUniformFloat("fogStartDistance", sceneModel ? sceneModel->fogStartDistance() : 0.0f);
    state.setUniformFloat("fogEndDistance", sceneModel ? sceneModel->fogEndDistance() : 0.0f);
  }
  state.setUniformFloat("shadowFarPlane", sunModel ? sunModel->shadowDistance() : 0.0f);
  state.setUniformFloat("shadowIntensity", sunModel ? sunModel->shadowIntensity() : 0.0f);
  // The providers read the current scene when the program draws: a state kept longer than its
  // scene never reaches a scene that has gone.
  state.setUniformCallback("fogColor", [](engine::GLProgram* program, engine::Uniform* uniform) {
    if (QKScreenScene3D* current = currentScene3D()) current->fogColorUniform(program, uniform);
  });
  state.setUniformCallback("worldToLightViewportTexCoord", [](engine::GLProgram* program, engine::Uniform* uniform) {
    if (QKScreenScene3D* current = currentScene3D()) current->lightMatrixUniform(program, uniform);
  });
  state.setUniformCallback("eyePosition", [](engine::GLProgram* program, engine::Uniform* uniform) {
    if (QKScreenScene3D* current = currentScene3D()) current->eyePositionUniform(program, uniform);
  });
  // The flag depends on the pass alone. Its depth texture is looked up at each draw by the
  // callback, which copes with a texture that does not exist.
  if (scene.shadowPass() != nullptr) {
    state.setUniformCallback("shadowMapTexture", bindShadowMapOfCurrentScene);
    state.setUniformInt("hasShadowmapTexture", 1);
  } else {
    state.setUniformTexture("shadowMapTexture", 0u);
    state.setUniformInt("hasShadowmapTexture", 0);
  }
}

}  // namespace

std::string loadShaderSource(const std::string& path) {
  // Every top-level call starts with an empty stack, so cycle detection never carries over from
  // one file to another.
  std::vector<std::string> expanding;
  return expandShaderIncludes(path, expanding);
}

engine::GLProgramState* createProgramState(QKMaterialKind kind, bool withScene) {
  const QKMaterialProgram* entry = materialProgram(kind);
  if (entry == nullptr) return nullptr;
  // The define takes effect only when the program is compiled below; a cached program keeps the
  // choice it was compiled with.
  const std::string header = gpuAllowsShadowFiltering() ? "#define QK_PCF_SHADOWS\n" : "";
  engine::GLProgramCache* cache = engine::GLProgramCache::getInstance();
  engine::GLProgram* program = cache->getGLProgram(entry->name);
  if (program == nullptr) {
    // This test comes before the compile step, so a broken shader costs one attempt instead of one
    // per call.
    if (cache->hasFailed(entry->name)) return nullptr;
    debugLog("Compiling Shader for: %s", entry->name);
    const std::string vertex = loadShaderSource(entry->vertexShader);
    const std::string fragment = loadShaderSource(entry->fragmentShader);
    // One missing source is enough to give up; the flags tell the report which of the two to name.
    if (vertex.empty() || fragment.empty()) {
      reportMissingShaderSource(*cache, *entry, vertex.empty(), fragment.empty());
      cache->addFailedProgram(entry->name);
      return nullptr;
    }
    program = engine::GLProgram::createWithByteArrays(vertex.c_str(), fragment.c_str(), header, "");
    if (program == nullptr) {
      debugLog("[QKMaterials] Error: the shader for %s does not compile", entry->name);
      cache->addFailedProgram(entry->name);
      return nullptr;
    }
    cache->addGLProgram(program, entry->name);
  }
  engine::GLProgramState* state = engine::GLProgramState::create(program);
  // The post effects get the bare state; the uniforms below belong to the lit and unlit kinds.
  if (kind != kQKMaterialDefault && kind != kQKMaterialUnlit) return state;

  QKSceneTransitionController* transitions = QKSceneTransitionController::getInstance();
  // A caller that passes false gets the same constants as when no 3D scene is current.
  QKScreenScene3D* scene = withScene ? currentScene3D() : nullptr;
  if (scene != nullptr) {
    setSceneUniforms(*state, kind, *scene);
    return state;
  }
  if (kind == kQKMaterialDefault) state->setUniformInt("fogEnabled", 0);
  // No callback is installed on this path, so a constant eye position at the origin is set.
  state->setUniformVec3("eyePosition", engine::Vec3(0.0f, 0.0f, 0.0f));
  // Without a current screen the two shadow uniforms are not set at all.
  if (transitions->currentScreen() != nullptr) {
    state->setUniformTexture("shadowMapTexture", 0u);
    state->setUniformInt("hasShadowmapTexture", 0);
  }
  return state;
}
