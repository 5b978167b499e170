// The object kinds as the registry makes them: every attribute in its place with its class,
// default, limits and port, the same list on a copy, and every value back after a trip through
// the attributes pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/AttributeLines.h"
#include "support/TestModels.h"

namespace {

using attributelines::describeAll;
using attributelines::expectAttributesPassBringsEveryValueBack;
using attributelines::Lines;
using attributelines::operator+;

// The seven lines that every kind in the table shares; only the default name differs. A line gives
// the attribute's name, its class and its default, then limits, flag or port where there are any.
// The text must match what describeAll produces character for character.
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
  // Both sprite names are parameters because the sound control button calls them "Sound is ON" and
  // "Sound is OFF" where the other buttons have "Image" and "Image Selected".
  return {image + " QKAttributeSprite -", imageSelected + " QKAttributeSprite -", "Autohide QKAttributeFloat 0",
          "Stick To Edge QKAttributeBool true", "Additive Blending QKAttributeBool false"};
}

// From "Interval" to the port.
Lines buttonTail(const std::string& port) {
  // Square brackets hold the limits. The upper one here is the largest finite float, so in
  // practice only the lower limit of 0 restrains the interval. The port comes last and bears the
  // button's default name, which is why the callers pass that name in.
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

// The plain button layout: 7 object lines, 5 image lines, the action and 10 tail lines, 23 in all.
// A kind with extra attributes appends them, so the URL button has 24. Kinds with other lines in
// place of "Action" cannot use this and join the pieces themselves.
Lines buttonLines(const std::string& name, const std::string& action = "") {
  return objectLines(name) + imageLines("Image", "Image Selected") +
         Lines{"Action QKAttributeStringList \"" + action + "\""} + buttonTail(name);
}

// One row of the table. The class name serves both as the key for the registry lookup and as the
// name of the test case.
struct KindCase {
  const char* className;
  Lines attributes;
};

// The expected attributes of each kind, in order. Shared runs come from the helpers above, so a
// change to a common attribute is made once there, while a kind's own lines stand in its row. An
// attribute that is added, moved or given another default needs the same change here, or the tests
// for that kind fail.
std::vector<KindCase> objectKinds() {
  // Shared by the asset kinds and the entity proxy, which follow the common seven lines with this
  // one and so have eight attributes.
  const Lines asset{"Asset QKAttributeAsset -"};
  // Rows differ in more than their endings. The unit puts two lines ahead of "Name", and the image
  // and background spell out their sprite lines because they have no "Image Selected". The default
  // name also varies: some kinds start with an empty one, others with a name such as "Untitled" or
  // "Control Button".
  return {
      {"QKModelObject", objectLines("Untitled")},
      {"QKModelObjectManipulator",
       objectLines("") + Lines{"Sensitivity QKAttributeFloat 0", "Control Style QKAttributeStringList \"\""}},
      {"QKModelObjectAccelerometer",
       objectLines("") + Lines{"Sensitivity QKAttributeFloat 0", "Control Style QKAttributeStringList \"\"",
                               "Control Type QKAttributeStringList \"\"", "Active Axes QKAttributeStringList \"\""}},
      {"QKModelObjectAsset", objectLines("") + asset},
      {"QKModelObjectAssetCharacter", objectLines("") + asset},
      {"QKModelObjectAssetPowerup", objectLines("") + asset},
      // Its two type lists stand ahead of "Name".
      {"QKModelObjectAssetUnit",
       Lines{"Object Type QKAttributeStringList \"\"", "Movement Type QKAttributeStringList \"\""} + objectLines("") +
           asset +
           Lines{"Linear Velocity QKAttributePoint (0,0) flag 1", "Angular Velocity QKAttributeFloat 0 flag 1",
                 "Collision Type QKAttributeStringList \"\"", "Destroy Type QKAttributeStringList \"\""}},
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

// Runs each test below once for every row of the table, on top of the setup that the data layer
// fixture brings.
class ObjectKind : public DataLayerTest, public ::testing::WithParamInterface<KindCase> {
 protected:
  static std::shared_ptr<QKModel> make(const std::string& className) {
    // Looks the class up by name and calls its factory, so the tests get the model that the
    // registry would make, not one built directly. The result of the lookup is used at once, so
    // every class name in the table has to be registered.
    return controller()->registry().find(className)->second();
  }
};

TEST_P(ObjectKind, NewModelListsItsAttributesInOrderWithTheirDefaults) {
  std::shared_ptr<QKModel> model = make(GetParam().className);
  // Whole lists are compared, so a missing, extra or misplaced attribute fails just as a wrong
  // default does.
  EXPECT_EQ(describeAll(*model), GetParam().attributes);  // the variance flags among them
  for (const QKBaseAttribute* attribute : model->attributes()) {
    // Checked apart from the text because the expected lines say nothing about overrides. The
    // attribute's name is added to the message, since the loop would otherwise not tell which one
    // failed.
    EXPECT_FALSE(attribute->overrideAllowed()) << attribute->name();
  }
}

TEST_P(ObjectKind, CopyListsTheSameAttributes) {
  std::shared_ptr<QKModel> model = make(GetParam().className);
  // The copy is held against the table and not against its source, so an attribute that is lost or
  // reordered in cloning shows up even if the source were wrong in the same way.
  EXPECT_EQ(describeAll(*model->clone(false, false)), GetParam().attributes);
}

TEST_P(ObjectKind, AttributesPassBringsEveryValueBack) {
  std::shared_ptr<QKModel> model = make(GetParam().className);
  // A second, separate model of the same kind. It starts with the defaults, so any other value
  // found on it must have come through the pass.
  std::shared_ptr<QKModel> loaded = make(GetParam().className);
  expectAttributesPassBringsEveryValueBack(*model, *loaded, GetParam().attributes);
}

// Every row becomes a case of each of the three tests, so a new kind needs only a row in the
// table.
INSTANTIATE_TEST_SUITE_P(ObjectKinds, ObjectKind, ::testing::ValuesIn(objectKinds()),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                           // Names the case after its class instead of a running index, as in
                           // ObjectKinds/ObjectKind.CopyListsTheSameAttributes/QKModelObjectImage.
                           // GoogleTest wants these names unique and made of letters, digits and
                           // underscores, so a class may appear in the table only once.
                           return std::string(info.param.className);
                         });

}  // namespace
