// Typed casts, kind tests and the typed queries of the models and the controller, over the
// project's own model classes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/QKModelCompound.h"
#include "model/QKModelEntity.h"
#include "models/QKBaseNode.h"
#include "models/QKModelAdNetwork.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelNodes.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelResources.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelScreens.h"
#include "models/QKModelShapes.h"
#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelEffectComponents.h"
#include "models/components/QKModelMovementComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelLights.h"
#include "support/TestModels.h"

namespace {

// --- kind tests -----------------------------------------------------------------------------

// A model of the first class and the classes whose ids its kind test accepts, in the words
// of the class descriptions; every other identity is refused.
struct QueryKindCase {
  // Used as the test's name, so it must be unique among the rows.
  const char* label;
  // A pointer to a function rather than a finished model, so that each model is made when its test
  // runs, after the fixture has been set up.
  std::shared_ptr<QKModel> (*make)();
  std::vector<std::uint32_t> accepted;
  std::vector<std::uint32_t> refused;
};

// Returns the base pointer type for every T. All instances thus have the same signature and fit
// the one field in the table.
template <class T>
std::shared_ptr<QKModel> make() {
  return T::create();
}

class KindTest : public DataLayerTest, public ::testing::WithParamInterface<QueryKindCase> {};

// The refused ids are a selection, picked where a mix-up is likely: the powerup button must not
// pass for a purchase button, though both are buttons. The id is printed on failure because the
// loop alone would not tell which one it was.
TEST_P(KindTest, AcceptsItsChainAndNothingElse) {
  std::shared_ptr<QKModel> model = GetParam().make();
  for (std::uint32_t id : GetParam().accepted) EXPECT_TRUE(model->isKindOf(id)) << id;
  for (std::uint32_t id : GetParam().refused) EXPECT_FALSE(model->isKindOf(id)) << id;
}

// Each accepted list runs from the class itself up to QKModel. When a class moves to another base,
// its row has to follow.
INSTANTIATE_TEST_SUITE_P(
    Models, KindTest,
    ::testing::Values(
        // Not the ids of its generated bases, which have none of their own.
        QueryKindCase{"PowerupButton",
                      &make<QKModelObjectButtonPowerup>,
                      {QKModelObjectButtonPowerup::staticTypeId(), QKModelObjectButton::staticTypeId(),
                       QKModelObjectImage::staticTypeId(), QKModelObject::staticTypeId(),
                       QKModelCompound::staticTypeId(), QKModel::staticTypeId()},
                      {QKModelObjectButtonPurchase::staticTypeId(), QKModelObjectAsset::staticTypeId(),
                       QKModelComponent::staticTypeId()}},
        // The one generated base of a component with an identity of its own.
        QueryKindCase{"ParticlesComponent",
                      &make<QKModelComponentParticles>,
                      {QKModelComponentParticles::staticTypeId(), QKBaseModelComponentParticles::staticTypeId(),
                       QKModelComponent::staticTypeId(), QKModel::staticTypeId()},
                      {QKModelCompound::staticTypeId(), QKModelEntity::staticTypeId()}},
        QueryKindCase{"Path",
                      &make<QKModelObjectPath>,
                      {QKModelObjectPath::staticTypeId(), QKModelObjectAsset::staticTypeId(),
                       QKModelObject::staticTypeId(), QKModelCompound::staticTypeId(), QKModel::staticTypeId()},
                      {QKModelObjectImage::staticTypeId()}},
        QueryKindCase{"Sun",
                      &make<QKModelLightSun>,
                      {QKModelLightSun::staticTypeId(), QKBaseModelEntityLight::staticTypeId(),
                       QKModelEntity::staticTypeId(), QKModel::staticTypeId()},
                      {QKModelEntityPointLight::staticTypeId(), QKModelCompound::staticTypeId()}},
        // A start screen is a screen by kind, though not by exact class.
        QueryKindCase{"StartScreen",
                      &make<QKModelScreenStart>,
                      {QKModelScreenStart::staticTypeId(), QKModelScreen::staticTypeId(),
                       QKModelCompound::staticTypeId(), QKModel::staticTypeId()},
                      {QKModelScreenScene::staticTypeId()}},
        QueryKindCase{
            "StartNode",
            &make<QKNodeUIStart>,
            {QKNodeUIStart::staticTypeId(), QKNodeUI::staticTypeId(), QKNode::staticTypeId(), QKModel::staticTypeId()},
            {QKNodeScene::staticTypeId(), QKModelNode::staticTypeId(), QKModelCompound::staticTypeId()}},
        QueryKindCase{"RandomNode",
                      &make<QKModelRandomNode>,
                      {QKModelRandomNode::staticTypeId(), QKModelNode::staticTypeId(), QKModelCompound::staticTypeId(),
                       QKModel::staticTypeId()},
                      {QKNode::staticTypeId()}},
        QueryKindCase{"InterfaceUnitActor",
                      &make<QKModelAssetUnitActorUi>,
                      {QKModelAssetUnitActorUi::staticTypeId(), QKModelAssetUnitActor::staticTypeId(),
                       QKModelAsset::staticTypeId(), QKModelCompound::staticTypeId(), QKModel::staticTypeId()},
                      {QKModelAssetActor::staticTypeId()}},
        QueryKindCase{"Circle",
                      &make<QKModelCircle>,
                      {QKModelCircle::staticTypeId(), QKModelPolygon::staticTypeId(), QKModel::staticTypeId()},
                      {QKModelCompound::staticTypeId()}},
        // Components are not compounds; level sections and general settings are plain models.
        QueryKindCase{
            "Health",
            &make<QKModelComponentHealth>,
            {QKModelComponentHealth::staticTypeId(), QKModelComponent::staticTypeId(), QKModel::staticTypeId()},
            {QKModelCompound::staticTypeId()}},
        QueryKindCase{"LevelSection",
                      &make<QKModelLevelSection>,
                      {QKModelLevelSection::staticTypeId(), QKModel::staticTypeId()},
                      {QKModelCompound::staticTypeId(), QKModelObject::staticTypeId()}},
        QueryKindCase{"GeneralSettings",
                      &make<QKModelGeneralSettings>,
                      {QKModelGeneralSettings::staticTypeId(), QKModel::staticTypeId()},
                      {QKModelCompound::staticTypeId()}}),
    [](const ::testing::TestParamInfo<QueryKindCase>& info) { return std::string(info.param.label); });

// --- casts ----------------------------------------------------------------------------------

using ModelCasts = DataLayerTest;

// An empty pointer goes in and comes out of both casts, so a lookup that may find nothing can be
// cast first and checked once.
TEST_F(ModelCasts, EmptyPointersStayEmpty) {
  EXPECT_EQ(modelCast<QKModelObjectButton>(nullptr), nullptr);
  EXPECT_EQ(modelCastExact<QKModelObjectButton>(nullptr), nullptr);
}

// The kind cast accepts the class and what derives from it, while the exact cast accepts the class
// alone. A purchase button is therefore a button for modelCast but not for modelCastExact.
TEST_F(ModelCasts, KindCastAcceptsDerivedClassesAndExactCastOnlyTheClass) {
  std::shared_ptr<QKModel> purchase = QKModelObjectButtonPurchase::create();
  std::shared_ptr<QKModelObjectButton> asButton = modelCast<QKModelObjectButton>(purchase);
  // The result must be the address that the compiler's own conversion up to the button gives, and
  // not merely some pointer that is set.
  EXPECT_EQ(asButton.get(),
            static_cast<QKModelObjectButton*>(static_cast<QKModelObjectButtonPurchase*>(purchase.get())));
  EXPECT_EQ(asButton.use_count(), purchase.use_count());  // shares ownership
  EXPECT_EQ(modelCastExact<QKModelObjectButton>(purchase), nullptr);
  EXPECT_NE(modelCastExact<QKModelObjectButtonPurchase>(purchase), nullptr);
  EXPECT_EQ(modelCast<QKModelAdNetwork>(purchase), nullptr);

  std::shared_ptr<QKModel> start = QKModelScreenStart::create();
  EXPECT_NE(modelCast<QKModelScreen>(start), nullptr);
  EXPECT_EQ(modelCastExact<QKModelScreen>(start), nullptr);
  // Wrapped as a plain QKModel pointer first, so the answer has to come from the object and not
  // from the type known at compile time.
  EXPECT_NE(modelCast<QKModelComponent>(std::shared_ptr<QKModel>(QKModelComponentParticles::create())), nullptr);
  EXPECT_NE(modelCast<QKModelPolygon>(std::shared_ptr<QKModel>(QKModelCircle::create())), nullptr);
}

// --- controller queries ---------------------------------------------------------------------

class ControllerQueries : public DataLayerTest {
 protected:
  // The default name is looked up in T only where a call leaves the name out. A class without
  // kDefaultName can still be used if a name is given.
  template <class T>
  std::shared_ptr<T> registered(const std::string& name = T::kDefaultName) {
    std::shared_ptr<T> model = T::create();
    model->setName(name);
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }
};

// Seven models are registered and five are buttons of some kind. The image is left out although
// buttons are images, because a kind query goes down to derived classes and never up to a base.
TEST_F(ControllerQueries, ExactListsLeaveDerivedClassesOutAndKindListsTakeThemIn) {
  auto button = registered<QKModelObjectButton>("Play");
  auto purchase = registered<QKModelObjectButtonPurchase>();
  auto powerup = registered<QKModelObjectButtonPowerup>();
  auto secondButton = registered<QKModelObjectButton>("Quit");
  auto lockButton = registered<QKModelObjectLockButton>();
  registered<QKModelObjectImage>();
  registered<QKModelSound>();

  EXPECT_EQ(raw(controller()->getModels<QKModelObjectButton>()),
            (std::vector<QKModel*>{button.get(), secondButton.get()}));
  std::vector<QKModel*> ofKind = raw(controller()->modelsOfKind<QKModelObjectButton>());
  EXPECT_EQ(ofKind.size(), 5u);
  // Checks membership only, as the order in which the different classes follow one another is not
  // something to rely on.
  for (QKModel* model :
       std::vector<QKModel*>{button.get(), secondButton.get(), purchase.get(), powerup.get(), lockButton.get()}) {
    EXPECT_NE(std::find(ofKind.begin(), ofKind.end(), model), ofKind.end()) << model->className();
  }
  // Each class's list comes whole, in registration order.
  auto first = std::find(ofKind.begin(), ofKind.end(), button.get());
  // Guards the next line, which reads the element after `first`.
  ASSERT_NE(first + 1, ofKind.end());
  // "Quit" comes directly after "Play", although a purchase and a powerup button were registered
  // between them. The list is put together class by class and is not sorted by time of
  // registration.
  EXPECT_EQ(*(first + 1), secondButton.get());
  EXPECT_TRUE(controller()->modelsOfKind<QKModelLevelSection>().empty());
}

// The purchase button was the only model of its class. Once it is gone, the query through the base
// class has to come back empty instead of returning something stale.
TEST_F(ControllerQueries, KindListsSkipClassesWhoseModelsWereAllRemoved) {
  auto purchase = registered<QKModelObjectButtonPurchase>();
  controller()->removeModel(purchase);
  EXPECT_TRUE(controller()->modelsOfKind<QKModelObjectButton>().empty());
}

TEST_F(ControllerQueries, GetModelByExactClassOrByKind) {
  auto section = registered<QKModelLevelSection>();
  auto circle = registered<QKModelCircle>();
  auto sound = registered<QKModelSound>();

  EXPECT_EQ(controller()->getModel<QKModelLevelSection>(section->id()), section);
  // The id exists but belongs to a sound. The typed lookup gives an empty pointer rather than a
  // sound under the wrong type.
  EXPECT_EQ(controller()->getModel<QKModelLevelSection>(sound->id()), nullptr);
  // 4242 stands for an id that no model here has.
  EXPECT_EQ(controller()->getModel<QKModelLevelSection>(4242), nullptr);
  // This model exists for a moment but was never added, so the controller does not know its id.
  EXPECT_EQ(controller()->getModel<QKModelLevelSection>(QKModelLevelSection::create()->id()), nullptr);

  EXPECT_EQ(controller()->getModelOfKind<QKModelPolygon>(circle->id()), circle);
  // The same id that the kind lookup has just found: a circle is a polygon by kind but not by
  // exact class.
  EXPECT_EQ(controller()->getModel<QKModelPolygon>(circle->id()), nullptr);
  EXPECT_EQ(controller()->getModelOfKind<QKModelSound>(sound->id()), sound);
  EXPECT_EQ(controller()->getModelOfKind<QKModelSound>(section->id()), nullptr);
  EXPECT_EQ(controller()->getModelOfKind<QKModelSound>(4242), nullptr);
}

TEST_F(ControllerQueries, FirstModelIsTheFirstRegisteredOfExactlyThatClass) {
  // A plain screen comes first to show that it does not count as a start screen.
  registered<QKModelScreen>();
  EXPECT_EQ(controller()->firstModel<QKModelScreenStart>(), nullptr);
  auto start = registered<QKModelScreenStart>();
  registered<QKModelScreenStart>("Second");
  EXPECT_EQ(controller()->firstModel<QKModelScreenStart>(), start);
  // After the removal the next one of the class moves up, so the answer is not fixed by the first
  // registration.
  controller()->removeModel(start);
  EXPECT_EQ(controller()->firstModel<QKModelScreenStart>()->name(), "Second");
}

// create() makes a model that only the caller holds, and createModel() also adds it to the
// controller. Code that later looks a model up by id needs the second form.
TEST_F(ControllerQueries, CreateModelRegistersAndCreateDoesNot) {
  auto unregistered = QKModelPolygon::create();
  EXPECT_EQ(controller()->getModel(unregistered->id()), nullptr);

  auto polygon = controller()->createModel<QKModelPolygon>();
  EXPECT_EQ(controller()->getModel(polygon->id()), polygon);
  EXPECT_EQ(polygon->name(), "");
  auto spawner = controller()->createModel<QKModelComponentSpawner>();
  EXPECT_EQ(spawner->name(), "Spawner");
  // The new model stands last in the list of its class, so back() finds the one just made.
  EXPECT_EQ(controller()->getModels<QKModelComponentSpawner>().back(), spawner);

  auto image = controller()->createModel<QKModelObjectImage>("Logo");
  EXPECT_EQ(image->name(), "Logo");
  EXPECT_EQ(controller()->getModel<QKModelObjectImage>(image->id()), image);
  EXPECT_EQ(QKModelAssetObstacle::create("Bat")->name(), "Bat");
  EXPECT_EQ(QKModelAssetObstacle::create()->name(), "Obstacle");
}

// --- child and parent queries ---------------------------------------------------------------

using ModelRelations = DataLayerTest;

// Images and components are added in turns, so each query has to skip children and still keep the
// others in order: from image, health, button, particles the image query yields image and button.
TEST_F(ModelRelations, ChildrenOfKindKeepChildOrder) {
  auto screen = QKModelScreen::create();
  auto image = QKModelObjectImage::create();
  auto health = QKModelComponentHealth::create();
  auto button = QKModelObjectButton::create();
  auto particles = QKModelComponentParticles::create();
  for (const std::shared_ptr<QKModel>& child :
       std::vector<std::shared_ptr<QKModel>>{image, health, button, particles}) {
    screen->addChild(child, true);
  }
  EXPECT_EQ(raw(screen->childrenOfKind<QKModelObjectImage>()), (std::vector<QKModel*>{image.get(), button.get()}));
  EXPECT_EQ(raw(collectChildrenOfKind<QKModelComponent>(*screen)),
            (std::vector<QKModel*>{health.get(), particles.get()}));
  // The exact form leaves the button out, though the query by kind above included it.
  EXPECT_EQ(raw(childrenCastExact<QKModelObjectImage>(*screen)), (std::vector<QKModel*>{image.get()}));
  EXPECT_TRUE(screen->childrenOfKind<QKModelAdNetwork>().empty());
}

// A model can have several parents at once, and they are searched in the order in which they took
// the child. The screen came first here but is passed over because its class is not the one asked
// for.
TEST_F(ModelRelations, FirstParentOfTypeTakesTheFirstLiveParentOfExactlyThatClass) {
  auto section = QKModelLevelSection::create();
  auto screen = QKModelScreenScene::create();
  auto firstScene = QKModelScene::create();
  auto secondScene = QKModelScene::create();
  screen->addChild(section, true);
  firstScene->addChild(section, true);
  secondScene->addChild(section, true);
  EXPECT_EQ(section->firstParentOfType<QKModelScene>(), firstScene);
  EXPECT_EQ(section->firstParentOfType<QKModelScreen>(), nullptr);  // a 2D world screen is not exactly a screen
  // This was the last owner of the scene, so the scene is destroyed here. A child must not keep
  // its parents alive, or the next query would still return this one.
  firstScene.reset();                                               // the link expires with the parent
  EXPECT_EQ(section->firstParentOfType<QKModelScene>(), secondScene);
  // Removing the child ends the link as well, although this scene is still alive.
  secondScene->removeChild(section, true);
  EXPECT_EQ(section->firstParentOfType<QKModelScene>(), nullptr);
}

// The networks are children of the general settings, which is where findAdNetwork is pointed in
// these tests.
class FindAdNetwork : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    // Fetched after the base class has set up its part. The second test expects no Android
    // network, so it depends on settings that hold none from the test before.
    settings = QKModelGeneralSettings::getInstance();
  }
  // Takes the id first and the platform second, while findAdNetwork takes the platform first. Both
  // are strings, so the compiler will not notice a swap.
  std::shared_ptr<QKModelAdNetwork> network(const std::string& id, const std::string& platform) {
    auto model = QKModelAdNetwork::create();
    // Both attributes must exist as string attributes under these exact names, because the result
    // of the cast is used at once.
    dynamic_cast<QKAttributeString*>(model->findAttribute("AdNetworkId"))->setValue(id, true);
    dynamic_cast<QKAttributeString*>(model->findAttribute("Platform"))->setValue(platform, true);
    settings->addChild(model, true);
    return model;
  }
  std::shared_ptr<QKModelGeneralSettings> settings;
};

TEST_F(FindAdNetwork, MatchesTheIdAndThePlatformExactly) {
  // A child that is not a network comes first, so the search has to step over it.
  settings->addChild(QKModelObjectImage::create(), true);
  auto iosAdMob = network("AdMob", "iOS");
  auto androidAdMob = network("AdMob", "Android");
  auto secondAndroidAdMob = network("AdMob", "Android");
  // Two children match both values, and the one added first wins.
  EXPECT_EQ(findAdNetwork(*settings, "Android", "AdMob"), androidAdMob);
  EXPECT_NE(findAdNetwork(*settings, "Android", "AdMob"), secondAndroidAdMob);
  EXPECT_EQ(findAdNetwork(*settings, "iOS", "AdMob"), iosAdMob);
}

// Both values are compared as whole strings: a beginning such as "Ad", another case as in "ios" or
// a trailing space is no match, and the result is an empty pointer.
TEST_F(FindAdNetwork, AnotherPlatformOrAPartialNameFindsNothing) {
  network("AdMob", "iOS");
  EXPECT_EQ(findAdNetwork(*settings, "Android", "AdMob"), nullptr);
  EXPECT_EQ(findAdNetwork(*settings, "iOS", "Ad"), nullptr);
  EXPECT_EQ(findAdNetwork(*settings, "ios", "AdMob"), nullptr);
  EXPECT_EQ(findAdNetwork(*settings, "iOS ", "AdMob"), nullptr);
  // The search accepts models other than the settings as its starting point, and one without
  // networks simply yields nothing.
  EXPECT_EQ(findAdNetwork(*QKModelObject::create(), "iOS", "AdMob"), nullptr);
}

}  // namespace
