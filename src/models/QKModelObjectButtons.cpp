#include "models/QKModelObjectButtons.h"

#include <limits>

#include "model/QKPortNaming.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "models/QKTruncatedValue.h"

QKBaseModelObjectButton::QKBaseModelObjectButton(const std::string& name)
    : QKAttributeLevel(name), outputPortAttribute(new QKAttribute(name, this)) {  // owned by the model
  outputPortAttribute->setConnectionKind(kConnectionOutput, true);
  outputPortAttribute->setMultiConnection(false);
}

// The port is found under the source port's name, not under "Name": the two differ once the
// button was renamed after its last unpack, or when "Name" is another attribute's name.
QKBaseModelObjectButton::QKBaseModelObjectButton(const QKBaseModelObjectButton& source)
    : QKAttributeLevel(source),
      outputPortAttribute(
          source.outputPortAttribute ? findAttributeOfType<QKAttribute>(source.outputPortAttribute->name()) : nullptr) {
}

void QKBaseModelObjectButton::unpackAttributes(const QKPackedMap& map) {
  QKModelObjectImage::unpackAttributes(map);
  if (outputPortAttribute) namePortAfterModel(*outputPortAttribute, name());
}

std::shared_ptr<QKModelSpriteContainer> QKBaseModelObjectButton::imageSelected() const {
  return attr<"Image Selected">()->sprite();
}

std::shared_ptr<QKModelSound> QKBaseModelObjectButton::clickSound() const {
  return attr<"Click Sound">()->referencedModel();
}

std::shared_ptr<QKModelSound> QKBaseModelObjectButton::releaseSound() const {
  return attr<"Release Sound">()->referencedModel();
}

bool QKBaseModelObjectButton::touchEmulationAt(float time, int animationId) const {
  const QKAttributeFloat* touchEmulation = attr<"Touch Emulation">();
  return touchEmulation->value() + touchEmulation->curveOffset(time, animationId) >= 0.5f;
}

void QKBaseModelObjectButton::resetIntervalCounter() {
  intervalCounter_ = truncateToInt(attr<"Interval">()->value());
  intervalDone_ = false;
}

void QKBaseModelObjectButton::decrementIntervalCounter() {
  // Held at the lowest int: a counter below 0 hides or shows the same however far below.
  if (intervalCounter_ > std::numeric_limits<std::int32_t>::min()) --intervalCounter_;
  intervalDone_ = false;
}

bool QKBaseModelObjectButton::intervalAllowsShow() const {
  if (intervalDone_) return false;
  if (truncateToInt(attr<"Interval">()->value()) <= 0) return true;
  if (attr<"Hide For Interval">()->value()) return intervalCounter_ < 0;
  return intervalCounter_ >= 0;
}
