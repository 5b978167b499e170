// The class registry over all its classes: every key makes a model of its own class with its
// default name, every class has its own type id, and the kind tests follow the class chains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/QKModelCompound.h"
#include "model/QKModelEntity.h"
#include "models/QKBaseNode.h"
#include "models/QKModelAdNetwork.h"
#include "models/QKModelAssets.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelLinker.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelNodes.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelObjectManipulators.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelParticleObjects.h"
#include "models/QKModelResources.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelScreens.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/QKModelWorldObjects.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelComponentEvent.h"
#include "models/components/QKModelComponentScript.h"
#include "models/components/QKModelComponentState.h"
#include "models/components/QKModelEffectComponents.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelFlowComponents.h"
#include "models/components/QKModelInputComponents.h"
#include "models/components/QKModelLogicComponents.h"
#include "models/components/QKModelMovementComponents.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/components/QKModelPointerComponents.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelEntityLabel.h"
#include "models/entities/QKModelEntityLinker.h"
#include "models/entities/QKModelLevelPaths.h"
#include "models/entities/QKModelLights.h"
#include "support/TestModels.h"

namespace {

// One class with an identity: its name, its static type id, the name a new model of it gets
// from the registry (null for the classes the registry does not know) and the nearest class
// above it that has an identity.
struct IdentityClass {
  // One string serves as the registry key, as the text className() returns and as the "Class Name"
  // entry of a pack; the tests below hold all three to it.
  const char* name;
  // A function and not its result, so the table consists of constants and is complete before any
  // code runs. The ids themselves are asked for inside the tests.
  std::uint32_t (*typeId)();
  // Null and empty text mean different things: "" is a registered class whose new models have an
  // empty name, null is a class that must not be in the registry.
  const char* newModelName;
  // Null for QKModel alone, which ends the walk in chainOf(). Any other value must be the name of
  // an entry in the table.
  const char* parent;
};

// The registered classes in the registry's order, then the classes with an identity that no
// pack names. The node kinds are named by their constructors.
const IdentityClass kClasses[] = {
    {"QKModelGeneralSettings", &QKModelGeneralSettings::staticTypeId, "", "QKModel"},
    {"QKModelSprite", &QKModelSprite::staticTypeId, "", "QKModel"},
    {"QKModelSound", &QKModelSound::staticTypeId, "", "QKModel"},
    {"QKModelFont", &QKModelFont::staticTypeId, "Default Font", "QKModel"},
    {"QKModelPolygon", &QKModelPolygon::staticTypeId, "", "QKModel"},
    {"QKModelCircle", &QKModelCircle::staticTypeId, "", "QKModelPolygon"},
    {"QKModelSpriteContainer", &QKModelSpriteContainer::staticTypeId, "", "QKModel"},
    {"QKModelAnimation", &QKModelAnimation::staticTypeId, "", "QKModel"},
    {"QKModelAtlas", &QKModelAtlas::staticTypeId, "", "QKModel"},
    {"QKModelAdNetwork", &QKModelAdNetwork::staticTypeId, "", "QKModel"},
    {"QKModelAsset", &QKModelAsset::staticTypeId, "", "QKModelCompound"},
    {"QKModelAssetCharacter", &QKModelAssetCharacter::staticTypeId, "", "QKModelAsset"},
    {"QKModelAssetObstacle", &QKModelAssetObstacle::staticTypeId, "Obstacle", "QKModelAsset"},
    {"QKModelAssetPowerup", &QKModelAssetPowerup::staticTypeId, "Powerup", "QKModelAsset"},
    {"QKModelLinker", &QKModelLinker::staticTypeId, "", "QKModel"},
    {"QKModelObject", &QKModelObject::staticTypeId, "Untitled", "QKModelCompound"},
    {"QKModelObjectAccelerometer", &QKModelObjectAccelerometer::staticTypeId, "", "QKModelObjectManipulator"},
    {"QKModelObjectAsset", &QKModelObjectAsset::staticTypeId, "", "QKModelObject"},
    {"QKModelObjectAssetCharacter", &QKModelObjectAssetCharacter::staticTypeId, "", "QKModelObjectAsset"},
    {"QKModelObjectAssetPowerup", &QKModelObjectAssetPowerup::staticTypeId, "", "QKModelObjectAsset"},
    {"QKModelObjectAssetUnit", &QKModelObjectAssetUnit::staticTypeId, "", "QKModelObjectAsset"},
    {"QKModelObjectEntityProxy", &QKModelObjectEntityProxy::staticTypeId, "", "QKModelObjectAsset"},
    {"QKModelObjectBackground", &QKModelObjectBackground::staticTypeId, "Untitled", "QKModelObject"},
    {"QKModelObjectButton", &QKModelObjectButton::staticTypeId, "Navigation Button", "QKModelObjectImage"},
    {"QKModelObjectButtonCharacterUnlock", &QKModelObjectButtonCharacterUnlock::staticTypeId, "Single Unlock",
     "QKModelObjectButton"},
    {"QKModelObjectButtonControl", &QKModelObjectButtonControl::staticTypeId, "Control Button", "QKModelObjectButton"},
    {"QKModelObjectButtonFacebook", &QKModelObjectButtonFacebook::staticTypeId, "Facebook Button",
     "QKModelObjectButtonUrl"},
    {"QKModelObjectButtonPowerup", &QKModelObjectButtonPowerup::staticTypeId, "Action Button", "QKModelObjectButton"},
    {"QKModelObjectButtonPurchase", &QKModelObjectButtonPurchase::staticTypeId, "Purchase Button",
     "QKModelObjectButton"},
    {"QKModelObjectButtonRevokeConsent", &QKModelObjectButtonRevokeConsent::staticTypeId, "Revoke Consent Button",
     "QKModelObjectButton"},
    {"QKModelObjectButtonSoundControl", &QKModelObjectButtonSoundControl::staticTypeId, "Audio Button",
     "QKModelObjectButton"},
    {"QKModelObjectButtonSwitch", &QKModelObjectButtonSwitch::staticTypeId, "Switch Button", "QKModelObjectButton"},
    {"QKModelObjectButtonUrl", &QKModelObjectButtonUrl::staticTypeId, "URL Button", "QKModelObjectButton"},
    {"QKModelObjectCharacterSelector", &QKModelObjectCharacterSelector::staticTypeId, "", "QKModelObject"},
    {"QKModelObjectEventObserver", &QKModelObjectEventObserver::staticTypeId, "Event Observer", "QKModelObject"},
    {"QKModelObjectFlag", &QKModelObjectFlag::staticTypeId, "Flag", "QKModelObjectAsset"},
    {"QKModelObjectGatekeeper", &QKModelObjectGatekeeper::staticTypeId, "Gatekeeper", "QKModelObjectAsset"},
    {"QKModelObjectGroup", &QKModelObjectGroup::staticTypeId, "My Group Layer", "QKModelObject"},
    {"QKModelObjectImage", &QKModelObjectImage::staticTypeId, "Image", "QKModelObject"},
    {"QKModelObjectInstance", &QKModelObjectInstance::staticTypeId, "", "QKModelObject"},
    {"QKModelObjectLight", &QKModelObjectLight::staticTypeId, "Light", "QKModelObjectAsset"},
    {"QKModelObjectLoadingBar", &QKModelObjectLoadingBar::staticTypeId, "Loading Bar", "QKModelObject"},
    {"QKModelObjectLockButton", &QKModelObjectLockButton::staticTypeId, "Lock Button", "QKModelObjectButton"},
    {"QKModelObjectLogic", &QKModelObjectLogic::staticTypeId, "Transform", "QKModelObjectAsset"},
    {"QKModelObjectManipulator", &QKModelObjectManipulator::staticTypeId, "", "QKModelObject"},
    {"QKModelObjectMirror", &QKModelObjectMirror::staticTypeId, "Mirror", "QKModelObjectAsset"},
    {"QKModelObjectParticles", &QKModelObjectParticles::staticTypeId, "Particle", "QKModelObjectAsset"},
    {"QKModelObjectParticlesEmitter", &QKModelObjectParticlesEmitter::staticTypeId, "", "QKModelObjectAsset"},
    {"QKModelObjectPath", &QKModelObjectPath::staticTypeId, "Path", "QKModelObjectAsset"},
    {"QKModelObjectScreenJump", &QKModelObjectScreenJump::staticTypeId, "Menu Jump", "QKModelObjectAsset"},
    {"QKModelObjectSwipeControl", &QKModelObjectSwipeControl::staticTypeId, "", "QKModelObject"},
    {"QKModelObjectTeleport", &QKModelObjectTeleport::staticTypeId, "Portal", "QKModelObjectAsset"},
    {"QKModelObjectTrail", &QKModelObjectTrail::staticTypeId, "Trail", "QKModelObjectAsset"},
    {"QKModelObjectUnlocker", &QKModelObjectUnlocker::staticTypeId, "Unlock", "QKModelObject"},
    {"QKModelObjectLabel", &QKModelObjectLabel::staticTypeId, "Untitled", "QKModelObject"},
    {"QKModelLevelSection", &QKModelLevelSection::staticTypeId, "", "QKModel"},
    {"QKModelScreen", &QKModelScreen::staticTypeId, "", "QKModelCompound"},
    {"QKModelScreenStart", &QKModelScreenStart::staticTypeId, "Start", "QKModelScreen"},
    {"QKModelScreenScene", &QKModelScreenScene::staticTypeId, "", "QKModelScreen"},
    {"QKNodeScene", &QKNodeScene::staticTypeId, "New World 1", "QKNode"},
    {"QKNodeUI", &QKNodeUI::staticTypeId, "New UI 1", "QKNode"},
    {"QKNodeUIStart", &QKNodeUIStart::staticTypeId, "New UI 1", "QKNodeUI"},
    {"QKModelComponentCharacterGameplaySettings", &QKModelComponentCharacterGameplaySettings::staticTypeId,
     "Character Gameplay Settings", "QKModelComponent"},
    {"QKModelComponentCharacterIcon", &QKModelComponentCharacterIcon::staticTypeId, "Character Icon",
     "QKModelComponent"},
    {"QKModelComponentDamage", &QKModelComponentDamage::staticTypeId, "Damage", "QKModelComponent"},
    {"QKModelComponentDeletionThreshold", &QKModelComponentDeletionThreshold::staticTypeId, "Object Deletion Threshold",
     "QKModelComponent"},
    {"QKModelComponentForcedMovement", &QKModelComponentForcedMovement::staticTypeId, "Forced Movement",
     "QKModelComponent"},
    {"QKModelComponentHealth", &QKModelComponentHealth::staticTypeId, "Health", "QKModelComponent"},
    {"QKModelComponentIsoJump", &QKModelComponentIsoJump::staticTypeId, "Ghost Jump", "QKModelComponent"},
    {"QKModelComponentMotor", &QKModelComponentMotor::staticTypeId, "Motor", "QKModelComponent"},
    {"QKModelComponentMove", &QKModelComponentMove::staticTypeId, "Advanced Move", "QKModelComponent"},
    {"QKModelComponentRotationMapper", &QKModelComponentRotationMapper::staticTypeId, "Rotation Mapper",
     "QKModelComponent"},
    {"QKModelComponentSlide", &QKModelComponentSlide::staticTypeId, "Slide", "QKModelComponent"},
    {"QKModelComponentSpawner", &QKModelComponentSpawner::staticTypeId, "Spawner", "QKModelComponent"},
    {"QKModelComponentWakeup", &QKModelComponentWakeup::staticTypeId, "Wake Up", "QKModelComponent"},
    {"QKModelComponentScore", &QKModelComponentScore::staticTypeId, "Score", "QKModelComponent"},
    {"QKModelComponentAnimation3D", &QKModelComponentAnimation3D::staticTypeId, "3D Model", "QKModelComponent"},
    {"QKModelComponentAnimation", &QKModelComponentAnimation::staticTypeId, "Animation", "QKModelComponent"},
    {"QKModelComponentPhysics3D", &QKModelComponentPhysics3D::staticTypeId, "Physics", "QKModelComponentShape"},
    {"QKModelComponentPhysics3DMove", &QKModelComponentPhysics3DMove::staticTypeId, "Move", "QKModelComponent"},
    {"QKModelComponentMove3D", &QKModelComponentMove3D::staticTypeId, "Move", "QKModelComponent"},
    {"QKModelAssetUnitActor", &QKModelAssetUnitActor::staticTypeId, "Unit", "QKModelAsset"},
    {"QKModelAssetUnitActorUi", &QKModelAssetUnitActorUi::staticTypeId, "", "QKModelAssetUnitActor"},
    {"QKModelAssetActor", &QKModelAssetActor::staticTypeId, "Actor", "QKModelAsset"},
    {"QKModelEntityAsset", &QKModelEntityAsset::staticTypeId, "", "QKModelEntity"},
    {"QKModelLightSun", &QKModelLightSun::staticTypeId, "Sun", "QKBaseModelEntityLight"},
    {"QKModelScene", &QKModelScene::staticTypeId, "", "QKModelCompound"},
    {"QKModelCamera", &QKModelCamera::staticTypeId, "", "QKModelEntity"},
    {"QKModelMesh", &QKModelMesh::staticTypeId, "", "QKModel"},
    {"QKModelComponentConverter", &QKModelComponentConverter::staticTypeId, "Converter", "QKModelComponent"},
    {"QKModelComponentJoystick", &QKModelComponentJoystick::staticTypeId, "Touch Move", "QKModelComponent"},
    {"QKModelComponentTimer", &QKModelComponentTimer::staticTypeId, "Timer", "QKModelComponent"},
    {"QKModelComponentAnimationCurve", &QKModelComponentAnimationCurve::staticTypeId, "Animation Curve",
     "QKModelComponent"},
    {"QKModelComponentMath", &QKModelComponentMath::staticTypeId, "Math", "QKModelComponent"},
    {"QKModelLevelBorder", &QKModelLevelBorder::staticTypeId, "", "QKModelEntity"},
    {"QKModelComponentLevelPath", &QKModelComponentLevelPath::staticTypeId, "Move Path", "QKModelComponent"},
    {"QKModelComponentDistance", &QKModelComponentDistance::staticTypeId, "Distance", "QKModelComponent"},
    {"QKModelComponentFollow", &QKModelComponentFollow::staticTypeId, "Follow", "QKModelComponent"},
    {"QKModelComponentTrail", &QKModelComponentTrail::staticTypeId, "Trail", "QKModelComponent"},
    {"QKModelComponentCollision", &QKModelComponentCollision::staticTypeId, "If Collide", "QKModelComponentShape"},
    {"QKModelComponentState", &QKModelComponentState::staticTypeId, "State", "QKModelComponent"},
    {"QKModelComponentDelay", &QKModelComponentDelay::staticTypeId, "Delay", "QKModelComponent"},
    {"QKModelComponentRemove", &QKModelComponentRemove::staticTypeId, "Remove", "QKModelComponent"},
    {"QKModelComponentAttraction", &QKModelComponentAttraction::staticTypeId, "Attraction", "QKModelComponent"},
    {"QKModelComponentTouch", &QKModelComponentTouch::staticTypeId, "Touch", "QKModelComponent"},
    {"QKModelComponentShape", &QKModelComponentShape::staticTypeId, "Shape", "QKModelComponent"},
    {"QKModelComponentLinker", &QKModelComponentLinker::staticTypeId, "Linker", "QKModelComponent"},
    {"QKModelComponentScript", &QKModelComponentScript::staticTypeId, "Script", "QKModelComponent"},
    {"QKModelComponentLabel", &QKModelComponentLabel::staticTypeId, "Label", "QKModelComponent"},
    {"QKModelComponentEvent", &QKModelComponentEvent::staticTypeId, "Event", "QKModelComponent"},
    {"QKModelComponentSound", &QKModelComponentSound::staticTypeId, "Sound", "QKModelComponent"},
    {"QKModelComponentKeyButton", &QKModelComponentKeyButton::staticTypeId, "Keyboard Button", "QKModelComponent"},
    {"QKModelComponentKeyMove", &QKModelComponentKeyMove::staticTypeId, "Keyboard Move", "QKModelComponent"},
    {"QKModelComponentParticles", &QKModelComponentParticles::staticTypeId, "Particles",
     "QKBaseModelComponentParticles"},
    {"QKModelComponentUIButton", &QKModelComponentUIButton::staticTypeId, "UI Button", "QKModelComponent"},
    {"QKModelEntityLabel", &QKModelEntityLabel::staticTypeId, "", "QKModelEntity"},
    {"QKModelComponentMouseButton", &QKModelComponentMouseButton::staticTypeId, "Mouse Button", "QKModelComponent"},
    {"QKModelComponentMouseMove", &QKModelComponentMouseMove::staticTypeId, "Mouse Move", "QKModelComponent"},
    {"QKModelComponentMouseScroll", &QKModelComponentMouseScroll::staticTypeId, "Mouse Scroll", "QKModelComponent"},
    {"QKModelEntityLinker", &QKModelEntityLinker::staticTypeId, "Linker", "QKModelEntity"},
    {"QKModelLevelPath", &QKModelLevelPath::staticTypeId, "", "QKModelEntity"},
    {"QKModelEntityPointLight", &QKModelEntityPointLight::staticTypeId, "Point Light", "QKBaseModelEntityLight"},
    {"QKModelEntitySpotLight", &QKModelEntitySpotLight::staticTypeId, "Spot Light", "QKBaseModelEntityLight"},
    {"QKModelRandomNode", &QKModelRandomNode::staticTypeId, "Random", "QKModelNode"},
    {"QKModelComponentBillboardIcon", &QKModelComponentBillboardIcon::staticTypeId, "Billboard Icon",
     "QKModelComponent"},
    {"QKModelComponentGroup", &QKModelComponentGroup::staticTypeId, "", "QKModelComponent"},
    {"QKModelComponentPostEffects", &QKModelComponentPostEffects::staticTypeId, "Post Effects", "QKModelComponent"},
    {"QKModelComponentSimpleEffects", &QKModelComponentSimpleEffects::staticTypeId, "Simple Effects",
     "QKModelComponent"},
    {"QKModelComponentGaussianBlurEffect", &QKModelComponentGaussianBlurEffect::staticTypeId, "Gaussian Blur",
     "QKModelComponent"},
    {"QKModel", &QKModel::staticTypeId, nullptr, nullptr},
    {"QKModelCompound", &QKModelCompound::staticTypeId, nullptr, "QKModel"},
    {"QKModelComponent", &QKModelComponent::staticTypeId, nullptr, "QKModel"},
    {"QKBaseModelComponentParticles", &QKBaseModelComponentParticles::staticTypeId, nullptr, "QKModelComponent"},
    {"QKModelEntity", &QKModelEntity::staticTypeId, nullptr, "QKModel"},
    {"QKBaseModelEntityLight", &QKBaseModelEntityLight::staticTypeId, nullptr, "QKModelEntity"},
    {"QKModelNode", &QKModelNode::staticTypeId, nullptr, "QKModelCompound"},
    {"QKNode", &QKNode::staticTypeId, nullptr, "QKModel"},
};

// Searches the table from the front and compares the text of the names, not their pointers.
const IdentityClass& classNamed(const std::string& name) {
  auto found = std::find_if(std::begin(kClasses), std::end(kClasses),
                            [&name](const IdentityClass& entry) { return entry.name == name; });
  // Throwing makes a misspelt parent in the table fail the test that meets it, where a quiet end
  // would give a chain that is too short and a wrong expectation.
  if (found == std::end(kClasses)) throw std::invalid_argument("no class " + name + " in the table");
  return *found;
}

// The class and every class above it with an identity, nearest first.
std::vector<std::string> chainOf(const std::string& name) {
  std::vector<std::string> chain;
  // Starts with the class itself and follows the parent names until the null of QKModel. For
  // QKModelObjectButtonFacebook this gives seven names: itself, QKModelObjectButtonUrl,
  // QKModelObjectButton, QKModelObjectImage, QKModelObject, QKModelCompound and QKModel. The
  // parents must not form a circle, or the loop would not end.
  for (const char* current = name.c_str(); current; current = classNamed(current).parent) chain.push_back(current);
  return chain;
}

// The entries the parameterised tests run over. They are copied in table order, and the table
// remains the one place to add a class.
std::vector<IdentityClass> registeredClasses() {
  std::vector<IdentityClass> registered;
  for (const IdentityClass& entry : kClasses) {
    // Tests the pointer and not the text, so classes with an empty default name are kept.
    if (entry.newModelName) registered.push_back(entry);
  }
  return registered;
}

// Looks the key up and calls the maker stored under it, so each call gives a new model, except for
// the general settings, whose maker hands out the one instance. An unknown name gives null, which
// the callers test with an assertion before using the model.
std::shared_ptr<QKModel> makeByName(const std::string& className) {
  const auto& registry = QKModelController::getInstance()->registry();
  auto found = registry.find(className);
  return found == registry.end() ? nullptr : found->second();
}

// Each test of this suite runs once per registered class on a fixture of its own, so models
// registered for one class cannot affect the next. With four tests and 129 classes that makes 516
// runs.
class RegisteredClass : public DataLayerTest, public ::testing::WithParamInterface<IdentityClass> {};

// Compares what the maker returns with the table entry. The class name and the type id are both
// asked of the made object, so a key wired to the maker of another class, even a parent or a child
// of the right one, is caught.
TEST_P(RegisteredClass, MakesAModelOfItsOwnClassWithItsDefaultName) {
  const IdentityClass& entry = GetParam();
  std::shared_ptr<QKModel> model = makeByName(entry.name);
  ASSERT_NE(model, nullptr);
  EXPECT_STREQ(model->className(), entry.name);
  EXPECT_EQ(model->typeId(), entry.typeId());
  // For the node classes the expected number 1, as in "New World 1", holds because no node is
  // registered when the model is made.
  EXPECT_EQ(model->name(), entry.newModelName);
  // Holds only if the maker put the model under shared ownership, which code that calls
  // sharedFromThis() on a model relies on.
  EXPECT_EQ(model->sharedFromThis(), model);
  // Only the general settings, the one instance, are registered on creation.
  bool generalSettings = entry.typeId() == QKModelGeneralSettings::staticTypeId();
  EXPECT_EQ(controller()->getModel(model->id()) != nullptr, generalSettings);
}

// Asks the model about every entry in the table, the unregistered base classes included, so a
// class that accepts too much fails just as one that accepts too little. A QKModelCircle must
// accept QKModelCircle, QKModelPolygon and QKModel and refuse the other 134 of the 137 entries.
TEST_P(RegisteredClass, KindTestAcceptsExactlyItsClassChain) {
  const IdentityClass& entry = GetParam();
  std::shared_ptr<QKModel> model = makeByName(entry.name);
  ASSERT_NE(model, nullptr);
  std::vector<std::string> chain = chainOf(entry.name);
  for (const IdentityClass& other : kClasses) {
    bool inChain = std::find(chain.begin(), chain.end(), other.name) != chain.end();
    // The name is added to the message because the loop makes many comparisons, and the values
    // alone would not tell which class went wrong.
    EXPECT_EQ(model->isKindOf(other.typeId()), inChain) << other.name;
  }
}

// Covers clone() for a model that is not in the controller. The copy has the class, type id and
// name of its source but an id of its own, since ids are the keys under which the controller finds
// models.
TEST_P(RegisteredClass, CloneKeepsTheClassTakesANewIdAndStaysUnregistered) {
  const IdentityClass& entry = GetParam();
  std::shared_ptr<QKModel> model = makeByName(entry.name);
  ASSERT_NE(model, nullptr);
  std::shared_ptr<QKModel> copy = model->clone(true, true);
  ASSERT_NE(copy, nullptr);
  // The general settings return themselves from clone(), so the checks below, above all the one
  // for a different id, do not apply to them.
  if (entry.typeId() == QKModelGeneralSettings::staticTypeId()) {
    EXPECT_EQ(copy, model);  // never copied
    return;
  }
  EXPECT_STREQ(copy->className(), entry.name);
  EXPECT_EQ(copy->typeId(), entry.typeId());
  EXPECT_NE(copy->id(), model->id());
  EXPECT_EQ(copy->name(), model->name());
  // The copy too must be under shared ownership and know its own pointer, not that of its source.
  EXPECT_EQ(copy->sharedFromThis(), copy);
  EXPECT_EQ(controller()->getModel(copy->id()), nullptr);  // its source is not registered either
}

// A round trip for one class: pack a renamed model, read the class name out of the pack, make a
// new model by that name and unpack into it. That is how a pack without any type but a text leads
// back to the right class, so the name written must be exactly a registry key.
TEST_P(RegisteredClass, AttributesPassNamesTheClassByItsKeyAndLoadsIntoANewModel) {
  const IdentityClass& entry = GetParam();
  std::shared_ptr<QKModel> model = makeByName(entry.name);
  ASSERT_NE(model, nullptr);
  // The names the model will write are collected first and then made the dictionary, and only
  // after that is anything packed. A name that is not in the dictionary at that point could not be
  // written by its key.
  model->registerKeys();
  useKeys(std::vector<std::string>(keyNameSet().begin(), keyNameSet().end()));
  // No class has this as its default name, so finding it after the load proves that it came from
  // the pack and not from the constructor.
  model->setName("Renamed");
  // An asset loads only with a number in its collision group; a new one has an empty text.
  if (auto* group = dynamic_cast<QKAttributeString*>(model->findAttribute("Collision Group"))) {
    group->setValue("0", true);
  }
  // Declared before the map, which is built on it, and alive until the end of the test because
  // unpack() still reads the packed objects.
  msgpack::zone zone;
  QKPackedMap map(zone);
  model->pack(map);
  std::string className;
  ASSERT_TRUE(map.getString("Class Name", className));
  EXPECT_EQ(className, entry.name);

  // Taken before the controller is cleared. The local pointer keeps the packed model alive, so
  // what goes is its registration and, for the general settings, the instance.
  std::uint32_t id = model->id();
  controller()->clear();  // the general settings must not meet their own id in the controller
  // Made from the name found in the pack and not from the table entry, so the text itself is put
  // to use as a key.
  std::shared_ptr<QKModel> loaded = makeByName(className);
  loaded->unpack(map);
  // The new model was made with an id of its own; unpack() must replace it with the stored one,
  // since references in other models are by id.
  EXPECT_EQ(loaded->id(), id);
  EXPECT_EQ(loaded->name(), "Renamed");
}

INSTANTIATE_TEST_SUITE_P(Registry, RegisteredClass, ::testing::ValuesIn(registeredClasses()),
                         [](const ::testing::TestParamInfo<IdentityClass>& info) {
                           // Puts the class name in the test name, so a failure names its class
                           // and one class can be picked with a filter. Google Test wants these
                           // names to be unique and made of letters, digits and underscores, which
                           // the class names are.
                           return std::string(info.param.name);
                         });

using ClassRegistry = DataLayerTest;

// The two checks work together. The size catches a registered class that the table does not list,
// and the count for each entry catches one that is listed but not registered, or a base class that
// is registered though it should not be.
TEST_F(ClassRegistry, HoldsExactlyTheRegisteredClasses) {
  const auto& registry = controller()->registry();
  // Must be raised together with the table when a class is registered. The table has 137 entries,
  // eight of them with a null name.
  EXPECT_EQ(registry.size(), 129u);
  for (const IdentityClass& entry : kClasses) {
    EXPECT_EQ(registry.count(entry.name), entry.newModelName ? 1u : 0u) << entry.name;
  }
}

// A class name from a pack has to match its key to the letter. The cases are a change to lower or
// upper case, a space after or before the name, and the empty text.
TEST_F(ClassRegistry, NamesAreExactNotFoldedOrTrimmed) {
  const auto& registry = controller()->registry();
  for (const char* name : {"qkmodelsprite", "QKModelSprite ", " QKModelSprite", "QKMODELSPRITE", ""}) {
    // The quotes in the message make the names with spaces and the empty one readable.
    EXPECT_EQ(registry.count(name), 0u) << '"' << name << '"';
  }
}

// Kind tests compare nothing but type ids, so two classes sharing one would be taken for each
// other. The unregistered base classes are included, as they are asked for in kind tests too.
TEST_F(ClassRegistry, EveryClassHasADistinctTypeIdThatStaysTheSame) {
  std::map<std::uint32_t, std::string> owners;
  for (const IdentityClass& entry : kClasses) {
    // Calls the function twice: the id must not be handed out anew on each call.
    EXPECT_EQ(entry.typeId(), entry.typeId()) << entry.name;
    // When the id is already there, emplace() inserts nothing and returns the entry that holds it,
    // so the message can name both classes.
    auto [where, fresh] = owners.emplace(entry.typeId(), entry.name);
    EXPECT_TRUE(fresh) << entry.name << " shares its type id with " << where->second;
  }
}

// The registry must not make a second settings model beside the instance. Asked again it gives the
// same one, and after a release it makes a new one with a new id.
TEST_F(ClassRegistry, GeneralSettingsComeAsTheOneInstanceMadeWhenThereIsNone) {
  std::shared_ptr<QKModel> first = makeByName("QKModelGeneralSettings");
  EXPECT_EQ(first, QKModelGeneralSettings::getInstance());
  EXPECT_EQ(makeByName("QKModelGeneralSettings"), first);
  // Asking three times has left one registration, not three.
  EXPECT_EQ(controller()->getModels<QKModelGeneralSettings>().size(), 1u);

  QKModelGeneralSettings::releaseInstance();
  // Releasing also takes the instance out of the controller. The test still holds it through
  // first, so its id can be read here.
  EXPECT_EQ(controller()->getModel(first->id()), nullptr);
  std::shared_ptr<QKModel> second = makeByName("QKModelGeneralSettings");
  // As first is still alive, the new instance cannot have been placed at its address, and
  // different pointers do mean different objects.
  EXPECT_NE(second, first);
  EXPECT_NE(second->id(), first->id());
  // The new instance registers itself when it is made, without a call to addModel().
  EXPECT_EQ(controller()->getModel(second->id()), second);
}

TEST_F(ClassRegistry, ClearReleasesTheGeneralSettings) {
  // Held across the clear for the same reason: the old object keeps its address, so the comparison
  // with the new instance is sound.
  std::shared_ptr<QKModelGeneralSettings> before = QKModelGeneralSettings::getInstance();
  controller()->clear();
  EXPECT_NE(QKModelGeneralSettings::getInstance(), before);
}

// A new node without a name takes the first number that no registered node of exactly its
// class bears; the start node counts among the interface nodes by its constructor, but its
// own models are not in the interface nodes' list.
TEST_F(ClassRegistry, NodesWithoutANameTakeTheFirstFreeNumber) {
  // The numbers depend on what the controller holds at the moment a node is made, so the order of
  // the steps in this test matters.
  controller()->addModel(makeByName("QKNodeScene"), QKModel::kAppend);  // "New World 1"
  // Gets "New World 2" when made, as 1 is taken, and is renamed before it is registered. That
  // leaves a gap: 1 and 3 are in use.
  auto third = QKNodeScene::create();
  third->setName("New World 3");
  controller()->addModel(third, QKModel::kAppend);
  // The gap is filled before the count goes on. This node is never registered and is gone after
  // the line, so 2 is still free for the next one.
  EXPECT_EQ(QKNodeScene::create()->name(), "New World 2");
  controller()->addModel(QKNodeScene::create(), QKModel::kAppend);  // takes 2
  // Now 1, 2 and 3 are all borne by registered nodes.
  EXPECT_EQ(QKNodeScene::create()->name(), "New World 4");

  controller()->addModel(QKNodeUIStart::create(), QKModel::kAppend);  // "New UI 1", filed as a start node
  // The registered start node already bears this name, but it is not of exactly the class QKNodeUI
  // and so does not count; the same name can occur in both classes.
  EXPECT_EQ(QKNodeUI::create()->name(), "New UI 1");
  controller()->addModel(QKNodeUI::create(), QKModel::kAppend);
  // A QKNodeUI named "New UI 1" is registered by now, so the start node gets the next number.
  EXPECT_EQ(QKNodeUIStart::create()->name(), "New UI 2");
  // A name given to the constructor is taken as it is, without a number.
  EXPECT_EQ(std::make_shared<QKNodeUI>("Title")->name(), "Title");
}

}  // namespace
