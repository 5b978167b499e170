/*
 * Under one mutex, keeps a table from channel index to effect id and a queue of ended ids: the
 * main thread binds channels and swaps the queue out, the audio thread fills it.
 */
#include "engine/audio/EffectChannels.h"

#include <algorithm>

namespace engine {

void EffectChannels::resize(int channelCount) {
  std::lock_guard lock(mutex_);
  // Growing keeps the bindings made so far; the added channels start free.
  effectOnChannel_.resize(static_cast<std::size_t>(channelCount), kNoEffect);
}

int EffectChannels::channelCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(effectOnChannel_.size());
}

bool EffectChannels::isFree(int channel) const {
  std::lock_guard lock(mutex_);
  // Not range-checked: the channel must be from 0 to below channelCount().
  return effectOnChannel_[static_cast<std::size_t>(channel)] == kNoEffect;
}

bool EffectChannels::isBoundTo(int channel, int effectId) const {
  std::lock_guard lock(mutex_);
  return effectOnChannel_[static_cast<std::size_t>(channel)] == effectId;
}

void EffectChannels::bind(int channel, int effectId) {
  std::lock_guard lock(mutex_);
  effectOnChannel_[static_cast<std::size_t>(channel)] = effectId;
}

void EffectChannels::unbind(int channel) { bind(channel, kNoEffect); }

void EffectChannels::takeEnded(std::vector<int>& ended) {
  ended.clear();
  if (!anyEnded_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(mutex_);
  ended.swap(ended_);
  // Cleared under the lock that guards each push, so an end queued meanwhile cannot lose its flag.
  anyEnded_.store(false, std::memory_order_release);
}

void EffectChannels::forgetEnded(int effectId) {
  std::lock_guard lock(mutex_);
  // The flag may stay set over an empty queue; the next takeEnded then yields no ids.
  std::erase(ended_, effectId);
}

void EffectChannels::clear() {
  std::lock_guard lock(mutex_);
  std::fill(effectOnChannel_.begin(), effectOnChannel_.end(), kNoEffect);
  ended_.clear();
  anyEnded_.store(false, std::memory_order_release);
}

void EffectChannels::channelEnded(int channel) {
  std::lock_guard lock(mutex_);
  auto index = static_cast<std::size_t>(channel);
  if (index >= effectOnChannel_.size() || effectOnChannel_[index] == kNoEffect) return;
  ended_.push_back(effectOnChannel_[index]);
  // Freed at once, so a second report for this channel queues nothing.
  effectOnChannel_[index] = kNoEffect;
  anyEnded_.store(true, std::memory_order_release);
}

void EffectChannels::lastPassEnded(int effectId) {
  std::lock_guard lock(mutex_);
  ended_.push_back(effectId);
  anyEnded_.store(true, std::memory_order_release);
}

}  // namespace engine
