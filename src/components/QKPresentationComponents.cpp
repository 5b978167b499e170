/*
 * Turns the label, trail and sound models into engine nodes and a sound, and passes later signals
 * on to them. The label is built when the component is attached, the streak in init, and a sound
 * only when a signal first asks for one. Label and streak code checks its node pointer first, so
 * settings that arrive early reach the base class or a pending field and are applied once the node
 * exists. Sound signals mostly just set flags, and the next updates do the starting, stopping and
 * freeing.
 */
#include "components/QKPresentationComponents.h"

#include <utility>

#include "app/sound/QKSound.h"
#include "app/util/QKMathHelpers.h"
#include "app/util/QKTextureHelpers.h"
#include "base/QKDebugLog.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/3d/MotionStreak3D.h"
#include "engine/math/BlendFunc.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "script/host/QKScriptFrame.h"
#include "world3d/QKEntityCc.h"

namespace {

constexpr float kPresentationSceneUnits = QKEntityCc::kSceneUnitsPerModelUnit;

// The channels are already on a 0 to 255 scale, so nothing is multiplied and the fraction is
// dropped: 127.9 gives 127. The step through int keeps the narrowing defined for values a byte
// can't hold; 256 wraps to 0.
engine::Color3B presentationColor(const engine::Color4F& color) {
  return {static_cast<std::uint8_t>(static_cast<int>(color.r)), static_cast<std::uint8_t>(static_cast<int>(color.g)),
          static_cast<std::uint8_t>(static_cast<int>(color.b))};
}

// The local z order of a node placed at a "Position": its z in scene units, truncated.
int presentationZOrder(const engine::Vec3& position) { return static_cast<int>(position.z * kPresentationSceneUnits); }

// One line for each start of a sound, so that a run without a sound device still shows it.
void noteSoundPlaying(const QKModelSound& sound) { debugLog("[QKComponentSound] playing %s", sound.name().c_str()); }

}  // namespace

// --- Label ---

QKComponentLabel::QKComponentLabel() { createJsObject(QKScriptClassId::kComponentLabel, this); }

QKComponentLabel::~QKComponentLabel() {
  if (label_) label_->removeFromParent();
}

// Needs the model and the entity to be set beforehand. A label that already exists is kept, so
// attaching again does not build a second one.
void QKComponentLabel::attach(QKCompound* container) {
  QKTypedComponent::attach(container);
  QKModelComponentLabel* model = typedModel();
  QKEntityCc* holder = entity();
  if (model == nullptr || holder == nullptr || label_) return;
  std::shared_ptr<QKModelFont> font = model->font();
  if (!font) return;
  engine::LabelBMFont* made = font->createLabel();
  if (made == nullptr) return;
  label_.reset(made);
  made->release();  // createLabel's own reference; label_ holds it now
  label_->setString(model->text());
  label_->setColor(presentationColor(model->color()));
  label_->setCameraMask(holder->getCameraMask(), true);
  const engine::Vec3 position = model->position();
  holder->addChild(label_.get(), presentationZOrder(position));
  // Anchor and text alignment change together, so the label grows away from its position on the
  // matching side. Another string leaves both as createLabel set them.
  const std::string alignment = model->alignment();
  if (alignment == "kCCTextAlignmentCenter") {
    label_->setAnchorPoint({0.5f, 0.5f});
    label_->setAlignment(engine::TextHAlignment::CENTER);
  } else if (alignment == "kCCTextAlignmentLeft") {
    label_->setAnchorPoint({0.0f, 0.5f});
    label_->setAlignment(engine::TextHAlignment::LEFT);
  } else if (alignment == "kCCTextAlignmentRight") {
    label_->setAnchorPoint({1.0f, 0.5f});
    label_->setAlignment(engine::TextHAlignment::RIGHT);
  }
  label_->setPosition3D(position * kPresentationSceneUnits);
  label_->setRotationQuat(quaternionFromEulerVec3(model->rotation()));
  const engine::Vec3 scale = model->scale();
  label_->setScaleX(scale.x);
  label_->setScaleY(scale.y);
  label_->setScaleZ(scale.z);
  // Both setters skip the node while label_ is null, so they run again here to bring the new label
  // in line with the model and the stored order.
  setEnabled(model->attr<"Enabled">()->value());
  setGlobalZOrder(globalZOrder());
}

void QKComponentLabel::setEnabled(bool enabled) {
  QKTypedComponent::setEnabled(enabled);
  if (label_) label_->setVisible(enabled);
}

// The order goes to the label's direct children one by one; the label node itself is not given it.
void QKComponentLabel::setGlobalZOrder(float order) {
  QKTypedComponent::setGlobalZOrder(order);
  if (!label_) return;
  for (engine::Node* glyph : label_->getChildren()) glyph->setGlobalZOrder(order);
}

// Inputs are told apart by attribute identity, so a bool arriving on another input leaves the
// label alone.
void QKComponentLabel::onBool(QKBaseAttribute* input, bool value) {
  if (label_ && typedModel() != nullptr && input == typedModel()->attr<"Enabled">()) setEnabled(value);
}

void QKComponentLabel::setText(const std::string& text) {
  if (label_) label_->setString(text);
}

// --- Trail ---

QKComponentTrail::QKComponentTrail() { createJsObject(QKScriptClassId::kComponentTrail, this); }

// The streak is a child of the entity's parent, so it does not leave the scene along with the
// entity and has to be taken out here.
QKComponentTrail::~QKComponentTrail() {
  if (streak_) streak_->removeFromParent();
}

// The entity must already have a parent, since the streak is added there. Without one this returns
// with streak_ still null, and a later call can build it.
void QKComponentTrail::init() {
  QKModelComponentTrail* model = typedModel();
  QKEntityCc* holder = entity();
  if (model == nullptr || holder == nullptr || holder->getParent() == nullptr || streak_) return;
  engine::Texture2D* texture = nullptr;
  if (std::shared_ptr<QKModelSpriteContainer> sprites = model->texture()) texture = sprites->textureAt(0);
  if (texture == nullptr) texture = dummyTexture();
  streak_.reset(
      engine::MotionStreak3D::create(model->fade(), 10.0f, model->width(), engine::Color3B(255, 255, 255), texture));
  if (!streak_) return;
  streak_->setCameraMask(holder->getCameraMask(), true);
  streak_->setColor(presentationColor(model->color()));
  streak_->setOpaque(false);
  // A name that matches none of the three gets additive blending.
  const std::string& blending = model->blending();
  streak_->setBlendFunc(blending == "kDisabled"                ? engine::BlendFunc::DISABLE
                        : blending == "kAlphaPremultiplied"    ? engine::BlendFunc::ALPHA_PREMULTIPLIED
                        : blending == "kAlphaNonPremultiplied" ? engine::BlendFunc::ALPHA_NON_PREMULTIPLIED
                                                               : engine::BlendFunc::ADDITIVE);
  holder->getParent()->addChild(streak_.get(), presentationZOrder(model->position()));
  // With something connected to "Enabled" the streak starts hidden and waits for a signal; only an
  // unconnected attribute shows it by its own value.
  const QKAttributeBool* enabled = model->attr<"Enabled">();
  streak_->setVisible(enabled->connections().empty() && enabled->value());
  // A signal that came before the streak existed wins over the default just set.
  if (pendingVisibility_ != 0) {
    streak_->setVisible(pendingVisibility_ == 1);
    pendingVisibility_ = 0;
  }
  streak_->setGlobalZOrder(globalZOrder());
}

void QKComponentTrail::update(float /*dt*/) {
  QKEntityCc* holder = entity();
  if (!streak_ || holder == nullptr) return;
  const engine::Vec3 position = holder->getPosition3D();
  const engine::Vec3 direction = (position - lastPosition_).getNormalized();
  // Turns the horizontal travel by a quarter circle to get the axis across it: travel along +x
  // gives about (0, 0, 1), along +z about (-1, 0, 0). Straight up has no horizontal part, so
  // direction.y is added below to give (1, 0, 0) instead of a zero axis.
  const engine::Vec2 across = engine::Vec2(direction.x, direction.z).rotateByAngle(engine::Vec2::ZERO, 1.5707964f);
  streak_->setSweepAxis(engine::Vec3(direction.y + across.x, 0.0f, across.y));
  lastPosition_ = position;
  const engine::Vec3 offset = typedModel()->position();
  // The offset is in the entity's own space, so the streak's starting point swings round with the
  // entity when it turns.
  streak_->setPosition3D(holder->getNodeToWorldTransform().transformPoint(offset * kPresentationSceneUnits));
  streak_->setLocalZOrder(presentationZOrder(offset));
}

void QKComponentTrail::setGlobalZOrder(float order) {
  QKTypedComponent::setGlobalZOrder(order);
  if (streak_) streak_->setGlobalZOrder(order);
}

void QKComponentTrail::onBool(QKBaseAttribute* input, bool value) {
  if (!streak_) {
    pendingVisibility_ = value ? 1 : -1;
    return;
  }
  if (typedModel() != nullptr && input == typedModel()->attr<"Enabled">()) streak_->setVisible(value);
}

void QKComponentTrail::setColor(float red, float green, float blue) {
  if (streak_) streak_->setColor(presentationColor(engine::Color4F(red, green, blue, 255.0f)));
}

// --- Sound ---

QKComponentSound::~QKComponentSound() {
  // The completion writes to this component, so it is cleared before the delete.
  if (sound_ == nullptr) return;
  QKSound* sound = std::exchange(sound_, nullptr);
  sound->setCompletion(nullptr);
  delete sound;
}

void QKComponentSound::onBool(QKBaseAttribute* input, bool value) {
  QKModelComponentSound* model = typedModel();
  if (model == nullptr || input == nullptr || input->name() != "Enable") return;
  if (!value) {
    if (sound_ != nullptr) {
      // Update compares before it decrements, seeing 3, 2 and then 1, so the stop falls on the
      // third update. A start still waiting is dropped.
      stopCountdown_ = 3;
      startRequested_ = false;
    }
    return;
  }
  std::shared_ptr<QKModelSound> sound = model->sound();
  if (!sound) return;
  // These copies are not kept in sound_, so a later false does not reach them.
  if (model->overlapping() && !model->looped()) {
    if (QKSound::playOnce(sound, 1, false, false) != nullptr) noteSoundPlaying(*sound);
    return;
  }
  if (sound_ == nullptr) {
    sound_ = new QKSound(sound, 1);
    // Whoever else deletes it (stopping every sound of the owner key), the component forgets it.
    sound_->setCompletion([this] { sound_ = nullptr; });
  }
  // Playback waits for the next update. Resetting the countdown cancels a stop still under way, so
  // false followed quickly by true goes on to a start.
  startRequested_ = true;
  stopCountdown_ = -1;
}

// Does at most one thing per call: count down to a stop, start, or free a stopped sound. The early
// returns keep a sound that has just been asked to play or stop from being freed in the same
// update.
void QKComponentSound::update(float /*dt*/) {
  if (sound_ == nullptr) return;
  const bool looped = typedModel()->looped();
  if (stopCountdown_ >= 0) {
    if (stopCountdown_-- == 1) {
      stopCountdown_ = -1;
      startRequested_ = false;
      // Pausing keeps the sound object and sets paused_, which is what lets the next start resume
      // it rather than play from new.
      if (looped) {
        sound_->pause();
        paused_ = true;
      } else {
        sound_->stop();
      }
    }
    return;
  }
  if (startRequested_) {
    startRequested_ = false;
    if (paused_ && looped) {
      sound_->resume();
      paused_ = false;
    } else {
      sound_->play(looped, false);
      if (sound_->state() == QKSound::kPlaying) noteSoundPlaying(*sound_->model());
    }
    return;
  }
  // Finished (or never started, muted): freed here, never inside its own completion.
  if (sound_->state() == QKSound::kStopped) {
    QKSound* finished = std::exchange(sound_, nullptr);
    finished->setCompletion(nullptr);
    delete finished;
    paused_ = false;
  }
}
