// The model-reference attributes: resolution by id with the kind test in both connection
// forms, back-links in the referenced models, copies that share or clone their target, and
// the animation kind's loop flag and sprite-container rebuild.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Dictionary.h"
#include "model/QKAttributeReferences.h"
#include "model/QKPackedMap.h"
#include "models/QKAttributeAnimation.h"
#include "models/QKAttributeFactory.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelResources.h"
#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"
#include "support/AttributeText.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// Each test starts with a registered owner model whose notifications are recorded in events.
// Attributes under test are built on that owner, and the models they refer to are registered with
// the same controller so that an id can be resolved to them.
class References : public DataLayerTest {
 protected:
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"overridden", "value", "connectedModelId", "attributeName", "connectedModels", "connectedAttributes"});
    owner = makeModel("owner");
    // The consumer is attached only after the owner has been added, so whatever the registration
    // itself sends is not recorded.
    controller()->addModel(owner, QKModel::kAppend);
    owner->addConsumer(&events);
  }

  // A registered model of the class the registry makes under that name.
  std::shared_ptr<QKModel> registered(const std::string& className) {
    // The registry entry is a callable, and the second pair of parentheses makes the model. Adding
    // it to the controller is what lets an attribute find it by id later; the resolution tests
    // rely on that.
    std::shared_ptr<QKModel> model = controller()->registry().at(className)();
    controller()->addModel(model, QKModel::kAppend);
    return model;
  }

  // Builds an attribute on the owner and then empties the event list, so a test counts only what
  // happens after construction. A second call in the same test also discards the events recorded
  // up to then.
  template <class A>
  A* make(const std::string& name = "Ref") {
    auto* attribute = new A(name, owner.get());
    events.events.clear();
    return attribute;
  }

  // Gives the connection data for one reference: a map with the id under "value", passed through
  // the wire helper so that the attribute reads a received map and not the one just built.
  QKPackedMap connectionsWithValue(std::uint32_t id) {
    QKPackedMap map(zone);
    map.addUInt("value", id);
    return wire.received(map);
  }

  RecordingConsumer events;  // outlives the model it observes
  std::shared_ptr<QKModel> owner;
  PackWire wire;
  // Backs the packed maps built in the tests. As a fixture member it outlives those maps, which
  // are all locals or temporaries.
  msgpack::zone zone;
};

// --- resolution with the kind test ---------------------------------------------------------------

struct ResolutionCase {
  const char* label;
  const char* attributeClass;
  const char* targetClass;
  // Whether the attribute must take a target of this class. When false, the id names a registered
  // model and still has to resolve to nothing.
  bool accepted;
};

// Every row of the table runs as its own test with a new fixture, so no models or back-links carry
// over from one pair of classes to the next.
class Resolution : public References, public ::testing::WithParamInterface<ResolutionCase> {};

// Runs one pair of classes through set, clear and set again: first from a packed map, then from a
// dictionary. The back-link is checked after every step, because the attribute's target and the
// target's list of referencing attributes must change together.
TEST_P(Resolution, BothConnectionFormsAcceptTheTargetClassAndItsKindsOnly) {
  const ResolutionCase& c = GetParam();
  QKBaseAttribute* attribute = createAttributeByClassName(c.attributeClass, "Ref", owner.get());
  ASSERT_NE(attribute, nullptr);
  std::shared_ptr<QKModel> target = registered(c.targetClass);
  // For a refused class the expected target is null although the id is valid, so the kind test
  // decides and not the lookup.
  std::shared_ptr<QKModel> expected = c.accepted ? target : nullptr;

  attribute->unpackConnections(connectionsWithValue(target->id()));
  EXPECT_EQ(attribute->targetModel(), expected);
  EXPECT_EQ(referenceCount(*target, attribute), c.accepted ? 1 : 0);

  // Clearing in between matters: without it the dictionary step below could pass on the target
  // left over from the packed form.
  attribute->unpackConnections(wire.received(QKPackedMap(zone)));  // no "value": cleared
  EXPECT_EQ(attribute->targetModel(), nullptr);
  EXPECT_EQ(referenceCount(*target, attribute), 0);

  // The dictionary form carries the id as decimal text, where the packed form carries an unsigned
  // integer.
  attribute->initConnectionsWithDictionary(*dictionaryWithValue(std::to_string(target->id())));
  EXPECT_EQ(attribute->targetModel(), expected);
  EXPECT_EQ(referenceCount(*target, attribute), c.accepted ? 1 : 0);
}

// Accepted rows include classes derived from or grouped under the attribute's kind, such as a
// polygon and a circle for a shape. Refused rows pick a different kind, such as a mesh for a
// shape. The labels become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    References, Resolution,
    ::testing::Values(
        ResolutionCase{"SoundTakesASound", "QKAttributeSound", "QKModelSound", true},
        ResolutionCase{"SoundRefusesAnAnimation", "QKAttributeSound", "QKModelAnimation", false},
        ResolutionCase{"AnimationTakesAnAnimation", "QKAttributeAnimation", "QKModelAnimation", true},
        ResolutionCase{"AnimationRefusesASpriteContainer", "QKAttributeAnimation", "QKModelSpriteContainer", false},
        ResolutionCase{"ShapeTakesAPolygon", "QKAttributeShape", "QKModelPolygon", true},
        ResolutionCase{"ShapeTakesACircle", "QKAttributeShape", "QKModelCircle", true},
        ResolutionCase{"ShapeRefusesAMesh", "QKAttributeShape", "QKModelMesh", false},
        ResolutionCase{"ObjectTakesAnImage", "QKAttributeObject", "QKModelObjectImage", true},
        ResolutionCase{"ObjectRefusesAnAsset", "QKAttributeObject", "QKModelAsset", false},
        ResolutionCase{"AssetTakesAnObstacle", "QKAttributeAsset", "QKModelAssetObstacle", true},
        ResolutionCase{"AssetRefusesAnObjectAsset", "QKAttributeAsset", "QKModelObjectAsset", false},
        ResolutionCase{"ObjectAssetTakesAUnit", "QKAttributeObjectAsset", "QKModelObjectAssetUnit", true},
        ResolutionCase{"ObjectAssetRefusesAPlainObject", "QKAttributeObjectAsset", "QKModelObject", false},
        ResolutionCase{"EntityTakesALight", "QKAttributeEntity", "QKModelLightSun", true},
        ResolutionCase{"EntityTakesAnEntityAsset", "QKAttributeEntity", "QKModelEntityAsset", true},
        ResolutionCase{"EntityRefusesAComponent", "QKAttributeEntity", "QKModelComponentTimer", false},
        ResolutionCase{"EntityAssetTakesAnEntityAsset", "QKAttributeEntityAsset", "QKModelEntityAsset", true},
        ResolutionCase{"EntityAssetRefusesACamera", "QKAttributeEntityAsset", "QKModelCamera", false},
        ResolutionCase{"MeshTakesAMesh", "QKAttributeMesh", "QKModelMesh", true},
        ResolutionCase{"MeshRefusesASprite", "QKAttributeMesh", "QKModelSprite", false}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) { return std::string(info.param.label); });

// An unknown id does not keep the old target: the first call sets the reference, the second finds
// no model for 999999 and must drop both the target and its back-link.
TEST_F(References, AnIdThatNamesNoModelClearsTheReference) {
  auto* sound = make<QKAttributeSound>();
  std::shared_ptr<QKModel> target = registered("QKModelSound");
  sound->unpackConnections(connectionsWithValue(target->id()));
  sound->unpackConnections(connectionsWithValue(999999));
  EXPECT_EQ(sound->targetModel(), nullptr);
  EXPECT_TRUE(target->referencingAttributes().empty());
  EXPECT_TRUE(events.events.empty());  // resolution never notifies
}

// The two forms differ when "value" is missing: a packed map without it clears the reference,
// while a dictionary without it leaves the reference as it was. A dictionary that names an unknown
// id does clear it.
TEST_F(References, DictionaryWithoutAValueLeavesTheReference) {
  auto* sound = make<QKAttributeSound>();
  std::shared_ptr<QKModel> target = registered("QKModelSound");
  sound->initConnectionsWithDictionary(*dictionaryWithValue(std::to_string(target->id())));
  sound->initConnectionsWithDictionary(*engine::__Dictionary::create());
  sound->initConnectionsWithDictionary(*dictionaryWithValue(""));
  EXPECT_EQ(sound->targetModel(), target);
  sound->initConnectionsWithDictionary(*dictionaryWithValue("999999"));
  EXPECT_EQ(sound->targetModel(), nullptr);
  EXPECT_TRUE(events.events.empty());
}

TEST_F(References, ConnectionsPassWritesTheTargetIdOnlyWhileOneIsHeld) {
  auto* mesh = make<QKAttributeMesh>();
  std::shared_ptr<QKModel> target = registered("QKModelMesh");
  // Emptied first so that the set then shows only the keys that registerKeys adds.
  keyNameSet().clear();
  mesh->registerKeys();
  // Without a target "value" is not registered, which matches the packing below: the map and the
  // dictionary both stay empty.
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"overridden"}));
  QKPackedMap empty(zone);
  mesh->packConnections(empty);
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_EQ(mesh->connectionsDictionary()->count(), 0u);

  // Passing true as the second argument sets the target without a notification.
  mesh->setReferencedModel(std::static_pointer_cast<QKModelMesh>(target), true);
  mesh->registerKeys();
  EXPECT_EQ(keyNameSet(), (std::set<std::string>{"overridden", "value"}));
  keyNameSet().clear();
  QKPackedMap map(zone);
  mesh->packConnections(map);
  // Looks at the raw wire object, since the id has to go out as an unsigned integer; the reading
  // side rejects other types.
  const msgpack::object& value = wire.raw(map, "value");
  EXPECT_EQ(value.type, msgpack::type::POSITIVE_INTEGER);
  EXPECT_EQ(value.via.u64, target->id());
  EXPECT_EQ(mesh->connectionsDictionary()->valueForKey("value")->getString(), std::to_string(target->id()));

  // The attributes pass holds only "overridden", the value dictionary nothing.
  QKPackedMap attributes(zone);
  mesh->pack(attributes);
  EXPECT_EQ(attributes.entries().size(), 1u);
  EXPECT_EQ(mesh->dictionary()->count(), 0u);

  // Round trip: a second attribute reads the packed map and ends up with the very same model,
  // because only the id travels and the controller resolves it.
  auto* reader = make<QKAttributeMesh>("Reader");
  reader->unpackConnections(wire.received(map));
  EXPECT_EQ(reader->referencedModel(), target);
}

// Each value fails the conversion to a 32-bit unsigned id: a negative number, 2^32 = 4294967296
// (one above the largest id, 4294967295), a fraction, and text. The text "12" is not parsed as a
// number here, unlike in the dictionary form.
TEST_F(References, AValueThatIsNotAnUnsignedIdIsABadCast) {
  auto* object = make<QKAttributeObject>();
  // Holds the characters of the string object below, so it has to outlive the loop that reads
  // them.
  msgpack::zone objects;
  const std::vector<msgpack::object> wrong = {msgpack::object(-1), msgpack::object(std::uint64_t{1} << 32),
                                              msgpack::object(1.5), msgpack::object(std::string("12"), objects)};
  for (const msgpack::object& value : wrong) {
    EXPECT_THROW(object->unpackConnections(wire.receivedEntry("value", value)), msgpack::type_error);
  }
}

// Comparing the whole list shows that a repeated resolution adds no second back-link: one
// attribute appears once, however often the same id arrives.
TEST_F(References, ResolvingTheTargetAlreadyHeldChangesNothing) {
  auto* asset = make<QKAttributeAsset>();
  std::shared_ptr<QKModel> target = registered("QKModelAsset");
  asset->unpackConnections(connectionsWithValue(target->id()));
  asset->unpackConnections(connectionsWithValue(target->id()));
  EXPECT_EQ(target->referencingAttributes(), (std::vector<QKBaseAttribute*>{asset}));
  EXPECT_TRUE(events.events.empty());
}

// The second argument silences the notification. Setting first gives one event, setting it again
// gives none, moving to second with true gives none, and clearing with false gives the second
// event. The back-link moves in the silent case too.
TEST_F(References, SetReferencedModelMovesTheBackLinkAndNotifiesOnlyOnAChange) {
  auto* sound = make<QKAttributeSound>("Click");
  auto first = std::static_pointer_cast<QKModelSound>(registered("QKModelSound"));
  auto second = std::static_pointer_cast<QKModelSound>(registered("QKModelSound"));
  sound->setReferencedModel(first, false);
  sound->setReferencedModel(first, false);  // the same: nothing
  EXPECT_EQ(events.events, (std::vector<std::string>{"attributeChanged Click 0"}));
  sound->setReferencedModel(second, true);
  EXPECT_EQ(events.events.size(), 1u);
  EXPECT_TRUE(first->referencingAttributes().empty());
  EXPECT_EQ(referenceCount(*second, sound), 1);
  sound->setReferencedModel(nullptr, false);
  EXPECT_TRUE(second->referencingAttributes().empty());
  EXPECT_EQ(events.events.size(), 2u);
}

// The target lists its referencing attributes as raw pointers, so an entry left behind after the
// delete would dangle.
TEST_F(References, DeletingTheAttributeDropsItsBackLink) {
  auto* entity = make<QKAttributeEntity>();
  std::shared_ptr<QKModel> target = registered("QKModelCamera");
  entity->unpackConnections(connectionsWithValue(target->id()));
  delete entity;
  EXPECT_TRUE(target->referencingAttributes().empty());
}

// --- copies --------------------------------------------------------------------------------------

TEST_F(References, CopiesOfASoundShareItsTarget) {
  auto* sound = make<QKAttributeSound>();
  auto target = std::static_pointer_cast<QKModelSound>(registered("QKModelSound"));
  sound->setReferencedModel(target, true);
  QKBaseAttribute* copy = sound->cloneWithName("Copy");
  EXPECT_EQ(copy->targetModel(), target);
  // Both attributes stand in the one target's list, the source first and the copy after it, so
  // sharing a target still costs one back-link per attribute.
  EXPECT_EQ(target->referencingAttributes(), (std::vector<QKBaseAttribute*>{sound, copy}));
}

struct OwnedTargetCase {
  const char* label;
  const char* attributeClass;
  const char* targetClass;
  // Whether the target is still in the controller when the attribute is copied; the clone has to
  // end up in the same state.
  bool registerTarget;
};

class OwnedTargetCopy : public References, public ::testing::WithParamInterface<OwnedTargetCase> {};

// Unlike a sound, a shape or an animation gets a target of its own when copied. The clone has the
// same type as the original, and each model lists only its own attribute.
TEST_P(OwnedTargetCopy, CopyRefersToACloneRegisteredWhenTheTargetIs) {
  const OwnedTargetCase& c = GetParam();
  QKBaseAttribute* source = createAttributeByClassName(c.attributeClass, "Ref", owner.get());
  std::shared_ptr<QKModel> target = registered(c.targetClass);
  source->unpackConnections(connectionsWithValue(target->id()));
  // The target has to be registered while its id is resolved, so the unregistered case removes it
  // only afterwards. The removal leaves the attribute's reference in place, which the next line
  // makes sure of.
  if (!c.registerTarget) controller()->removeModel(target);
  ASSERT_EQ(source->targetModel(), target);

  // This new owner is never added to the controller, so a registered clone follows from the state
  // of the original target and not from that of the copy's owner.
  auto other = makeModel("other");
  QKBaseAttribute* copy = source->cloneInto(other.get());
  std::shared_ptr<QKModel> clone = copy->targetModel();
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, target);
  EXPECT_EQ(clone->typeId(), target->typeId());
  EXPECT_EQ(controller()->getModel(clone->id()) != nullptr, c.registerTarget);
  EXPECT_EQ(target->referencingAttributes(), (std::vector<QKBaseAttribute*>{source}));
  EXPECT_EQ(clone->referencingAttributes(), (std::vector<QKBaseAttribute*>{copy}));
}

INSTANTIATE_TEST_SUITE_P(
    References, OwnedTargetCopy,
    ::testing::Values(OwnedTargetCase{"ShapeOfARegisteredCircle", "QKAttributeShape", "QKModelCircle", true},
                      OwnedTargetCase{"ShapeOfAnUnregisteredPolygon", "QKAttributeShape", "QKModelPolygon", false},
                      OwnedTargetCase{"RegisteredAnimation", "QKAttributeAnimation", "QKModelAnimation", true},
                      OwnedTargetCase{"UnregisteredAnimation", "QKAttributeAnimation", "QKModelAnimation", false}),
    [](const ::testing::TestParamInfo<OwnedTargetCase>& info) { return std::string(info.param.label); });

// The copy is deep: a new animation with new frames. The sprite container is not carried over, so
// the copy has frames that came from a container but reports none itself.
TEST_F(References, AnimationCopyClonesTheFramesAndKeepsLoopButNoContainer) {
  auto* animation = make<QKAttributeAnimation>();
  auto container = controller()->createModel<QKModelSpriteContainer>();
  // No animation is held yet, so this call also creates the one that is copied below.
  animation->setSpriteContainer(container);
  std::shared_ptr<QKModelAnimation> source = animation->referencedModel();
  ASSERT_EQ(source->objects().size(), 1u);

  auto* copy = static_cast<QKAttributeAnimation*>(animation->cloneWithName("Copy"));
  std::shared_ptr<QKModelAnimation> cloned = copy->referencedModel();
  ASSERT_NE(cloned, source);
  ASSERT_EQ(cloned->objects().size(), 1u);
  EXPECT_NE(cloned->objects()[0], source->objects()[0]);  // its frames are copies too
  EXPECT_EQ(copy->spriteContainer(), nullptr);
  EXPECT_TRUE(copy->loop());
}

TEST_F(References, CopyingAModelCopiesItsReferences) {
  auto holder = makeModel("holder");
  controller()->addModel(holder, QKModel::kAppend);
  auto* attribute = new QKAttributeShape("Shape", holder.get());
  auto polygon = std::static_pointer_cast<QKModelPolygon>(registered("QKModelPolygon"));
  attribute->setReferencedModel(polygon, true);
  // Cloning the whole model has to copy its attributes by the same rule as a direct attribute
  // copy: the polygon is cloned, and the clone is registered because the polygon is.
  std::shared_ptr<QKModel> copy = holder->clone(false, true);
  auto* copied = copy->findAttributeOfType<QKAttributeShape>("Shape");
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied->referencedModel(), polygon);
  EXPECT_NE(controller()->getModel(copied->referencedModel()->id()), nullptr);
}

// --- the animation kind --------------------------------------------------------------------------

class AnimationReference : public References {
 protected:
  void SetUp() override {
    // Has to run first, since make builds the attribute on the owner created there.
    References::SetUp();
    attribute = make<QKAttributeAnimation>("Idle");
  }

  // A registered container holding `count` sprites.
  std::shared_ptr<QKModelSpriteContainer> containerOf(int count, const std::string& name) {
    auto container = controller()->createModel<QKModelSpriteContainer>();
    container->setName(name);
    for (int i = 0; i < count; ++i) container->addChild(QKModelSprite::create(), true);
    return container;
  }

  QKAttributeAnimation* attribute = nullptr;
};

// The attribute keeps its own loop value, taken from the animation each time one is resolved. It
// goes to false with the first animation, stays false once the reference is cleared, and turns
// true when the dictionary form resolves the animation again.
TEST_F(AnimationReference, LoopFollowsTheResolvedAnimationAndStaysWithoutOne) {
  auto animation = std::static_pointer_cast<QKModelAnimation>(registered("QKModelAnimation"));
  animation->setLoop(false);
  attribute->unpackConnections(connectionsWithValue(animation->id()));
  EXPECT_FALSE(attribute->loop());
  attribute->unpackConnections(wire.received(QKPackedMap(zone)));
  EXPECT_FALSE(attribute->loop());  // no animation: the previous value stays

  animation->setLoop(true);
  attribute->initConnectionsWithDictionary(*dictionaryWithValue(std::to_string(animation->id())));
  EXPECT_TRUE(attribute->loop());
}

// Six sprites do not become six frames. The animation gets a single image named after the
// container, whose "Image" attribute refers to that container, and its duration is one thirtieth
// of a second per sprite: 6 / 30 = 0.2.
TEST_F(AnimationReference, ASpriteContainerMakesAnAnimationOfOneImageAndAFrameTime) {
  auto container = containerOf(6, "Hero Run");
  attribute->setSpriteContainer(container);

  std::shared_ptr<QKModelAnimation> animation = attribute->referencedModel();
  ASSERT_NE(animation, nullptr);
  // The new animation is registered, and it is the only one, so the rebuild leaves no spare
  // animation in the controller.
  EXPECT_EQ(controller()->getModels<QKModelAnimation>(), (std::vector<std::shared_ptr<QKModelAnimation>>{animation}));
  EXPECT_TRUE(animation->loop());
  EXPECT_FLOAT_EQ(animation->duration(), 0.2f);
  ASSERT_EQ(animation->children().size(), 1u);
  auto image = modelCastExact<QKModelObjectImage>(animation->children()[0]);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->name(), "Hero Run");
  EXPECT_EQ(image->findAttributeOfType<QKAttributeSprite>("Image")->targetModel(), container);
  EXPECT_NE(controller()->getModel(image->id()), nullptr);
  EXPECT_EQ(attribute->spriteContainer(), container);
  EXPECT_EQ(referenceCount(*animation, attribute), 1);
  // Creating the animation, adding the image and setting the duration together send just one
  // notification.
  EXPECT_EQ(events.events, (std::vector<std::string>{"attributeChanged Idle 0"}));
}

// Resolving an animation that does not loop and then clearing it leaves the attribute with loop
// false and no animation. The rebuild then creates a new animation and hands that value on,
// instead of going back to the usual true.
TEST_F(AnimationReference, ANewAnimationTakesTheAttributesLoop) {
  auto animation = std::static_pointer_cast<QKModelAnimation>(registered("QKModelAnimation"));
  animation->setLoop(false);
  attribute->unpackConnections(connectionsWithValue(animation->id()));
  attribute->unpackConnections(wire.received(QKPackedMap(zone)));  // cleared, loop stays false
  attribute->setSpriteContainer(nullptr);
  ASSERT_NE(attribute->referencedModel(), nullptr);
  EXPECT_NE(attribute->referencedModel(), animation);
  EXPECT_FALSE(attribute->referencedModel()->loop());
}

// A null container still creates an animation when none is held. With no sprites to count, its
// duration is 3 seconds and no image is added.
TEST_F(AnimationReference, AnEmptyContainerGivesThreeSecondsAndNoFrame) {
  attribute->setSpriteContainer(nullptr);
  std::shared_ptr<QKModelAnimation> animation = attribute->referencedModel();
  ASSERT_NE(animation, nullptr);
  EXPECT_FLOAT_EQ(animation->duration(), 3.0f);
  EXPECT_TRUE(animation->children().empty());
  EXPECT_EQ(attribute->spriteContainer(), nullptr);
  EXPECT_EQ(events.events.size(), 1u);  // notifies even without a container
}

// An animation already held is reused, so its identity and its other children survive a change of
// container. Only the frames, the children reported by objects(), are replaced.
TEST_F(AnimationReference, AnExistingAnimationLosesItsFramesButNotItsOtherChildren) {
  attribute->setSpriteContainer(containerOf(3, "Walk"));
  std::shared_ptr<QKModelAnimation> animation = attribute->referencedModel();
  std::shared_ptr<QKModel> oldImage = animation->children()[0];
  auto sprite = QKModelSprite::create();
  // A plain sprite is a child but not one of the animation's objects, so it has to survive both
  // rebuilds below.
  animation->addChild(sprite, true);

  attribute->setSpriteContainer(nullptr);
  EXPECT_EQ(attribute->referencedModel(), animation);
  EXPECT_EQ(animation->children(), (std::vector<std::shared_ptr<QKModel>>{sprite}));
  // The value comes from the first container, 3 / 30 = 0.1; the 3 seconds apply only to an
  // animation created without a container.
  EXPECT_FLOAT_EQ(animation->duration(), 0.1f);  // unchanged without a container

  attribute->setSpriteContainer(containerOf(2, "Jump"));
  // One object, although the sprite is still a child: the frame of "Walk" is gone and that of
  // "Jump" has taken its place.
  ASSERT_EQ(animation->objects().size(), 1u);
  EXPECT_NE(animation->objects()[0], oldImage);
  EXPECT_EQ(animation->objects()[0]->name(), "Jump");
  // Two sprites give 2 / 30, about 0.067 seconds, so a new container does replace the old
  // duration.
  EXPECT_FLOAT_EQ(animation->duration(), static_cast<float>(2 * 0.03333333333333333));
}

// --- registration with the owner -----------------------------------------------------------------

TEST_F(References, TheControllerRegistersOwnedTargetsAndRemovesOnlyAnimationsAndShapes) {
  auto holder = makeModel("holder");
  auto* shape = new QKAttributeShape("Shape", holder.get());
  auto* animation = new QKAttributeAnimation("Animation", holder.get());
  auto* mesh = new QKAttributeMesh("Mesh", holder.get());
  auto* sound = new QKAttributeSound("Sound", holder.get());
  // The four targets are created directly and not added to the controller, so whatever is found
  // there later was registered through the holder.
  shape->setReferencedModel(QKModelPolygon::create(), true);
  animation->setReferencedModel(QKModelAnimation::create(), true);
  mesh->setReferencedModel(QKModelMesh::create(), true);
  sound->setReferencedModel(QKModelSound::create(), true);

  // Adding the holder also registers the targets of its shape, animation and mesh references. The
  // sound is left out of the loop below because its target must stay unregistered.
  controller()->addModel(holder, QKModel::kAppend);
  for (QKBaseAttribute* attribute : std::vector<QKBaseAttribute*>{shape, animation, mesh}) {
    EXPECT_NE(controller()->getModel(attribute->targetModel()->id()), nullptr) << attribute->name();
  }
  EXPECT_EQ(controller()->getModel(sound->targetModel()->id()), nullptr);

  // Removal is narrower than registration: the polygon and the animation leave with the holder,
  // while the mesh stays. The attributes keep their targets throughout, which is why the ids can
  // still be read from them.
  controller()->removeModel(holder);
  EXPECT_EQ(controller()->getModel(shape->targetModel()->id()), nullptr);
  EXPECT_EQ(controller()->getModel(animation->targetModel()->id()), nullptr);
  EXPECT_NE(controller()->getModel(mesh->targetModel()->id()), nullptr);
}

}  // namespace
