// Clones of the project's model classes: deep or shallow, registered or not, the group (whose
// children come along like any compound's) and the general settings, which are never copied.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "models/QKModelGeneralSettings.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObject.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelLights.h"
#include "support/TestModels.h"

namespace {

// deep and registerClone are the arguments handed to clone; sourceRegistered decides whether the
// scene is added to the controller beforehand.
struct CloneCase {
  const char* label;
  bool deep;
  bool registerClone;
  bool sourceRegistered;
};

// A scene with a level section (which holds an object) and a sun.
class SceneClone : public DataLayerTest, public ::testing::WithParamInterface<CloneCase> {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();  // made after the controller's clear, so ids stay unique
    scene = QKModelScene::create();
    section = QKModelLevelSection::create();
    object = QKModelObject::create();
    sun = QKModelLightSun::create();
    // The tests find the children by position, so the order matters: the section is child 0 of the
    // scene and the sun is child 1.
    section->addChild(object, true);
    scene->addChild(section, true);
    scene->addChild(sun, true);
    if (GetParam().sourceRegistered) controller()->addModel(scene, QKModel::kAppend);
  }

  // The pointer is compared, not merely the presence of the id, so another model registered under
  // the same id would not count.
  bool isRegistered(const std::shared_ptr<QKModel>& model) { return controller()->getModel(model->id()) == model; }

  std::shared_ptr<QKModelScene> scene;
  std::shared_ptr<QKModelLevelSection> section;
  std::shared_ptr<QKModelObject> object;
  std::shared_ptr<QKModelLightSun> sun;
};

TEST_P(SceneClone, CopiesOrSharesTheChildrenAndRegistersOnlyWhenAskedAndTheSourceIs) {
  const CloneCase& test = GetParam();
  std::shared_ptr<QKModel> copy = scene->clone(test.deep, test.registerClone);
  ASSERT_NE(modelCastExact<QKModelScene>(copy), nullptr);
  EXPECT_NE(copy->id(), scene->id());
  // Both conditions are needed. With a source that is not registered, asking for registration has
  // no effect, which is the case "DeepAskedButSourceUnregistered".
  bool registers = test.registerClone && test.sourceRegistered;
  EXPECT_EQ(isRegistered(copy), registers);

  ASSERT_EQ(copy->children().size(), 2u);
  std::shared_ptr<QKModel> sectionCopy = copy->children()[0];
  std::shared_ptr<QKModel> sunCopy = copy->children()[1];
  // A shallow copy holds the very same children. The section therefore has two parents now, the
  // scene and its copy, and a change to it shows in both.
  if (!test.deep) {
    EXPECT_EQ(sectionCopy, section);
    EXPECT_EQ(sunCopy, sun);
    EXPECT_EQ(section->parents().size(), 2u);
    return;
  }
  ASSERT_NE(modelCastExact<QKModelLevelSection>(sectionCopy), nullptr);
  ASSERT_NE(modelCastExact<QKModelLightSun>(sunCopy), nullptr);
  EXPECT_NE(sectionCopy, section);
  EXPECT_NE(sunCopy, sun);
  EXPECT_EQ(sunCopy->name(), "Sun");
  ASSERT_EQ(sectionCopy->children().size(), 1u);
  std::shared_ptr<QKModel> objectCopy = sectionCopy->children()[0];
  EXPECT_NE(objectCopy, object);
  EXPECT_STREQ(objectCopy->className(), "QKModelObject");
  // A deep clone treats the descendants like the scene copy itself: they are registered together
  // with it or not at all, down to the object two levels below.
  for (const std::shared_ptr<QKModel>& descendant : {sectionCopy, sunCopy, objectCopy}) {
    EXPECT_EQ(isRegistered(descendant), registers) << descendant->className();
  }
  // The copied scene took a copied section, so the original section still has the scene as its one
  // parent.
  EXPECT_EQ(section->parents().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Models, SceneClone,
                         ::testing::Values(CloneCase{"ShallowUnregistered", false, false, false},
                                           CloneCase{"ShallowRegisteredSourceNotAsked", false, false, true},
                                           CloneCase{"ShallowRegistered", false, true, true},
                                           CloneCase{"DeepUnregistered", true, false, false},
                                           CloneCase{"DeepAskedButSourceUnregistered", true, true, false},
                                           CloneCase{"DeepRegistered", true, true, true}),
                         [](const ::testing::TestParamInfo<CloneCase>& info) { return std::string(info.param.label); });

using SpecialClones = DataLayerTest;

// A group is cloned like every compound: its children come along, cloned when deep.
TEST_F(SpecialClones, GroupCopiesItsChildrenLikeEveryCompound) {
  auto group = QKModelObjectGroup::create();
  auto member = QKModelObject::create();
  group->addChild(member, true);
  controller()->addModel(group, QKModel::kAppend);

  // The group is registered and registration is asked for, so the copy and its cloned member can
  // both be found by their ids.
  std::shared_ptr<QKModel> deepCopy = group->clone(true, true);
  ASSERT_NE(modelCastExact<QKModelObjectGroup>(deepCopy), nullptr);
  ASSERT_EQ(deepCopy->children().size(), 1u);
  EXPECT_NE(deepCopy->children()[0], member);
  EXPECT_EQ(deepCopy->name(), "My Group Layer");
  EXPECT_EQ(controller()->getModel(deepCopy->id()), deepCopy);
  EXPECT_EQ(controller()->getModel(deepCopy->children()[0]->id()), deepCopy->children()[0]);

  // The source is still registered, but this time registration is not asked for, so the copy stays
  // unknown to the controller. Being shallow, it shares the member, and the group keeps its own
  // child.
  std::shared_ptr<QKModel> unregisteredCopy = group->clone(false, false);
  ASSERT_EQ(unregisteredCopy->children().size(), 1u);
  EXPECT_EQ(unregisteredCopy->children()[0], member);
  EXPECT_EQ(controller()->getModel(unregisteredCopy->id()), nullptr);
  EXPECT_EQ(group->children().size(), 1u);
}

TEST_F(SpecialClones, GroupInsideACloneIsCopiedWithItsChildren) {
  // The group sits between two objects, so the clone has to pass through it. If a group handed
  // over its children uncloned, the innermost object would be the original member and the last
  // check would fail.
  auto object = QKModelObject::create();
  auto group = QKModelObjectGroup::create();
  auto member = QKModelObject::create();
  group->addChild(member, true);
  object->addChild(group, true);
  std::shared_ptr<QKModel> copy = object->clone(true, false);
  ASSERT_EQ(copy->children().size(), 1u);
  EXPECT_NE(copy->children()[0], group);
  ASSERT_EQ(copy->children()[0]->children().size(), 1u);
  EXPECT_NE(copy->children()[0]->children()[0], member);
}

TEST_F(SpecialClones, GeneralSettingsCloneIsTheInstanceItself) {
  std::shared_ptr<QKModelGeneralSettings> settings = QKModelGeneralSettings::getInstance();
  // Making a model draws a new runtime id, so a counter that has not moved shows that no temporary
  // copy was made and dropped along the way.
  std::uint32_t counter = controller()->runtimeIdCounter();
  for (bool deep : {false, true}) {
    // Both flags are ignored, so the four combinations give back the same instance. A caller that
    // clones the settings and then changes the result changes the project's settings.
    for (bool registerClone : {false, true}) EXPECT_EQ(settings->clone(deep, registerClone), settings);
  }
  EXPECT_EQ(controller()->runtimeIdCounter(), counter);  // nothing was made
  EXPECT_EQ(controller()->getModels<QKModelGeneralSettings>().size(), 1u);
}

}  // namespace
