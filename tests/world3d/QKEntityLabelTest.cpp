// The 3D label entity: built by the scene from its label model, it shows scores and the loading
// progress every frame and fades out once after its autohide time of being visible.
#include <gtest/gtest.h>

#include <string>

#include "app/settings/QKScoreStores.h"
#include "engine/2d/LabelBMFont.h"
#include "models/QKModelScene.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/entities/QKModelEntityLabel.h"
#include "screens/ScreensTestSupport.h"
#include "world3d/QKEntityLabelCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

using screenstest::set;

// Checks label entities end to end: a test adds label models to a scene model, opens that scene
// through the transition controller and reads the text, opacity and running actions of the labels
// built from them. The fixture's font and scene model are shared by every label a test makes.
// Attributes are set on the models before open(), since the entities are built during that call.
// Later changes are driven either by whole frames or by calling an entity's update with a chosen
// time step.
class EntityLabel : public screenstest::ScreensTest {
 protected:
  void SetUp() override {
    screenstest::ScreensTest::SetUp();
    installWorld3d();
    font = std::make_unique<screenstest::TestFont>();
    sceneModel = QKModelScene::create();
    set<QKAttributeString>(*sceneModel, "Name", "Labels");
    controller()->addModel(sceneModel, QKModel::kAppend);
  }
  void TearDown() override {
    // The base teardown runs while the font and the 3D services still exist; the font goes last
    // because label models refer to it by id.
    screenstest::ScreensTest::TearDown();
    QKScreen3DServices::install(nullptr);
    font.reset();
  }
  // A label entity of the scene whose label model shows `action`.
  std::shared_ptr<QKModelObjectLabel> labelEntity(const char* action) {
    auto entity = QKModelEntityLabel::create();
    auto label = QKModelObjectLabel::create();
    set<QKAttributeStringList>(*label, "Action", action);
    // The font is referenced by its model id written as text, so the font must be created before
    // any label.
    set<QKAttributeStringList>(*label, "Font", std::to_string(font->model()->id()));
    set<QKAttributeString>(*label, "Text", "AB");
    entity->addChild(label, true);
    sceneModel->addChild(entity, true);
    // Handing back the label model, not the entity, lets a test set further attributes on it
    // before opening the scene.
    return label;
  }
  // The label entities of the opened scene, in model order.
  std::vector<QKEntityLabelCc*> open() {
    // Navigation alone is not relied on to show the scene; two frames run before the current 3D
    // scene is read.
    transitions()->navigate(sceneModel);
    frames(2);
    std::vector<QKEntityLabelCc*> found;
    auto* scene = dynamic_cast<QKScreenScene3D*>(transitions()->currentScene3D());
    // Without a 3D scene the list is empty, so the size assertion in the calling test fails before
    // anything is indexed.
    if (scene == nullptr) return found;
    for (QKEntityCc* entity : scene->entities()) {
      if (auto* label = dynamic_cast<QKEntityLabelCc*>(entity)) found.push_back(label);
    }
    return found;
  }

  std::unique_ptr<screenstest::TestFont> font;
  std::shared_ptr<QKModelScene> sceneModel;
};

TEST_F(EntityLabel, ScoreLabelsShowTheRecordTheirSettingsName) {
  QKScoreRecord& desert = scoresForWorld("Desert");
  desert.distance.current = 12.6f;
  desert.coins.current = 7;
  scoresForWorld("Forest").points.current = 5;
  desert.points.current = 4;
  // The record under the empty name supplies the best value for kGlobal, while its current value
  // is a sum: 4 from Desert plus 5 from Forest gives 9.
  scoresForWorld("").points.best = 40;
  struct EntityLabelScoreCase {
    const char* world;
    const char* type;
    const char* amount;
    const char* shown;
  };
  const EntityLabelScoreCase cases[] = {
      {"Desert", "kScoreDistance", "kScoreCurrent", "13"},
      {"Desert", "kScoreCoins", "kScoreCurrent", "7"},
      {"kGlobal", "kScorePoints", "kScoreBest", "40"},
      {"kGlobal", "kScorePoints", "kScoreCurrent", "9"},  // the current values of every world summed
  };
  for (const EntityLabelScoreCase& c : cases) {
    std::shared_ptr<QKModelObjectLabel> label = labelEntity("kScoreVector");
    set<QKAttributeStringList>(*label, "World", c.world);
    set<QKAttributeStringList>(*label, "Score Type", c.type);
    set<QKAttributeStringList>(*label, "Amount", c.amount);
  }
  const std::vector<QKEntityLabelCc*> labels = open();
  // Entities and cases are matched by index, so equal counts are required before the loop.
  ASSERT_EQ(labels.size(), std::size(cases));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(cases[i].world + std::string(" ") + cases[i].type + " " + cases[i].amount);
    ASSERT_NE(labels[i]->label(), nullptr);
    EXPECT_EQ(labels[i]->label()->getString(), cases[i].shown);
  }
  // Followed every frame.
  desert.distance.current = 99.4f;
  frames(1);
  // Distances are rounded to the nearest whole number: 12.6 shows as 13 and 99.4 as 99.
  EXPECT_EQ(labels[0]->label()->getString(), "99");
}

TEST_F(EntityLabel, LoadingCounterShowsTheProgressAndOtherActionsKeepTheirText) {
  labelEntity("kLoadingCounter");
  labelEntity("kCustomVector");
  const std::vector<QKEntityLabelCc*> labels = open();
  ASSERT_EQ(labels.size(), 2u);
  ASSERT_NE(labels[0]->label(), nullptr);
  // The expected text is read from the controller at this moment, so the test depends on no
  // particular progress value.
  EXPECT_EQ(labels[0]->label()->getString(), std::to_string(controller()->loadingProgress()));
  EXPECT_EQ(labels[1]->label()->getString(), "AB");
}

TEST_F(EntityLabel, OpacityComesFromTheLabelModel) {
  set<QKAttributeFloat>(*labelEntity("kCustomVector"), "Opacity", 0.5f);
  const std::vector<QKEntityLabelCc*> labels = open();
  ASSERT_EQ(labels.size(), 1u);
  ASSERT_NE(labels[0]->label(), nullptr);
  // Half of the full 255 is 127.5, which is cut down to 127.
  EXPECT_EQ(labels[0]->label()->getOpacity(), 127);
}

TEST_F(EntityLabel, AutohideCountsOnlyVisibleTimeAndFadesOnce) {
  set<QKAttributeFloat>(*labelEntity("kCustomVector"), "Autohide", 3.0f);
  const std::vector<QKEntityLabelCc*> labels = open();
  ASSERT_EQ(labels.size(), 1u);
  QKEntityLabelCc* entity = labels[0];
  ASSERT_NE(entity->label(), nullptr);
  // Opening the scene has already run frames, so the clock may not be at zero; the later steps
  // subtract this amount.
  const float counted = entity->shownTime();
  // Hidden for 5 seconds: the clock stands still.
  entity->setVisible(false);
  // Five hidden seconds exceed the three-second limit, so counting them would have started the
  // fade.
  for (int i = 0; i < 5; ++i) entity->update(1.0f);
  EXPECT_FLOAT_EQ(entity->shownTime(), counted);
  EXPECT_FALSE(entity->faded());
  entity->setVisible(true);
  // Brings the visible total to 2.9 seconds, just short of the limit; the next 0.1 reaches it.
  entity->update(2.9f - counted);
  EXPECT_FALSE(entity->faded());
  EXPECT_EQ(entity->label()->getNumberOfRunningActions(), 0u);
  entity->update(0.1f);
  EXPECT_TRUE(entity->faded());
  EXPECT_EQ(entity->label()->getNumberOfRunningActions(), 1u);
  // The fade takes two seconds and is not started again.
  frames(60);
  EXPECT_GT(entity->label()->getOpacity(), 0);
  // With the previous 60 frames this makes 130, enough for the fade to finish, whereas after 60 it
  // was still under way.
  frames(70);
  EXPECT_EQ(entity->label()->getOpacity(), 0);
  entity->update(10.0f);
  // The finished fade has left the action list, so a count of zero after ten more visible seconds
  // shows that no second one began.
  EXPECT_EQ(entity->label()->getNumberOfRunningActions(), 0u);
}

}  // namespace
