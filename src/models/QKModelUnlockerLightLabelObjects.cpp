#include "models/QKModelUnlockerLightLabelObjects.h"

#include <sstream>

std::string QKBaseModelObjectLabel::effectiveAlignment() const {
  return action() == "kCustomVector" ? std::string("kCCTextAlignmentCenter") : attr<"Alignment">()->value();
}

int QKBaseModelObjectLabel::alignmentIndex() const {
  std::string effective = effectiveAlignment();
  if (effective == "kCCTextAlignmentLeft") return 0;
  if (effective == "kCCTextAlignmentRight") return 2;
  return 1;
}

std::uint32_t QKBaseModelObjectLabel::fontId() const {
  // Read as a formatted stream reads a number: blanks skipped, digits up to the first other
  // character; a text without a number gives 0.
  std::istringstream stream(attr<"Font">()->value());
  std::uint32_t id = 0;
  stream >> id;
  return id;
}
