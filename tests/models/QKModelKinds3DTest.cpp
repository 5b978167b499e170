// The component and entity kinds of 3D scenes as the registry makes them: a copy lists the same
// attributes with the same values, limits, ports, flags and override permissions as its source,
// and the attributes pass brings every value back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/QKAttributeSprite.h"
#include "models/QKModelSpriteContainers.h"
#include "support/AttributeLines.h"
#include "support/TestModels.h"

namespace {

using attributelines::describeAll;
using attributelines::expectAttributesPassBringsEveryValueBack;
using attributelines::giveEveryValueANewText;
using attributelines::Lines;

// Runs the same checks over a list of registry class names. Kind3D makes new models of a kind,
// gives their values new texts, and compares textual descriptions of the attributes between source
// and clone, or hands two models to the helper that checks the attributes pass. The expectations
// come from the models themselves, so a kind is covered by adding its name here, without a table.
// TextureOutOfAtlas separately assigns sprite containers to texture attributes and looks at the
// effect on the container.
const char* const kKinds3D[] = {
    "QKModelComponentAnimation3D",
    "QKModelComponentAnimation",
    "QKModelComponentShape",
    "QKModelComponentPhysics3D",
    "QKModelComponentPhysics3DMove",
    "QKModelComponentMove3D",
    "QKModelComponentDelay",
    "QKModelComponentRemove",
    "QKModelComponentConverter",
    "QKModelComponentTimer",
    "QKModelComponentAnimationCurve",
    "QKModelComponentMath",
    "QKModelComponentDistance",
    "QKModelComponentLevelPath",
    "QKModelComponentFollow",
    "QKModelComponentTrail",
    "QKModelComponentCollision",
    "QKModelComponentAttraction",
    "QKModelComponentLinker",
    "QKModelComponentLabel",
    "QKModelComponentSound",
    "QKModelComponentJoystick",
    "QKModelComponentTouch",
    "QKModelComponentKeyButton",
    "QKModelComponentKeyMove",
    "QKModelComponentUIButton",
    "QKModelComponentMouseButton",
    "QKModelComponentMouseMove",
    "QKModelComponentMouseScroll",
    "QKModelComponentParticles",
    "QKModelComponentBillboardIcon",
    "QKModelComponentGroup",
    "QKModelComponentPostEffects",
    "QKModelComponentSimpleEffects",
    "QKModelComponentGaussianBlurEffect",
    "QKModelCamera",
    "QKModelLightSun",
    "QKModelEntityPointLight",
    "QKModelEntitySpotLight",
    "QKModelLevelPath",
    "QKModelLevelBorder",
};

class Kind3D : public DataLayerTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Each call runs the registry's factory again, so the models a test makes this way are separate
  // instances.
  static std::shared_ptr<QKModel> make() { return controller()->registry().find(GetParam())->second(); }

  // Collects names in list order, so comparing two results checks both which attributes may be
  // overridden and their order.
  static std::vector<std::string> overridable(const QKModel& model) {
    std::vector<std::string> names;
    for (const QKBaseAttribute* attribute : model.attributes()) {
      if (attribute->overrideAllowed()) names.push_back(attribute->name());
    }
    return names;
  }
};

TEST_P(Kind3D, ACopyOfAChangedModelListsItsAttributesAsTheyStand) {
  std::shared_ptr<QKModel> model = make();
  // Changed before cloning, because a clone that merely rebuilt the kind's defaults would
  // otherwise look the same as its source.
  giveEveryValueANewText(*model);
  std::shared_ptr<QKModel> copy = model->clone(false, false);
  EXPECT_STREQ(copy->className(), GetParam());
  EXPECT_NE(copy->id(), model->id());
  EXPECT_EQ(describeAll(*copy), describeAll(*model));
  EXPECT_EQ(overridable(*copy), overridable(*model));
  // The attributes must point back to the copy. One that still named the source as its model could
  // match in every described detail and yet belong to the wrong object.
  for (const QKBaseAttribute* attribute : copy->attributes()) EXPECT_EQ(attribute->model(), copy.get());
}

TEST_P(Kind3D, AttributesPassBringsEveryValueBack) {
  // The parameter is a C string, so it is wrapped in std::string to compare text and not
  // addresses. The skip also leaves the test body at once.
  if (std::string(GetParam()) == "QKModelLevelBorder") GTEST_SKIP() << "reading converts older border values";
  std::shared_ptr<QKModel> model = make();
  std::shared_ptr<QKModel> loaded = make();
  // The third model stays untouched and supplies the description of the kind's initial state.
  expectAttributesPassBringsEveryValueBack(*model, *loaded, describeAll(*make()));
}

// Dropping 7 characters removes "QKModel", so "QKModelCamera" runs as "Camera". The listed names
// need that prefix; substr throws for a text shorter than 7.
INSTANTIATE_TEST_SUITE_P(Kinds3D, Kind3D, ::testing::ValuesIn(kKinds3D),
                         [](const auto& info) { return std::string(info.param).substr(7); });

// Every texture of these kinds keeps the sprite containers it refers to out of the atlases,
// now or later, in a new model and in a copy.
struct TextureCase {
  const char* className;
  const char* attributeName;
};

class TextureOutOfAtlas : public DataLayerTest, public ::testing::WithParamInterface<TextureCase> {};

TEST_P(TextureOutOfAtlas, TheReferredContainerIsExcludedFromTheAtlases) {
  std::shared_ptr<QKModel> model = controller()->registry().find(GetParam().className)->second();
  // Cloned before the test sets a texture, so the copy has to bring the exclusion rule with it and
  // cannot just hold a container that is already excluded.
  std::shared_ptr<QKModel> copy = model->clone(false, false);
  for (const std::shared_ptr<QKModel>& holder : {model, copy}) {
    // Made anew for each holder. A container shared by both would already be excluded by the
    // first, and the check on the copy would prove nothing.
    auto container = QKModelSpriteContainer::create();
    ASSERT_FALSE(container->excludedFromAtlas());
    attributeExactly<QKAttributeSprite>(*holder, GetParam().attributeName).setSprite(container, true);
    EXPECT_TRUE(container->excludedFromAtlas()) << (holder == model ? "new model" : "copy");
  }
}

// Test names come from the class alone, so a second texture attribute of a listed kind would need
// a different naming scheme.
INSTANTIATE_TEST_SUITE_P(Kinds3D, TextureOutOfAtlas,
                         ::testing::Values(TextureCase{"QKModelComponentAnimation3D", "Texture"},
                                           TextureCase{"QKModelComponentTrail", "Texture"},
                                           TextureCase{"QKModelComponentBillboardIcon", "Texture"},
                                           TextureCase{"QKModelLevelPath", "Texture"},
                                           TextureCase{"QKModelLevelBorder", "Texture"}),
                         [](const auto& info) { return std::string(info.param.className).substr(7); });

}  // namespace
