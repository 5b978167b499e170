// Arbitrary bytes as a particle script (.pu): the script up to the input's first NUL byte, and
// the bytes after it as the material script given with it. The system is made as a particles
// component makes it, in a headless engine, started and run for half a second of frames: the
// reading and the frames must end, within bounded memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/3d/PUParticleSystem3D.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "fuzz/QKFuzzFiles.h"

namespace {

constexpr int kFrames = 30;
constexpr float kFrame = 1.0f / 60.0f;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qkfuzz::quietLog();
  engine::GLView* view = engine::GLView::createHeadless("fuzz", engine::Size(1136, 640));
  engine::Director::getInstance()->setOpenGLView(view);
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const qkfuzz::TwoFiles files = qkfuzz::splitAtFirstNul(data, size);
  const std::string material = files.hasSecond ? qkfuzz::writeScratchFile("m.material", files.second) : std::string();
  const std::string script = qkfuzz::writeScratchFile("m.pu", files.first);
  if (engine::PUParticleSystem3D* system = engine::PUParticleSystem3D::create(script, material)) {
    system->startParticleSystem();
    for (int frame = 0; frame < kFrames; ++frame) system->update(kFrame);
  }
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  return 0;
}
