#include "engine/audio/LoopPassWatch.h"

#include <cstring>

#include "engine/audio/EffectChannels.h"

namespace engine {

void LoopPassWatch::start(int effectId, int passBytes, EffectChannels* channels) {
  endRequested_.store(false, std::memory_order_relaxed);
  effectId_ = effectId;
  passBytes_ = passBytes;
  position_ = 0;
  ended_ = false;
  channels_ = channels;
}

void LoopPassWatch::onMix(int /*channel*/, void* stream, int length, void* watch) {
  auto* self = static_cast<LoopPassWatch*>(watch);
  if (self->ended_) {
    // Between the end of the last pass and the halt: the next pass must not be heard.
    std::memset(stream, 0, static_cast<std::size_t>(length));
    return;
  }
  // SDL_mixer hands a looping channel's sound over in blocks that never straddle the
  // end of a pass, so a pass ends exactly when a block reaches its length.
  self->position_ += length;
  if (self->position_ < self->passBytes_) return;
  self->position_ = 0;
  if (self->endRequested_.load(std::memory_order_relaxed)) {
    self->ended_ = true;
    self->channels_->lastPassEnded(self->effectId_);
  }
}

}  // namespace engine
