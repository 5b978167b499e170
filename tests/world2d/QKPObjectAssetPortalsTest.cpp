// Portals, gatekeepers and particle effects: which objects a portal takes, the one transfer per
// entry, exit-only and single-use portals, the gatekeeper's count of touches, and the emitters of
// a particles object under its game field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/director/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/TextureCache.h"
#include "model/QKAttributeGradient.h"
#include "model/QKAttributeSprite.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelParticleObjects.h"
#include "models/QKModelWorldObjects.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPAssetFactory.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

// The defaults describe a pair that works together: the same group, not exit-only, and a radius of
// 600 that covers the 400 points between portals at x = 100 and x = 500. Both ends are used up by
// default: the portal goes after one transfer and the entering character is deleted.
struct PortalOptions {
  float group = 1.0f;
  bool exitOnly = false;
  bool singleUse = true;
  bool deleteInput = true;
  float radius = 600.0f;
};

// A running world whose start section holds the character at (100, 40) and the portals added
// before run().
class Portals : public world2dtest::World2dRunTest {
 protected:
  // Options are copied into the model's attributes here, so a caller may change and reuse its
  // struct for the next portal. The model goes into the start section, which is why this must
  // happen before run(); the returned model is the key for portalOf().
  std::shared_ptr<QKModelObjectTeleport> addPortal(Vec2 position, const PortalOptions& options) {
    std::shared_ptr<QKModelObjectTeleport> model = QKModelObjectTeleport::create();
    model->setPosition(position);
    set<QKAttributeFloat>(*model, "Group ID", options.group);
    set<QKAttributeBool>(*model, "Exit Only", options.exitOnly);
    set<QKAttributeBool>(*model, "Single Use", options.singleUse);
    set<QKAttributeBool>(*model, "Delete Input Object", options.deleteInput);
    set<QKAttributeFloat>(*model, "Search Radius", options.radius);
    start_->addChild(model, true);
    return model;
  }
  // Finds the live portal by its tag, which carries the id of its model. Null means that no such
  // portal is a child of the camera any more, which is how the tests see that a used portal has
  // gone.
  static QKPObjectAssetTeleport* portalOf(QKPScreenScene* field, const std::shared_ptr<QKModelObjectTeleport>& model) {
    for (engine::Node* child : field->camera()->getChildren()) {
      auto* portal = dynamic_cast<QKPObjectAssetTeleport*>(child);
      if (portal != nullptr && portal->getTag() == static_cast<int>(model->id())) return portal;
    }
    return nullptr;
  }
  // The x of every character in the world that is not removed.
  static std::vector<float> characterXs(QKPScreenScene* field) {
    // Values come in the order of the camera's children. A character in the removed state can
    // still be a child, so the state is checked as well as the type.
    std::vector<float> xs;
    for (engine::Node* child : field->camera()->getChildren()) {
      auto* character = dynamic_cast<QKPObjectAssetCharacter*>(child);
      if (character != nullptr && character->state() != QKPObject::kStateRemoved)
        xs.push_back(character->getPositionX());
    }
    return xs;
  }
};

// With single use and input deletion off, both the original and the copy stay, so two characters
// are right and a third would mean a repeated transfer. Twenty frames give the portal many updates
// with the character still inside; hasSent() staying true marks the entry as served.
TEST_F(Portals, APortalSendsOneCopyPerEntryWhileTheCharacterStaysInside) {
  PortalOptions keep;
  keep.singleUse = false;
  keep.deleteInput = false;
  std::shared_ptr<QKModelObjectTeleport> entry = addPortal(Vec2(100, 40), keep);
  std::shared_ptr<QKModelObjectTeleport> exit = addPortal(Vec2(500, 40), keep);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  frames(20);
  const std::vector<float> xs = characterXs(field);
  ASSERT_EQ(xs.size(), 2u);
  EXPECT_NEAR(xs[0], 100.0f, 20.0f);
  EXPECT_NEAR(xs[1], 500.0f, 20.0f);
  QKPObjectAssetTeleport* sender = portalOf(field, entry);
  ASSERT_NE(sender, nullptr);
  EXPECT_EQ(sender->state(), QKPObject::kStateActive);
  EXPECT_TRUE(sender->hasSent());
  // The receiving portal does not send the copy back.
  ASSERT_NE(portalOf(field, exit), nullptr);
  // The copy arrives inside this portal's area, so the portal is switched off on receipt.
  // Otherwise the copy would count as a new entry here.
  EXPECT_FALSE(portalOf(field, exit)->isActive());
}

// Both portals keep the default options. One character remains, near x = 500, so it is the copy;
// the original was deleted on sending. The input controller must then count the copy as the living
// character.
TEST_F(Portals, ASingleUsePortalGoesAfterOneTransferAndTheEnteringCharacterWithIt) {
  std::shared_ptr<QKModelObjectTeleport> entry = addPortal(Vec2(100, 40), PortalOptions());
  addPortal(Vec2(500, 40), PortalOptions());
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  frames(5);
  const std::vector<float> xs = characterXs(field);
  ASSERT_EQ(xs.size(), 1u);
  EXPECT_NEAR(xs[0], 500.0f, 20.0f);
  EXPECT_EQ(portalOf(field, entry), nullptr);
  EXPECT_TRUE(field->inputController()->hasLivingCharacter());
}

TEST_F(Portals, AnExitOnlyPortalNeverTakesTheCharacterButReceivesCopies) {
  PortalOptions exitOnly;
  exitOnly.exitOnly = true;
  // Group 2: the character stands in an exit-only portal; the other portal lies in range.
  PortalOptions second = exitOnly;
  second.group = 2.0f;
  addPortal(Vec2(100, 40), second);
  // The first portal of group 2 already holds its own values, so switching this flag affects just
  // the next call.
  second.exitOnly = false;
  addPortal(Vec2(800, 40), second);
  // Group 1: a plain portal takes it to an exit-only one.
  addPortal(Vec2(100, 40), PortalOptions());
  // The struct exitOnly still has group 1, because second was a separate copy before its group was
  // changed. The character therefore has to end near 500, the only exit of group 1, and not near
  // 800.
  std::shared_ptr<QKModelObjectTeleport> receiver = addPortal(Vec2(500, 40), exitOnly);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  frames(5);
  const std::vector<float> xs = characterXs(field);
  ASSERT_EQ(xs.size(), 1u);
  EXPECT_NEAR(xs[0], 500.0f, 20.0f);
  ASSERT_NE(portalOf(field, receiver), nullptr);
  EXPECT_FALSE(portalOf(field, receiver)->isActive());
}

// The portals stand 400 apart with a radius of 100, so the first attempt finds no target. Nothing
// may be consumed then, although both portals are single-use and delete their input: the character
// stays in the world and the entry stays open.
TEST_F(Portals, WithoutAPortalInRangeThePortalKeepsTheCharacterAndTriesAgain) {
  PortalOptions near;
  near.radius = 100.0f;
  std::shared_ptr<QKModelObjectTeleport> entry = addPortal(Vec2(100, 40), near);
  std::shared_ptr<QKModelObjectTeleport> far = addPortal(Vec2(500, 40), near);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  frames(5);
  ASSERT_EQ(characterXs(field).size(), 1u);
  QKPObjectAssetTeleport* sender = portalOf(field, entry);
  ASSERT_NE(sender, nullptr);
  // An entering object together with hasSent() false is the waiting state. The portal retries from
  // it in its updates, without needing a new contact.
  EXPECT_NE(sender->enteringObject(), nullptr);
  EXPECT_FALSE(sender->hasSent());
  // The other portal comes in range: the next update sends the character.
  portalOf(field, far)->setPosition(Vec2(180, 40));
  // The distance is now 180 - 100 = 80, inside the radius of 100. The single character found
  // afterwards is the copy at the new place, the original having been deleted.
  frames(2);
  const std::vector<float> xs = characterXs(field);
  ASSERT_EQ(xs.size(), 1u);
  EXPECT_NEAR(xs[0], 180.0f, 20.0f);
}

// Contacts are passed in by hand, without bodies or a physics step, so each condition for entering
// is tested apart from the collision code.
TEST_F(Portals, OnlyALivingCharacterThatIsNotASpawnedCopyEntersAnActivePortal) {
  struct PortalEntryCase {
    const char* what;
    int extraKind;
    int characterState;
    bool exitOnly;
    bool portalActive;
    bool enters;
  };
  // Every row after the first differs from it in the one condition that blocks the entry, so a
  // failing row points at that condition.
  const PortalEntryCase cases[] = {
      {"a living character", 0, QKPObject::kStateIdle, false, true, true},
      {"a spawned copy", QKPObject::kKindSpawned, QKPObject::kStateIdle, false, true, false},
      {"a dead character", 0, QKPObject::kStateDestroyed, false, true, false},
      {"a removed character", 0, QKPObject::kStateRemoved, false, true, false},
      {"an exit-only portal", 0, QKPObject::kStateIdle, true, true, false},
      {"an inactive portal", 0, QKPObject::kStateIdle, false, false, false},
  };
  std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
  placed->setAsset(character_);
  for (const PortalEntryCase& row : cases) {
    SCOPED_TRACE(row.what);
    std::shared_ptr<QKModelObjectTeleport> model = QKModelObjectTeleport::create();
    set<QKAttributeBool>(*model, "Exit Only", row.exitOnly);
    auto* portal = dynamic_cast<QKPObjectAssetTeleport*>(createObjectFromModel(model));
    ASSERT_NE(portal, nullptr);
    EXPECT_EQ(portal->objectKind(), QKPObject::kKindTeleport);
    portal->setActive(row.portalActive);
    QKPObjectAssetCharacter* character = QKPObjectAssetCharacter::create(placed);
    // The extra bit is added to the kind the character already has. Replacing the kind would drop
    // its other bits and the row would no longer test the spawned flag alone.
    character->setObjectKind(character->objectKind() | row.extraKind);
    character->setState(row.characterState);
    portal->onBeginContact(character, nullptr, 1);
    EXPECT_EQ(portal->enteringObject() != nullptr, row.enters);
    // A contact just requests the active state; the portal's next update applies it. A refused
    // contact must leave no request behind.
    EXPECT_EQ(portal->pendingState(), row.enters ? QKPObject::kStateActive : QKPObject::kNoPendingState);
    // A unit never enters.
    QKPObjectAssetUnit* visitor = QKPObjectAssetUnit::create(unit(obstacle()));
    // In the first row the portal already holds the character, so this also shows that a unit does
    // not displace it. In the other rows the portal is empty.
    portal->onBeginContact(visitor, nullptr, 1);
    EXPECT_NE(portal->enteringObject(), visitor);
  }
}

// Two ways out of an entry are tested on the same portal. Leaving clears the object at once but
// the state at the next update; removal resets object, state and activity at once, with no update
// between.
TEST_F(Portals, TheEntryEndsWhenTheCharacterLeavesOrIsRemoved) {
  std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
  placed->setAsset(character_);
  auto* portal = dynamic_cast<QKPObjectAssetTeleport*>(createObjectFromModel(QKModelObjectTeleport::create()));
  ASSERT_NE(portal, nullptr);
  QKPObjectAssetCharacter* character = QKPObjectAssetCharacter::create(placed);

  // The update after the contact is needed: it turns the requested state into the current one, so
  // that the later return to idle is a real change.
  portal->onBeginContact(character, nullptr, 1);
  portal->update(0.0f);
  EXPECT_EQ(portal->state(), QKPObject::kStateActive);
  portal->onContactHook(character, nullptr);
  EXPECT_EQ(portal->enteringObject(), nullptr);
  portal->update(0.0f);
  EXPECT_EQ(portal->state(), QKPObject::kStateIdle);

  portal->onBeginContact(character, nullptr, 1);
  portal->update(0.0f);
  // Switched off first, as a receiving portal is, so that the final isActive() can be true just
  // because the character's removal switched the portal on again.
  portal->setActive(false);
  character->setState(QKPObject::kStateRemoved);
  EXPECT_EQ(portal->enteringObject(), nullptr);
  EXPECT_EQ(portal->state(), QKPObject::kStateIdle);
  EXPECT_TRUE(portal->isActive());
}

// --- Gatekeeper ---

using Gatekeepers = world2dtest::World2dTest;

// The amount is the number of touches let through, not the touch that removes. With 2, counts 1
// and 2 pass, and count 3 exceeds the amount and asks for the character's removal.
TEST_F(Gatekeepers, PassedAmountTwoRemovesTheCharacterAtTheThirdTouch) {
  std::shared_ptr<QKModelObjectGatekeeper> model = QKModelObjectGatekeeper::create();
  set<QKAttributeFloat>(*model, "Passed Amount", 2.0f);
  auto* gatekeeper = dynamic_cast<QKPObjectAssetGatekeeper*>(createObjectFromModel(model));
  ASSERT_NE(gatekeeper, nullptr);
  EXPECT_EQ(gatekeeper->objectKind(), QKPObject::kKindLogic);
  gatekeeper->createBody(world(), false);
  ASSERT_NE(gatekeeper->body(), nullptr);
  // A Box2D sensor reports touches without pushing bodies apart, so a character can walk through
  // while being counted.
  EXPECT_TRUE(gatekeeper->body()->GetFixtureList()->IsSensor());

  std::shared_ptr<QKModelAssetCharacter> asset = QKModelAssetCharacter::create();
  asset->setCollisionBox(engine::Size(20, 20), Vec2::ZERO);
  std::shared_ptr<QKModelObjectAssetCharacter> placed = QKModelObjectAssetCharacter::create();
  placed->setAsset(asset);
  QKPObjectAssetCharacter* character = QKPObjectAssetCharacter::create(placed);
  // Units and nothing do not count.
  gatekeeper->onBeginContact(QKPObjectAssetUnit::create(unit(obstacle())), nullptr, 1);
  // These two calls must not raise the count or fail on null. The final passCount() of 3 proves
  // it, since it equals the character's touches alone.
  gatekeeper->onBeginContact(nullptr, nullptr, 1);
  for (int touch = 1; touch <= 2; ++touch) {
    gatekeeper->onBeginContact(character, nullptr, 1);
    EXPECT_EQ(character->pendingState(), QKPObject::kNoPendingState) << "touch " << touch;
  }
  gatekeeper->onBeginContact(character, nullptr, 1);
  EXPECT_EQ(gatekeeper->passCount(), 3);
  // The removal is read as a pending state, because no update runs here that would apply it.
  EXPECT_EQ(character->pendingState(), QKPObject::kStateRemoved);
}

// --- Particles ---

// A 2 × 2 white image for emitters.
std::shared_ptr<QKModelSpriteContainer> particleImage() {
  std::shared_ptr<QKModelSprite> sprite = QKModelSprite::create();
  set<QKAttributeSize>(*sprite, "Size", engine::Size(2, 2));
  engine::RefPtr<engine::Image> image(new engine::Image());
  // Gives up the reference that came with new, so the RefPtr alone keeps the image alive.
  image->release();
  const unsigned char white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  image->initWithRawData(white, 16, 2, 2, 8);
  // The image is registered under the path of the sprite, so the emitter's texture is found in the
  // cache and no file has to exist. The 16 bytes are 2 × 2 pixels of 4 bytes each.
  engine::Director::getInstance()->getTextureCache()->addImage(image.get(), sprite->imagePath());
  std::shared_ptr<QKModelSpriteContainer> container = QKModelSpriteContainer::create();
  container->addChild(sprite, true);
  return container;
}

class ParticleObjects : public world2dtest::World2dTest {
 protected:
  static std::shared_ptr<QKModelObjectParticlesEmitter> emitter(bool textured, const std::string& positionType) {
    std::shared_ptr<QKModelObjectParticlesEmitter> model = QKModelObjectParticlesEmitter::create();
    if (textured) model->findAttributeOfType<QKAttributeSprite>("Texture")->setSprite(particleImage(), true);
    set<QKAttributeStringList>(*model, "Position Type", positionType);
    // A fractional amount on purpose: the built emitter must cut 40.5 down to 40.
    set<QKAttributeFloat>(*model, "Total Particles", 40.5f);
    set<QKAttributeFloat>(*model, "Emission Rate", 50.0f);
    model->setPosition(Vec2(10, 20));
    model->findAttributeOfType<QKAttributeGradient>("Color")->addStop(0.0f, engine::Color4F(1.0f, 0.5f, 0.2f, 1.0f),
                                                                      true);
    return model;
  }
  // A particles object with a textured emitter of each position type and one without texture.
  static QKPObjectAssetParticles* particles() {
    // The emitter without a texture sits in the middle, so skipping it shifts the index of the one
    // after it. The last position type is not a known name and tests the fallback.
    std::shared_ptr<QKModelObjectParticles> model = QKModelObjectParticles::create();
    model->addChild(emitter(true, "kCCPositionTypeGrouped"), true);
    model->addChild(emitter(false, "kCCPositionTypeRelative"), true);
    model->addChild(emitter(true, "kCCPositionTypeSomewhere"), true);
    return dynamic_cast<QKPObjectAssetParticles*>(createObjectFromModel(model));
  }
};

TEST_F(ParticleObjects, EmittersWithATextureAreBuiltFromTheirModels) {
  QKPObjectAssetParticles* object = particles();
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->objectKind(), QKPObject::kKindDecoration);
  EXPECT_TRUE(object->isOnScreen());
  ASSERT_EQ(object->emitters().size(), 2u);
  const QKPObjectAssetParticles::Emitter& first = *object->emitters()[0].system;
  EXPECT_EQ(first.getTotalParticles(), 40);
  EXPECT_EQ(first.getEmissionRate(), 50.0f);
  EXPECT_EQ(first.getDuration(), engine::ParticleSystem::DURATION_INFINITY);
  EXPECT_EQ(first.getPositionType(), engine::ParticleSystem::PositionType::GROUPED);
  // Index 1 is the third model, as the second had no texture and was left out. Its unknown
  // position type becomes FREE.
  EXPECT_EQ(object->emitters()[1].system->getPositionType(), engine::ParticleSystem::PositionType::FREE);
  EXPECT_EQ(first.getStartColor(), engine::Color4F(1.0f, 0.5f, 0.2f, 1.0f));
  // Without a game field the emitters are the object's children at their positions.
  EXPECT_EQ(first.getParent(), object);
  EXPECT_EQ(first.getPosition(), Vec2(10, 20));

  object->setOpacityValue(0.5f);
  // Opacity scales all four channels, not just alpha: (1, 0.5, 0.2, 1) times 0.5 gives (0.5, 0.25,
  // 0.1, 0.5).
  EXPECT_EQ(first.getStartColor(), engine::Color4F(0.5f, 0.25f, 0.1f, 0.5f));
}

// Setting a game field moves the emitters out of the object and into the field, so that they no
// longer inherit the object's position and the object has to place and advance them itself.
TEST_F(ParticleObjects, UnderAGameFieldTheObjectAloneAdvancesItsEmitters) {
  QKPObjectAssetParticles* object = particles();
  ASSERT_NE(object, nullptr);
  ASSERT_FALSE(object->emitters().empty());
  engine::RefPtr<engine::Node> field(engine::Node::create());
  field->addChild(object);
  object->setPosition(Vec2(100, 0));
  object->setGameField(field.get());
  QKPObjectAssetParticles::Emitter* system = object->emitters()[0].system.get();
  EXPECT_EQ(system->getParent(), field.get());

  object->update(0.1f);
  // The object's position plus the emitter's own offset: (100, 0) + (10, 20) = (110, 20).
  EXPECT_EQ(system->getPosition(), Vec2(110, 20));
  const int emitted = system->getParticleCount();
  EXPECT_GT(emitted, 0);
  // The game field's step updates every child: that does not advance the emitter a second time.
  system->update(0.1f);
  EXPECT_EQ(system->getParticleCount(), emitted);

  // Hidden: no new particles, the living ones finish.
  object->setVisible(false);
  EXPECT_EQ(system->getEmissionRate(), 0.0f);
  EXPECT_EQ(system->getParticleCount(), emitted);
  object->setVisible(true);
  // The rate of the model comes back, so hiding must not lose it when it sets the emitter's rate
  // to 0.
  EXPECT_EQ(system->getEmissionRate(), 50.0f);
}

TEST_F(ParticleObjects, AnAnimationStopsItsParticlesAfterItsOnlyRoundAndARestartStartsThemAgain) {
  std::shared_ptr<QKModelObjectParticles> effect = QKModelObjectParticles::create();
  effect->addChild(emitter(true, ""), true);
  std::shared_ptr<QKModelAnimation> model = QKModelAnimation::create();
  set<QKAttributeFloat>(*model, "Duration", 0.5f);
  set<QKAttributeBool>(*model, "Loop", false);
  model->addChild(effect, true);
  engine::RefPtr<QKPAnimationObject> animation(QKPAnimationObject::create(model));
  QKPObjectAssetParticles* particles = nullptr;
  for (engine::Node* child : animation->getChildren()) {
    if (auto* found = dynamic_cast<QKPObjectAssetParticles*>(child)) particles = found;
  }
  ASSERT_NE(particles, nullptr);
  ASSERT_EQ(particles->emitters().size(), 1u);
  const QKPObjectAssetParticles::Emitter& system = *particles->emitters()[0].system;
  // 0.3 s lies within the round of 0.5 s; the second step reaches 0.6 s and ends it. After reset()
  // the particles run again, so the last check shows that stop() ends them by itself, before the
  // round is over.
  animation->update(0.3f);
  EXPECT_TRUE(system.isActive());
  animation->update(0.3f);
  EXPECT_FALSE(system.isActive());
  animation->reset();
  EXPECT_TRUE(system.isActive());
  animation->stop();
  EXPECT_FALSE(system.isActive());
}

// A particles object of a running world whose screen is drawn a second time into a mirror: where
// its particles show on the screen, in the game field's space, wherever the object stands.
class ParticlesInAWorld : public world2dtest::World2dRunTest, public ::testing::WithParamInterface<Vec2> {};

TEST_P(ParticlesInAWorld, TheParticlesShowAtTheObjectOnTheScreenWhileAMirrorCapturesThem) {
  std::shared_ptr<QKModelObjectMirror> pond = QKModelObjectMirror::create();
  pond->setPosition(Vec2(250, 245));
  pond->setScale(Vec2(2.4f, 0.9f));
  start_->addChild(pond, true);
  // Particles that neither move nor spread: each one stays on its emitter.
  std::shared_ptr<QKModelObjectParticlesEmitter> emitter = QKModelObjectParticlesEmitter::create();
  emitter->findAttributeOfType<QKAttributeSprite>("Texture")->setSprite(particleImage(), true);
  // These attributes also have a random spread. Zeroing it gives every particle the same values,
  // so its place can be compared exactly.
  for (const char* name : {"Speed", "Life", "Angle"}) {
    emitter->findAttributeOfType<QKAttributeFloat>(name)->setVariableValue(0.0f, true);
  }
  set<QKAttributeFloat>(*emitter, "Speed", 0.0f);
  set<QKAttributeFloat>(*emitter, "Life", 1.0f);
  // Several a frame: the newest was emitted in the frame drawn.
  set<QKAttributeFloat>(*emitter, "Total Particles", 1000.0f);
  // At 600 a second and a life of 1 s about 600 particles live at once, below the limit of 1000,
  // so emission does not stall and each frame of 1/60 s adds about 10.
  set<QKAttributeFloat>(*emitter, "Emission Rate", 600.0f);
  std::shared_ptr<QKModelObjectParticles> sparks = QKModelObjectParticles::create();
  sparks->addChild(emitter, true);
  sparks->setPosition(GetParam());
  start_->addChild(sparks, true);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  ASSERT_EQ(field->mirrors().size(), 1u);
  const QKPObjectAssetParticles* object = nullptr;
  for (engine::Node* child : field->camera()->getChildren()) {
    if (auto* found = dynamic_cast<QKPObjectAssetParticles*>(child)) object = found;
  }
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->emitters().size(), 1u);
  const QKPObjectAssetParticles::Emitter& system = *object->emitters()[0].system;
  // A scrolled view: the field's space is not the screen's.
  field->camera()->setPosition(Vec2(-140, -130));
  frames(5);
  ASSERT_GT(system.getParticleCount(), 0);

  // Emptied just before a single frame, so the log holds the draws of that frame alone.
  renderer()->clearCommandLog();
  frames(1);
  std::vector<const engine::QuadCommand*> draws;
  for (const engine::RenderCommand* command : renderer()->getCommandLog()) {
    if (command->getType() != engine::RenderCommand::Type::QUAD) continue;
    const auto* quads = static_cast<const engine::QuadCommand*>(command);
    // Both draws use the same quad array of the emitter, so its address identifies them among all
    // quad commands.
    if (quads->getQuads() == system.getQuads()) draws.push_back(quads);
  }
  // Once on the screen and once into the mirror, each with a command of its own.
  ASSERT_EQ(draws.size(), 2u);
  // The model view is stored in the command. One command logged twice would give the same
  // transform for the screen and the mirror.
  EXPECT_NE(draws[0], draws[1]);
  std::vector<Vec2> shown;
  for (const engine::QuadCommand* draw : draws) {
    // Older particles stay where the screen was when they were emitted: the view follows the
    // character meanwhile.
    const engine::V3F_C4B_T2F_Quad& quad = draw->getQuads()[system.getParticleCount() - 1];
    const engine::Vec3 centre((quad.bl.vertices.x + quad.tr.vertices.x) / 2.0f,
                              (quad.bl.vertices.y + quad.tr.vertices.y) / 2.0f, 0.0f);
    // The quad's centre goes through the draw's model view to the screen and then back into the
    // camera's space, which undoes the scrolling and makes it comparable with the object's
    // position.
    const engine::Vec3 onScreen = draw->getModelView().transformPoint(centre);
    shown.push_back(field->camera()->convertToNodeSpace(Vec2(onScreen.x, onScreen.y)));
  }
  const Vec2 at = GetParam();
  // One match is enough: the draw into the mirror may land elsewhere, and the order of the two
  // draws is left open.
  const bool onTheObject =
      std::any_of(shown.begin(), shown.end(), [&](const Vec2& p) { return p.distance(at) < 0.01f; });
  EXPECT_TRUE(onTheObject) << "shown at (" << shown[0].x << ", " << shown[0].y << ") and (" << shown[1].x << ", "
                           << shown[1].y << ")";
}

// Two places far apart, so a result that ignores where the object stands cannot pass both.
INSTANTIATE_TEST_SUITE_P(TwoPlaces, ParticlesInAWorld, ::testing::Values(Vec2(1000, 150), Vec2(300, 500)));

// --- A platform on a path in a running world ---

using PathPlatforms = world2dtest::World2dRunTest;

TEST_F(PathPlatforms, APlatformCapturedWhileItsSectionIsBuiltFollowsThePathWhateverTheirOrder) {
  // The path updates before the platform (a lower depth) and captures it as the section is
  // built; completing the section must not hand the platform back its own steering.
  std::shared_ptr<QKModelAssetObstacle> platform = obstacle(engine::Size(64, 16));
  QKModelController::getInstance()->addModel(platform, QKModel::kAppend);
  std::shared_ptr<QKModelObjectAssetUnit> unitModel = unit(platform, Vec2(450, 190));
  set<QKAttributeStringList>(*unitModel, "Movement Type", std::string("kMovementLinear"));
  set<QKAttributeStringList>(*unitModel, "Collision Type", std::string("kCharacterCollision"));
  // The unit is added to the section before the path but given a higher depth, so the order of
  // adding does not decide which one updates first.
  unitModel->setZDepth(1);
  start_->addChild(unitModel, true);
  std::shared_ptr<QKModelObjectPath> path = QKModelObjectPath::create();
  path->setPosition(Vec2(450, 190));
  // Offsets from the path's position: the targets are (300, 190) and then (600, 190), so the
  // platform first moves left.
  path->points() = {Vec2(-150, 0), Vec2(150, 0)};
  set<QKAttributeStringList>(*path, "Play Mode", std::string("kPlayModePingPong"));
  set<QKAttributeStringList>(*path, "Affected Asset", std::string("kAssets"));
  set<QKAttributeStringList>(*path, "Object Asset", std::to_string(platform->id()));
  set<QKAttributeFloat>(*path, "Speed", 4.0f);
  // At 100 % nothing of the platform's own velocity is kept and the full speed of 4 points at the
  // target.
  set<QKAttributeFloat>(*path, "Attraction Force", 100.0f);
  set<QKAttributeFloat>(*path, "Search Radius", 60.0f);
  start_->addChild(path, true);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  QKPObjectAssetUnit* moving = nullptr;
  for (engine::Node* child : field->camera()->getChildren()) {
    auto* object = dynamic_cast<QKPObjectAssetUnit*>(child);
    if (object != nullptr && object->getTag() == static_cast<int>(unitModel->id())) moving = object;
  }
  ASSERT_NE(moving, nullptr);
  // The path's flag and the inactive state belong together: a captured object must not steer
  // itself. Both have to survive the completion of the section inside run().
  EXPECT_NE(moving->objectKind() & QKPObject::kKindOnPath, 0);
  EXPECT_FALSE(moving->isActive());
  frames(60);
  // 4 world units a second toward the first point, for a second.
  EXPECT_NEAR(moving->getPositionX(), 370.0f, 10.0f);
}

}  // namespace
