// A model's attributes as lines of text, one per attribute: name, class, value, variable part
// and limits where they are not the class's plain ones, the port and the variance flag. Kind
// tests compare a new model, its copy and a model read back from a pack against such lines.
// Header-only; for the data-layer tests, which link msgpack.
#pragma once

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <msgpack.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/QKDebugLog.h"
#include "engine/math/Color.h"
#include "engine/math/Rect.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"
#include "model/QKAttribute.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFrameEdgeState.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeRect.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModel.h"
#include "model/QKPackedMap.h"
#include "package/QKKeyDictionary.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"

namespace attributelines {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines head, const Lines& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

inline std::string number(double value) {
  char text[64];
  formatString(text, sizeof text, "%g", value);
  return text;
}

template <class V>
std::string limitsText(V minimum, V maximum, V fullMinimum, V fullMaximum) {
  if (minimum == fullMinimum && maximum == fullMaximum) return "";
  return " [" + number(static_cast<double>(minimum)) + "," + number(static_cast<double>(maximum)) + "]";
}

inline std::string pointText(const engine::Vec2& point) { return "(" + number(point.x) + "," + number(point.y) + ")"; }

inline std::string vectorText(const engine::Vec3& vector) {
  return "(" + number(vector.x) + "," + number(vector.y) + "," + number(vector.z) + ")";
}

inline std::string colorText(const engine::Color4F& color) {
  return "(" + number(color.r) + "," + number(color.g) + "," + number(color.b) + "," + number(color.a) + ")";
}

inline std::string rectText(const engine::Rect& rect) {
  return "(" + number(rect.origin.x) + "," + number(rect.origin.y) + "," + number(rect.size.width) + "," +
         number(rect.size.height) + ")";
}

// "Name Class value[ ~variable][ [min,max]][ in| out many| out one][ flag N]".
inline std::string describe(const QKBaseAttribute& attribute) {
  std::string line = attribute.name() + " " + attribute.className() + " ";
  if (const auto* real = dynamic_cast<const QKAttributeFloat*>(&attribute)) {
    line += number(real->value());
    if (real->variableValue() != 0.0f) line += " ~" + number(real->variableValue());
    line += limitsText(real->minimum(), real->maximum(), -FLT_MAX, FLT_MAX);
  } else if (const auto* integer = dynamic_cast<const QKAttributeInt*>(&attribute)) {
    line += std::to_string(integer->value());
    line += limitsText(integer->minimum(), integer->maximum(), std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max());
  } else if (const auto* flag = dynamic_cast<const QKAttributeBool*>(&attribute)) {
    line += flag->value() ? "true" : "false";
    line += limitsText(flag->minimum(), flag->maximum(), false, true);
  } else if (const auto* point = dynamic_cast<const QKAttributePoint*>(&attribute)) {
    line += pointText(point->value());
    if (point->variableValue() != engine::Vec2()) line += " ~" + pointText(point->variableValue());
    if (point->minimum() != engine::Vec2(-FLT_MAX, -FLT_MAX) || point->maximum() != engine::Vec2(FLT_MAX, FLT_MAX)) {
      line += " [" + pointText(point->minimum()) + "," + pointText(point->maximum()) + "]";
    }
  } else if (const auto* count = dynamic_cast<const QKAttributeUInt*>(&attribute)) {
    line += std::to_string(count->value());
    line += limitsText(count->minimum(), count->maximum(), std::numeric_limits<std::uint32_t>::min(),
                       std::numeric_limits<std::uint32_t>::max());
  } else if (const auto* vector = dynamic_cast<const QKAttributeVector3D*>(&attribute)) {
    line += vectorText(vector->value());
    if (vector->variableValue() != engine::Vec3()) line += " ~" + vectorText(vector->variableValue());
    const engine::Vec3 fullMinimum(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    const engine::Vec3 fullMaximum(FLT_MAX, FLT_MAX, FLT_MAX);
    if (vector->minimum() != fullMinimum || vector->maximum() != fullMaximum) {
      line += " [" + vectorText(vector->minimum()) + "," + vectorText(vector->maximum()) + "]";
    }
  } else if (const auto* color = dynamic_cast<const QKAttributeColor*>(&attribute)) {
    line += colorText(color->value());
  } else if (const auto* text = dynamic_cast<const QKAttributeString*>(&attribute)) {
    line += "\"" + text->value() + "\"";
  } else if (const auto* rect = dynamic_cast<const QKAttributeRect*>(&attribute)) {
    line += rectText(rect->value());
  } else if (const auto* edge = dynamic_cast<const QKAttributeFrameEdgeState*>(&attribute)) {
    line += std::to_string(edge->intValue());
  } else if (const auto* image = dynamic_cast<const QKAttributeSprite*>(&attribute)) {
    line += image->sprite<QKModel>() ? "image" : "-";
  } else {
    line += attribute.targetModel() ? "refers" : "-";
  }
  if (attribute.connectionKind() == kConnectionOutput) line += attribute.multiConnection() ? " out many" : " out one";
  if (attribute.connectionKind() == kConnectionInput) line += " in";
  if (attribute.flags() != 0) line += " flag " + std::to_string(attribute.flags());
  return line;
}

inline Lines describeAll(const QKModel& model) {
  Lines lines;
  for (const QKBaseAttribute* attribute : model.attributes()) lines.push_back(describe(*attribute));
  return lines;
}

// The attributes whose value the attributes pass carries (references travel in the
// connections pass).
inline bool holdsPlainValue(const QKBaseAttribute& attribute) {
  return dynamic_cast<const QKAttributeBool*>(&attribute) || dynamic_cast<const QKAttributeFloat*>(&attribute) ||
         dynamic_cast<const QKAttributeInt*>(&attribute) || dynamic_cast<const QKAttributePoint*>(&attribute) ||
         dynamic_cast<const QKAttributeString*>(&attribute) || dynamic_cast<const QKAttributeRect*>(&attribute) ||
         dynamic_cast<const QKAttributeFrameEdgeState*>(&attribute) ||
         dynamic_cast<const QKAttributeUInt*>(&attribute) || dynamic_cast<const QKAttributeVector3D*>(&attribute) ||
         dynamic_cast<const QKAttributeColor*>(&attribute);
}

// A distinct value, set silently, for every plain-value attribute but "Name", each away from
// its default (an attribute's limits may pull it back toward, never onto, the default).
inline void giveEveryValueANewText(QKModel& model) {
  int serial = 1;
  for (QKBaseAttribute* attribute : model.attributes()) {
    ++serial;
    if (attribute->name() == "Name") continue;  // a port may be named after it: another test's matter
    const std::string n = std::to_string(serial);
    if (auto* flag = dynamic_cast<QKAttributeBool*>(attribute)) {
      setByText(*flag, flag->value() ? "0" : "1");
    } else if (dynamic_cast<QKAttributeFloat*>(attribute) || dynamic_cast<QKAttributeInt*>(attribute)) {
      setByText(*attribute, n + ".25");
    } else if (dynamic_cast<QKAttributePoint*>(attribute)) {
      setByText(*attribute, "{" + n + ",-" + n + ".5}");
    } else if (dynamic_cast<QKAttributeString*>(attribute)) {
      setByText(*attribute, "text " + n);
    } else if (dynamic_cast<QKAttributeRect*>(attribute)) {
      setByText(*attribute, "{{" + n + ",0.5},{" + n + ",2}}");
    } else if (dynamic_cast<QKAttributeFrameEdgeState*>(attribute)) {
      setByText(*attribute, std::to_string(serial % 3 == 0 ? 2 : 1));
    } else if (auto* count = dynamic_cast<QKAttributeUInt*>(attribute)) {
      count->setValue(static_cast<std::uint32_t>(serial) * 7u, true);
    } else if (auto* vector = dynamic_cast<QKAttributeVector3D*>(attribute)) {
      const auto x = static_cast<float>(serial);
      vector->setValue(engine::Vec3(x, -x - 0.5f, x + 0.25f), true);
    } else if (auto* color = dynamic_cast<QKAttributeColor*>(attribute)) {
      color->setValue(engine::Color4F(static_cast<float>(serial), 17.0f, 33.0f, 99.0f), true);
    }
  }
}

// Writes the model's attributes pass with a key dictionary of its keys and reads it, through
// bytes, into `reader` (a new model of the same class).
inline void readAttributesPass(const QKModel& written, QKModel& reader) {
  written.registerKeys();
  QKKeyNameMap keys;
  for (const std::string& name : keyNameSet()) keys.emplace(name, static_cast<int>(keys.size()));
  rebuildKeyDictionary(std::move(keys));
  msgpack::zone zone;
  QKPackedMap map(zone);
  written.packAttributes(map);
  PackWire wire;
  reader.unpackAttributes(wire.received(map));
}

// Gives every plain value of `model` a new text (each must differ from its line in
// `defaults`), carries the attributes pass into `loaded` (a new model of the same class) and
// expects every value and the id back.
inline void expectAttributesPassBringsEveryValueBack(QKModel& model, QKModel& loaded, const Lines& defaults) {
  giveEveryValueANewText(model);
  const Lines changed = describeAll(model);
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const QKBaseAttribute* attribute = model.attributeAt(static_cast<unsigned>(i));
    if (holdsPlainValue(*attribute) && attribute->name() != "Name") {
      EXPECT_NE(changed[i], defaults[i]) << "no new value for " << attribute->name();
    }
  }
  readAttributesPass(model, loaded);
  EXPECT_EQ(loaded.id(), model.id());
  EXPECT_EQ(describeAll(loaded), changed);
}

}  // namespace attributelines
