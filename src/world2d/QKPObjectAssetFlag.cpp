/*
 * Draws a waving flag as a textured ribbon whose shape is recomputed at each draw. Updates only
 * move a phase; drawing queues a callback that samples noise at that phase, fills the member
 * vertex arrays and hands them to the shader program. Without a model nothing is drawn and the
 * phase stands still.
 */
#include "world2d/QKPObjectAssetFlag.h"

#include "app/util/QKMathHelpers.h"
#include "engine/base/Random.h"
#include "engine/renderer/Renderer.h"
#include "models/QKModelWorldObjects.h"

namespace {

constexpr char kFlagMapPath[] = "/fx/flagMap.png";

}  // namespace

// The flag is returned autoreleased, so a caller that keeps it must retain it.
QKPObjectAssetFlag* QKPObjectAssetFlag::create(const std::shared_ptr<QKModelObjectFlag>& model) {
  auto* flag = new QKPObjectAssetFlag(model);
  flag->init();
  flag->autorelease();
  return flag;
}

QKPObjectAssetFlag::QKPObjectAssetFlag(const std::shared_ptr<QKModelObjectFlag>& model)
    : QKPObjectAsset(model),
      flagModel_(model),
      texture_(decorationTexture(model ? model->texture() : nullptr, kFlagMapPath)),
      phase_(engine::randomMinusOneToOne()) {
  setObjectKind(kKindDecoration);
  setVelocityDriven(true);
}

void QKPObjectAssetFlag::update(float dt) {
  QKPObjectAsset::update(dt);
  // Lowering the phase makes the wave travel from the fixed edge towards the free end.
  if (flagModel_) phase_ -= flagModel_->speed() * dt * 0.001f;
}

engine::Rect QKPObjectAssetFlag::activationRect() const { return squareInGameField(kActivationSide); }

void QKPObjectAssetFlag::draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) {
  if (!flagModel_) return;
  // The callback captures a bare this, so the flag must still exist when it runs.
  commands_.queue(renderer, getGlobalZOrder(), transform, flags, [this] { drawNow(); });
}

void QKPObjectAssetFlag::drawNow() {
  if (!flagModel_) return;
  const QKModelObjectFlag& model = *flagModel_;
  for (int i = 0; i < kSteps; ++i) {
    const float s = static_cast<float>(i) / static_cast<float>(kSteps);
    // A phase change of 0.1 shifts the noise by one whole flag length, since s spans 0 to 1.
    const float wave =
        model.waveHeight() * static_cast<float>(perlinNoise1(model.waveLength() / 50.0f * (phase_ * 10.0f + s)));
    const float w = model.startWidth() * (1.0f - s) + model.endWidth() * s;
    // Scaling the wave by s pins the edge at s = 0. The width w is applied to both sides, so a
    // value of 10 gives a ribbon 20 across.
    vertices_[static_cast<std::size_t>(2 * i)] = engine::Vec2(model.length() * s, wave * s + w);
    vertices_[static_cast<std::size_t>(2 * i + 1)] = engine::Vec2(model.length() * s, wave * s - w);
    texCoords_[static_cast<std::size_t>(2 * i)] = engine::Vec2(s, 0.0f);
    texCoords_[static_cast<std::size_t>(2 * i + 1)] = engine::Vec2(s, 1.0f);
  }
  const float tint = model.opacity(0.0f, 0) * opacityValue();
  QKPDecorationBatch batch;
  batch.positions = vertices_.data();
  batch.texCoords = texCoords_.data();
  batch.count = kSteps * 2;
  batch.texture = texture_.get();
  // Opacity scales colour and alpha alike, as premultiplied blending expects.
  batch.color = engine::Color4F(tint, tint, tint, tint);
  program_.draw(batch);
}
