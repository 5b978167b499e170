// The object kinds as the registry makes them: every attribute in its place with its class,
// default, limits and port, the same list on a copy, and every value back after a trip through
// the attributes pass.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/log/QKDebugLog.h"
#include "model/QKAttribute.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKPackedMap.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

std::string number(double value) {
  char text[64];
  formatString(text, sizeof text, "%g", value);
  return text;
}

template <class V>
std::string limitsText(V minimum, V maximum, V fullMinimum, V fullMaximum) {
  if (minimum == fullMinimum && maximum == fullMaximum) return "";
  return " [" + number(static_cast<double>(minimum)) + "," + number(static_cast<double>(maximum)) + "]";
}

std::string pointText(const engine::Vec2& point) { return "(" + number(point.x) + "," + number(point.y) + ")"; }

// One line per attribute: name, class, value, variable part and limits where they are not the
// class's plain ones, and the port.
std::string describe(const QKBaseAttribute& attribute) {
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
  } else if (const auto* text = dynamic_cast<const QKAttributeString*>(&attribute)) {
    line += "\"" + text->value() + "\"";
  } else if (const auto* image = dynamic_cast<const QKAttributeSprite*>(&attribute)) {
    line += image->sprite<QKModel>() ? "image" : "-";
  } else {
    line += attribute.targetModel() ? "refers" : "-";
  }
  if (attribute.connectionKind() == kConnectionOutput) line += attribute.multiConnection() ? " out many" : " out one";
  if (attribute.connectionKind() == kConnectionInput) line += " in";
  return line;
}

std::vector<std::string> describeAll(const QKModel& model) {
  std::vector<std::string> lines;
  for (const QKBaseAttribute* attribute : model.attributes()) lines.push_back(describe(*attribute));
  return lines;
}

using Lines = std::vector<std::string>;

Lines operator+(Lines head, const Lines& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

Lines objectLines(const std::string& name) {
  return {"Name QKAttributeString \"" + name + "\"",
          "Position QKAttributePoint (0,0)",
          "Rotation QKAttributeFloat 0",
          "Scale QKAttributePoint (1,1)",
          "Opacity QKAttributeFloat 1",
          "Z Depth QKAttributeInt 0",
          "Hidden QKAttributeBool false"};
}

Lines imageLines(const std::string& image, const std::string& imageSelected) {
  return {image + " QKAttributeSprite -", imageSelected + " QKAttributeSprite -", "Autohide QKAttributeFloat 0",
          "Stick To Edge QKAttributeBool true", "Additive Blending QKAttributeBool false"};
}

// From "Interval" to the port.
Lines buttonTail(const std::string& port) {
  return {"Interval QKAttributeFloat 0 [0,3.40282e+38]",
          "Hide For Interval QKAttributeBool false",
          "Back To QKAttributeStringList \"\"",
          "Back To World QKAttributeStringList \"\"",
          "Click Sound QKAttributeSound -",
          "Release Sound QKAttributeSound -",
          "Block Touch QKAttributeBool true",
          "Keyboard Key QKAttributeKey 0",
          "Touch Emulation QKAttributeFloat 0 [-1,1]",
          port + " QKAttribute - out one"};
}

Lines buttonLines(const std::string& name, const std::string& action = "") {
  return objectLines(name) + imageLines("Image", "Image Selected") +
         Lines{"Action QKAttributeStringList \"" + action + "\""} + buttonTail(name);
}

struct KindCase {
  const char* className;
  Lines attributes;
};

std::vector<KindCase> objectKinds() {
  const Lines asset{"Asset QKAttributeAsset -"};
  return {
      {"QKModelObject", objectLines("Untitled")},
      {"QKModelObjectManipulator",
       objectLines("") + Lines{"Sensitivity QKAttributeFloat 0", "Control Style QKAttributeStringList \"\""}},
      {"QKModelObjectAccelerometer",
       objectLines("") + Lines{"Sensitivity QKAttributeFloat 0", "Control Style QKAttributeStringList \"\"",
                               "Control Type QKAttributeStringList \"\"", "Active Axes QKAttributeStringList \"\""}},
      {"QKModelObjectAsset", objectLines("") + asset},
      {"QKModelObjectEntityProxy", objectLines("") + asset},
      {"QKModelObjectBackground",
       objectLines("Untitled") + Lines{"Image QKAttributeSprite -", "Speed QKAttributeFloat 0",
                                       "Tiling Offset QKAttributeFloat 0", "Fixed Rotation QKAttributeBool false"}},
      {"QKModelObjectImage",
       objectLines("Image") + Lines{"Image QKAttributeSprite -", "Autohide QKAttributeFloat 0",
                                    "Stick To Edge QKAttributeBool true", "Additive Blending QKAttributeBool false"}},
      {"QKModelObjectButton", buttonLines("Navigation Button")},
      {"QKModelObjectButtonControl", buttonLines("Control Button")},
      {"QKModelObjectButtonRevokeConsent", buttonLines("Revoke Consent Button")},
      {"QKModelObjectButtonSwitch", buttonLines("Switch Button", "kInputControllerActionButton")},
      {"QKModelObjectButtonUrl", buttonLines("URL Button") + Lines{"URL QKAttributeString \"\""}},
      {"QKModelObjectButtonFacebook", buttonLines("Facebook Button") + Lines{"Facebook URL QKAttributeString \"\"",
                                                                             "Facebook ID QKAttributeString \"\""}},
      {"QKModelObjectButtonSoundControl", objectLines("Audio Button") + imageLines("Sound is ON", "Sound is OFF") +
                                              Lines{"Action QKAttributeStringList \"\""} + buttonTail("Audio Button")},
      {"QKModelObjectButtonPowerup",
       objectLines("Action Button") + imageLines("Image", "Image Selected") +
           Lines{"Powerup Selection QKAttributeStringList \"\"", "Force Action on Press QKAttributeBool false",
                 "Layering QKAttributeStringList \"\"", "Visibility Threshold QKAttributeFloat 0"} +
           buttonTail("Action Button") +
           Lines{"Label Offset QKAttributePoint (0,0)", "Label Scale QKAttributeFloat 0.5",
                 "Label Vertical Spacing QKAttributeFloat 100", "Unlimited Use QKAttributeBool false",
                 "Max Refill QKAttributeFloat 3", "Refill Timeout QKAttributeFloat 0",
                 "Refill At Start QKAttributeBool false"}},
      {"QKModelObjectButtonPurchase",
       objectLines("Purchase Button") + imageLines("Image", "Image Selected") +
           Lines{"Powerup Selection QKAttributeStringList \"\"", "Type QKAttributeStringList \"\"",
                 "Visibility Threshold QKAttributeFloat 0"} +
           buttonTail("Purchase Button") +
           Lines{"Buy And Use QKAttributeBool false", "Quantity QKAttributeFloat 1",
                 "Purchase Complete QKAttributeSound -", "Purchase Method QKAttributeStringList \"\"",
                 "Price QKAttributeFloat 0", "One Time Purchase QKAttributeStringList \"\"",
                 "Store Identifier QKAttributeString \"\""}},
      {"QKModelObjectButtonCharacterUnlock",
       buttonLines("Single Unlock") +
           Lines{"Character QKAttributeStringList \"\"", "Show When Selected QKAttributeBool false"}},
      {"QKModelObjectCharacterSelector",
       objectLines("") + Lines{"Label Visibility QKAttributeBool true", "Label Vertical Spacing QKAttributeFloat 100",
                               "Label Name QKAttributeStringList \"\"", "Unlock Button QKAttributeAnimation -",
                               "Unlock Yes QKAttributeSound -", "Unlock No QKAttributeSound -",
                               "Unlock Suggestion QKAttributeAnimation -", "Spread QKAttributeFloat 100"}},
  };
}

class ObjectKind : public DataLayerTest, public ::testing::WithParamInterface<KindCase> {
 protected:
  static std::shared_ptr<QKModel> make(const std::string& className) {
    return controller()->registry().find(className)->second();
  }
};

TEST_P(ObjectKind, NewModelListsItsAttributesInOrderWithTheirDefaults) {
  std::shared_ptr<QKModel> model = make(GetParam().className);
  EXPECT_EQ(describeAll(*model), GetParam().attributes);
  for (const QKBaseAttribute* attribute : model->attributes()) {
    EXPECT_EQ(attribute->flags(), 0) << attribute->name();
    EXPECT_FALSE(attribute->overrideAllowed()) << attribute->name();
  }
}

TEST_P(ObjectKind, CopyListsTheSameAttributes) {
  std::shared_ptr<QKModel> model = make(GetParam().className);
  EXPECT_EQ(describeAll(*model->clone(false, false)), GetParam().attributes);
}

bool holdsPlainValue(const QKBaseAttribute& attribute) {
  return dynamic_cast<const QKAttributeBool*>(&attribute) || dynamic_cast<const QKAttributeFloat*>(&attribute) ||
         dynamic_cast<const QKAttributeInt*>(&attribute) || dynamic_cast<const QKAttributePoint*>(&attribute) ||
         dynamic_cast<const QKAttributeString*>(&attribute);
}

// A distinct text for every value attribute that differs from its default.
void giveEveryValueANewText(QKModel& model) {
  int serial = 1;
  for (QKBaseAttribute* attribute : model.attributes()) {
    ++serial;
    if (attribute->name() == "Name") continue;  // the button's port follows it: another test's matter
    if (auto* flag = dynamic_cast<QKAttributeBool*>(attribute)) {
      setByText(*flag, flag->value() ? "0" : "1");
    } else if (dynamic_cast<QKAttributeFloat*>(attribute) || dynamic_cast<QKAttributeInt*>(attribute)) {
      // Touch Emulation holds it to 1, still away from its default.
      setByText(*attribute, std::to_string(serial) + ".25");
    } else if (dynamic_cast<QKAttributePoint*>(attribute)) {
      setByText(*attribute, "{" + std::to_string(serial) + ",-" + std::to_string(serial) + ".5}");
    } else if (dynamic_cast<QKAttributeString*>(attribute)) {
      setByText(*attribute, "text " + std::to_string(serial));
    }
  }
}

TEST_P(ObjectKind, AttributesPassBringsEveryValueBack) {
  std::shared_ptr<QKModel> model = make(GetParam().className);
  giveEveryValueANewText(*model);
  Lines changed = describeAll(*model);
  for (std::size_t i = 0; i < changed.size(); ++i) {
    const QKBaseAttribute* attribute = model->attributeAt(static_cast<unsigned>(i));
    if (holdsPlainValue(*attribute) && attribute->name() != "Name") {
      EXPECT_NE(changed[i], GetParam().attributes[i]) << "no new value for " << attribute->name();
    }
  }

  model->registerKeys();
  useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  msgpack::zone zone;
  QKPackedMap written(zone);
  model->packAttributes(written);
  PackWire wire;
  std::shared_ptr<QKModel> loaded = make(GetParam().className);
  loaded->unpackAttributes(wire.received(written));
  EXPECT_EQ(loaded->id(), model->id());
  EXPECT_EQ(describeAll(*loaded), changed);
}

INSTANTIATE_TEST_SUITE_P(ObjectKinds, ObjectKind, ::testing::ValuesIn(objectKinds()),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                           return std::string(info.param.className);
                         });

}  // namespace
