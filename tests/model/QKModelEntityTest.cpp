// 3D entity models: their attributes and defaults, the transform with its keyframe curves, the
// light's colour and intensity, and the entity asset's reference to its asset.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/QKModelEntity.h"
#include "model/QKPackedMap.h"
#include "models/QKModelAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLights.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

using engine::Color4F;
using engine::Vec3;

// Every test here starts with a fresh entity and a recorder attached after the entity is built.
// The event list therefore starts empty and holds only what the test's own calls cause, which lets
// tests compare it exactly.
class Entities : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    entity = makeModel<QKModelEntity>("Entity");
    entity->addConsumer(&events);
  }

  RecordingConsumer events;  // outlives the models it observes
  std::shared_ptr<QKModelEntity> entity;
};

TEST_F(Entities, ANewEntityHasItsEightAttributesWithTheirDefaults) {
  std::vector<std::string> names;
  for (QKBaseAttribute* a : entity->attributes()) {
    names.push_back(a->name());
    EXPECT_EQ(a->connectionKind(), kConnectionNone) << a->name();
    EXPECT_EQ(a->flags(), 0) << a->name();
  }
  // "Name" belongs to the model base and sits at index 0, so the entity's own eight take indexes 1
  // to 8 and a subclass's first attribute lands at 9. The light and entity asset tests below
  // depend on that.
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Position", "Rotation", "Scale", "Hidden", "Locked", "Duration",
                                             "Looped", "Global Z"}));
  EXPECT_EQ(entity->position(), Vec3(0, 0, 0));
  EXPECT_EQ(entity->rotation(), Vec3(0, 0, 0));
  EXPECT_EQ(entity->scale(), Vec3(1, 1, 1));
  EXPECT_EQ(entity->duration(), 100);
  EXPECT_EQ(entity->globalZ(), 0.0f);
  EXPECT_FALSE(entity->hasAnimations());
  // A bool attribute has a range as well. It must run from false to true, or one of the two values
  // would be out of reach.
  for (const char* flag : {"Hidden", "Locked", "Looped"}) {
    auto* a = &attributeExactly<QKAttributeBool>(*entity, flag);
    EXPECT_FALSE(a->value());
    EXPECT_FALSE(a->minimum());
    EXPECT_TRUE(a->maximum());
  }
  // The lower bounds are the limits of the number types, so they do not stop a negative duration
  // or scale. For floats the lowest value is -FLT_MAX, since FLT_MIN is the smallest positive
  // normal number.
  EXPECT_EQ(attributeExactly<QKAttributeInt>(*entity, "Duration").minimum(), INT_MIN);
  EXPECT_EQ(attributeExactly<QKAttributeFloat>(*entity, "Global Z").minimum(), -FLT_MAX);
  EXPECT_EQ(attributeExactly<QKAttributeVector3D>(*entity, "Scale").minimum(), Vec3(-FLT_MAX, -FLT_MAX, -FLT_MAX));
}

// One transform attribute with its accessors wrapped in functions, so a single test body can serve
// three sets of methods. The name is used for the attribute lookup, the expected event and the
// test's suffix, so it must match the attribute exactly and hold only characters gtest accepts.
struct TransformCase {
  const char* name;
  std::function<void(QKModelEntity&, Vec3)> set;
  std::function<void(QKModelEntity&, Vec3, float)> addKeyframe;
  std::function<Vec3(const QKModelEntity&)> value;
  std::function<Vec3(const QKModelEntity&, float)> offset;
};

class EntityTransform : public Entities, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(EntityTransform, SettersNotifyOnChangeAndKeyframesMakeCurvesOfAnimationZero) {
  const TransformCase& c = GetParam();
  c.set(*entity, Vec3(1, 2, 3));
  // Setting the value it already has must stay silent, which is why the list below holds one event
  // after two calls. The trailing 0 marks a value change, where attaching and detaching an
  // attribute give 4 and 5.
  c.set(*entity, Vec3(1, 2, 3));
  EXPECT_EQ(c.value(*entity), Vec3(1, 2, 3));
  EXPECT_EQ(events.events, (std::vector<std::string>{std::string("attributeChanged ") + c.name + " 0"}));

  c.addKeyframe(*entity, Vec3(2, 4, 6), 1.5f);
  // The keyframe adds one event to the one from the setter, even though it writes a point into
  // several curves.
  EXPECT_EQ(events.events.size(), 2u);
  auto* vector = &attributeExactly<QKAttributeVector3D>(*entity, c.name);
  for (QKAnimationCurve* curve : vector->animationCurves(0)) {
    // A missing curve would be dereferenced on the next line, so the test has to stop here and not
    // merely record a failure.
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->points().size(), 1u);
  }
  EXPECT_EQ(c.offset(*entity, 1.5f), Vec3(2, 4, 6));  // the value is not added
  EXPECT_TRUE(entity->hasAnimations());
  // A keyframe leaves the stored value alone. Were the two summed, the offset above would read (3,
  // 6, 9) and not (2, 4, 6).
  EXPECT_EQ(c.value(*entity), Vec3(1, 2, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Entities, EntityTransform,
    ::testing::Values(TransformCase{"Position", [](QKModelEntity& e, Vec3 v) { e.setPosition(v); },
                                    [](QKModelEntity& e, Vec3 v, float t) { e.addPositionKeyframe(v, t); },
                                    [](const QKModelEntity& e) { return e.position(); },
                                    [](const QKModelEntity& e, float t) { return e.positionCurveOffset(t); }},
                      TransformCase{"Rotation", [](QKModelEntity& e, Vec3 v) { e.setRotation(v); },
                                    [](QKModelEntity& e, Vec3 v, float t) { e.addRotationKeyframe(v, t); },
                                    [](const QKModelEntity& e) { return e.rotation(); },
                                    [](const QKModelEntity& e, float t) { return e.rotationCurveOffset(t); }},
                      TransformCase{"Scale", [](QKModelEntity& e, Vec3 v) { e.setScale(v); },
                                    [](QKModelEntity& e, Vec3 v, float t) { e.addScaleKeyframe(v, t); },
                                    [](const QKModelEntity& e) { return e.scale(); },
                                    [](const QKModelEntity& e, float t) { return e.scaleCurveOffset(t); }}),
    [](const ::testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

// Takes curves through a pack and back into an entity that never had a keyframe call, so
// hasAnimations() must notice curves that came from loading.
TEST_F(Entities, CurvesLoadedFromAPackCountAsAnimations) {
  auto source = makeModel<QKModelEntity>("Source");
  source->addPositionKeyframe(Vec3(0, 5, 0), 2.0f);
  // The set of key names outlives a single model, so it is emptied first to keep names from
  // earlier work out of this table.
  keyNameSet().clear();
  source->registerKeys();
  keyNameSet().insert({"state", "animation", "points", "preset"});
  // The names are copied into a vector before the set is cleared, so the clearing below does not
  // touch the list handed over here.
  useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  keyNameSet().clear();
  // The zone owns the memory behind the packed values. It is declared before the map so that it is
  // destroyed after it.
  msgpack::zone zone;
  QKPackedMap map(zone);
  source->packAttributes(map);
  PackWire wire;
  entity->unpackAttributes(wire.received(map));
  EXPECT_TRUE(entity->hasAnimations());
  EXPECT_EQ(entity->positionCurveOffset(2.0f), Vec3(0, 5, 0));
}

TEST_F(Entities, ANewLightIsWhiteWithIntensityOneOfAThousand) {
  auto light = makeModel<QKModelEntityPointLight>("Light");
  EXPECT_TRUE(light->isKindOf(QKBaseModelEntityLight::staticTypeId()));
  EXPECT_EQ(light->attributeIndex(light->findAttribute("Color")), 9);
  EXPECT_EQ(light->attributeIndex(light->findAttribute("Intensity")), 10);
  EXPECT_EQ(light->color(), Color4F(255, 255, 255, 255));
  EXPECT_EQ(light->intensity(), 1.0f);
  auto* intensity = &attributeExactly<QKAttributeFloat>(*light, "Intensity");
  EXPECT_EQ(intensity->minimum(), 0.0f);
  EXPECT_EQ(intensity->maximum(), 1000.0f);
  // The value is forced into the range from 0 to 1000, so 5000 is stored as 1000 and not refused.
  intensity->setValue(5000, true);
  EXPECT_EQ(light->intensity(), 1000.0f);
}

TEST_F(Entities, CopiesKeepTheirClassTransformAndColour) {
  auto light = makeModel<QKModelLightSun>("Sun");
  light->setPosition(Vec3(1, 2, 3));
  light->addScaleKeyframe(Vec3(2, 2, 2), 1.0f);
  attributeExactly<QKAttributeColor>(*light, "Color").setValue(Color4F(10, 20, 30, 40), true);
  // The exact cast gives an empty pointer for any other class, even a related light, so this also
  // proves that clone() made the same kind although it was called through a general interface.
  auto copy = modelCastExact<QKModelLightSun>(light->clone(false, false));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->position(), Vec3(1, 2, 3));
  EXPECT_EQ(copy->scaleCurveOffset(1.0f), Vec3(2, 2, 2));
  EXPECT_EQ(copy->color(), Color4F(10, 20, 30, 40));
  EXPECT_EQ(copy->intensity(), 1.0f);
  copy->setPosition(Vec3(9, 9, 9));  // the copy's accessors use the copy's own attributes
  EXPECT_EQ(light->position(), Vec3(1, 2, 3));
}

// --- entity asset --------------------------------------------------------------------------------

TEST_F(Entities, AnEntityAssetRefersToTheAssetItIsMadeWith) {
  auto asset = makeModel<QKModelAsset>("Hero");
  auto placed = makeModel<QKModelEntityAsset>("Placed");
  EXPECT_EQ(placed->asset(), nullptr);

  // Built with plain new to reach the constructor that takes an asset. The model cannot know its
  // shared owner from that, so setWeakSelf() has to follow at once, before anything asks it for a
  // shared pointer to itself.
  std::shared_ptr<QKModelEntityAsset> withAsset(new QKModelEntityAsset("With", asset));
  withAsset->setWeakSelf(withAsset);
  EXPECT_EQ(withAsset->asset(), asset);
  QKBaseAttribute* reference = withAsset->findAttribute("Asset");
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->typeId(), QKAttributeAsset::staticTypeId());
  EXPECT_EQ(withAsset->attributeIndex(reference), 9);  // after "Name" and the entity's eight
  // The link is known from both ends: the attribute points at the asset, and the asset lists the
  // attributes that refer to it.
  EXPECT_EQ(asset->referencingAttributes(), (std::vector<QKBaseAttribute*>{reference}));

  auto copy = modelCastExact<QKModelEntityAsset>(withAsset->clone(false, false));
  EXPECT_EQ(copy->asset(), asset);
  // The copy has an "Asset" attribute of its own, which must be listed too. One asset with two
  // entities therefore gives two entries.
  EXPECT_EQ(asset->referencingAttributes().size(), 2u);
}

TEST_F(Entities, TheRegistrysEntityAssetTakesItsAssetInTheConnectionsPass) {
  // The registry maps a class name to a function that makes the model, and the last pair of
  // parentheses calls it. No name and no asset are given, so both are empty until loading fills
  // them.
  auto made = modelCastExact<QKModelEntityAsset>(controller()->registry().at("QKModelEntityAsset")());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->name(), "");
  EXPECT_EQ(made->asset(), nullptr);

  useKeys({"id", "Asset", "value", "overridden"});
  auto asset = makeModel<QKModelAssetObstacle>("Rock");
  // The packed connection carries only the asset's id, so the asset has to be in the controller
  // before the connections are read or there would be nothing to find under that id.
  controller()->addModel(asset, QKModel::kAppend);
  msgpack::zone zone;
  QKPackedMap connection(zone);
  connection.addUInt("value", asset->id());
  QKPackedMap map(zone);
  map.addMap("Asset", connection);
  PackWire wire;
  made->unpackConnections(wire.received(map));
  EXPECT_EQ(made->asset(), asset);
}

}  // namespace
