// Arbitrary bytes as a particle script (.pu): the script up to the input's first NUL byte, and
// the bytes after it as the material script given with it. The system is made as a particles
// component makes it, in a headless engine, started and run for a few frames: the reading and
// the frames must end, within bounded memory. The target fuzzes the script's reader and what
// the emitters and affectors make of their properties, not the frame loop's bulk: the frames
// grow from 1/256 s to 1/4 s, so that an emitter of any rate first gives a few particles, and
// the run stops once the system holds more than a few hundred (up to 100,000 particles for 30
// frames cost about a second an input under the sanitizers).
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/3d/PUParticleSystem3D.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "fuzz/QKFuzzFiles.h"

namespace {

constexpr float kFrames[] = {1.0f / 256, 1.0f / 64, 1.0f / 16, 1.0f / 16, 1.0f / 4};
constexpr std::size_t kMostParticles = 300;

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
    for (float frame : kFrames) {
      system->update(frame);
      if (system->getAliveParticleCount() > kMostParticles) break;
    }
  }
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  return 0;
}
