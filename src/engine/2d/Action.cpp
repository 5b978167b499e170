#include "engine/2d/Action.h"

#include <algorithm>
#include <cmath>

#include "engine/2d/Node.h"

namespace engine {
namespace {
constexpr float kDoneTolerance = 1e-4f;
}  // namespace

void Action::startWithTarget(Node* target) {
  target_ = target;
  originalTarget_ = target;
}

void Action::stop() { target_ = nullptr; }

void ActionInterval::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  elapsed_ = 0.0f;
}

bool ActionInterval::isDone() const {
  // Frame times summed in floats fall just short of the exact sum (120 steps of 1/60 s
  // make a little less than 2 s); a relative allowance ends such an action on time.
  return elapsed_ >= duration_ * (1.0f - kDoneTolerance);
}

void ActionInterval::step(float dt) {
  elapsed_ += dt;
  // The last step shows the exact end state.
  float progress = isDone() || duration_ <= 0.0f ? 1.0f : elapsed_ / duration_;
  update(std::clamp(progress, 0.0f, 1.0f));
}

Repeat* Repeat::create(ActionInterval* action, unsigned times) {
  if (action == nullptr) return nullptr;
  auto* repeat = new Repeat(action, times);
  repeat->autorelease();
  return repeat;
}

Repeat::Repeat(ActionInterval* action, unsigned times)
    : ActionInterval(action->getDuration() * static_cast<float>(times)), inner_(action), times_(times) {}

void Repeat::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  completed_ = 0;
  if (times_ > 0) inner_->startWithTarget(target);
}

void Repeat::stop() {
  if (completed_ < times_) inner_->stop();
  ActionInterval::stop();
}

void Repeat::update(float t) {
  float passes = t * static_cast<float>(times_);
  // Finish every pass the progress went beyond, so each shows its end state once.
  while (completed_ < times_ && passes >= static_cast<float>(completed_ + 1)) {
    inner_->update(1.0f);
    inner_->stop();
    ++completed_;
    if (completed_ < times_) inner_->startWithTarget(target_);
  }
  if (completed_ < times_) {
    inner_->update(passes - static_cast<float>(completed_));
  }
}

RepeatForever* RepeatForever::create(ActionInterval* action) {
  if (action == nullptr) return nullptr;
  auto* repeat = new RepeatForever(action);
  repeat->autorelease();
  return repeat;
}

void RepeatForever::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  inner_->startWithTarget(target);
}

void RepeatForever::stop() {
  inner_->stop();
  Action::stop();
}

void RepeatForever::step(float dt) {
  inner_->step(dt);
  if (!inner_->isDone()) return;
  // Start the next pass with the time that ran past the end of this one.
  float duration = inner_->getDuration();
  float overflow = inner_->getElapsed() - duration;
  inner_->startWithTarget(target_);
  // The new pass shows its start at once (a loop point shows the first frame).
  if (duration > 0.0f) {
    inner_->step(overflow > 0.0f ? std::fmod(overflow, duration) : 0.0f);
  }
}

FadeTo* FadeTo::create(float duration, unsigned char opacity) {
  auto* fade = new FadeTo(duration, opacity);
  fade->autorelease();
  return fade;
}

void FadeTo::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  fromOpacity_ = target->getOpacity();
}

void FadeTo::update(float t) {
  float opacity = static_cast<float>(fromOpacity_) + (static_cast<float>(toOpacity_) - fromOpacity_) * t;
  target_->setOpacity(static_cast<unsigned char>(std::lround(opacity)));
}

FadeOut* FadeOut::create(float duration) {
  auto* fade = new FadeOut(duration);
  fade->autorelease();
  return fade;
}

}  // namespace engine
