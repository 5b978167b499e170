// The effect components: the particle effect's script text and effect file, the post-effect
// switch, the blur and simple-effect readings, and a group's copy, whose clones keep the
// connections among the group's children to themselves.
#include <gtest/gtest.h>

#include <memory>
#include <msgpack.hpp>
#include <string>
#include <vector>

#include "model/QKAttributeFundamental.h"
#include "model/QKPackedMap.h"
#include "models/components/QKModelEffectComponents.h"
#include "models/components/QKModelFlowComponents.h"
#include "models/components/QKModelLogicComponents.h"
#include "support/AttributeLines.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// --- particles -------------------------------------------------------------------------------------

class ParticleEffects : public DataLayerTest {
 protected:
  // Writes the attributes pass of a particle model with that script, with a key dictionary of
  // its keys.
  const QKPackedMap& write(const std::string& script) {
    // The writer stays in a member so that a test can compare the loaded id with the written one
    // after the map is made.
    written_ = QKModelComponentParticles::create();
    written_->setScript(script);
    // Registration has to come before the dictionary is built, because keyNameSet() is read below
    // to find the names that get a number.
    written_->registerKeys();
    QKKeyNameMap keys;
    // The size is taken before the name goes in, so the names get 0, 1, 2 and so on in the order
    // of the set, with no number used twice.
    for (const std::string& name : keyNameSet()) keys.emplace(name, static_cast<int>(keys.size()));
    rebuildKeyDictionary(std::move(keys));
    map_ = std::make_unique<QKPackedMap>(zone_);
    written_->packAttributes(*map_);
    // The reference points into map_, so it holds until the next call of write() replaces that map
    // or the fixture ends.
    return *map_;
  }

  std::shared_ptr<QKModelComponentParticles> written_;
  // Declared ahead of map_ because members are destroyed in reverse order: the map built on this
  // zone goes first and the zone after it.
  msgpack::zone zone_;
  std::unique_ptr<QKPackedMap> map_;
  PackWire wire_;
};

TEST_F(ParticleEffects, ANewEffectHasNoScriptAndItsFileIsNamedAfterItsId) {
  auto particles = QKModelComponentParticles::create();
  EXPECT_EQ(particles->script(), "");
  EXPECT_EQ(particles->scale(), 1.0f);
  // The expected path is built from the model's own id, since the test can't know in advance which
  // id a new model gets.
  EXPECT_EQ(particles->effectFilePath(),
            "data/effects/QKModelComponentParticles_ID" + std::to_string(particles->id()) + ".pu");
}

TEST_F(ParticleEffects, TheScriptTravelsAsTextAndTheFileFollowsTheLoadedId) {
  const QKPackedMap& map = write("system fire {\n}");
  // The type on the wire is checked by itself because reading accepts bytes as well as text; a
  // round trip alone would pass even if the script were written as bytes.
  EXPECT_EQ(wire_.raw(map, "script").type, msgpack::type::STR);
  auto loaded = QKModelComponentParticles::create();
  loaded->unpackAttributes(wire_.received(map));
  EXPECT_EQ(loaded->script(), "system fire {\n}");
  // The id travels in the same pass as the script. The loaded model takes the writer's id, and its
  // file path is worked out from that id, not from the one it had when it was created.
  EXPECT_EQ(loaded->id(), written_->id());
  EXPECT_EQ(loaded->effectFilePath(),
            "data/effects/QKModelComponentParticles_ID" + std::to_string(written_->id()) + ".pu");
}

TEST_F(ParticleEffects, APackWithoutAScriptKeepsTheText) {
  // The script can be absent in two ways: here the dictionary knows the key but the pack has no
  // entry for it, and further down the dictionary doesn't know the key at all. Both must leave the
  // text alone.
  useKeys({"id", "Class Name", "script"});
  auto reader = QKModelComponentParticles::create();
  reader->setScript("kept");
  reader->unpackAttributes(wire_.receivedEntry("id", msgpack::object(3u)));
  EXPECT_EQ(reader->script(), "kept");
  useKeys({"id", "Class Name"});  // a dictionary without the key
  reader->unpackAttributes(wire_.receivedEntry("id", msgpack::object(3u)));
  EXPECT_EQ(reader->script(), "kept");
}

TEST_F(ParticleEffects, AScriptOfBytesIsReadAndOneOfAnotherTypeIsRefused) {
  useKeys({"id", "script"});
  auto reader = QKModelComponentParticles::create();
  // The array has no terminating zero, so the length 2 goes along with the pointer. A raw_ref
  // becomes a msgpack object of bytes, which differs from the text type that packing writes.
  const char bytes[] = {'f', 'x'};
  PackWire wire;
  reader->unpackAttributes(wire.receivedEntry("script", msgpack::object(msgpack::type::raw_ref(bytes, 2))));
  EXPECT_EQ(reader->script(), "fx");
  // A number is neither text nor bytes. The conversion fails before the script is assigned, so the
  // text from the previous read is still there afterwards.
  EXPECT_THROW(reader->unpackAttributes(wire.receivedEntry("script", msgpack::object(5))), msgpack::type_error);
  EXPECT_EQ(reader->script(), "fx");
}

TEST_F(ParticleEffects, ACopyCarriesTheScript) {
  auto particles = QKModelComponentParticles::create();
  particles->setScript("copied");
  auto copy = modelCastExact<QKModelComponentParticles>(particles->clone(false, false));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->script(), "copied");
  // The copy keeps its place in the type hierarchy: it is exactly a QKModelComponentParticles and
  // still counts as a kind of its base component.
  EXPECT_TRUE(copy->isKindOf(QKBaseModelComponentParticles::staticTypeId()));
}

// --- post effects ------------------------------------------------------------------------------

class EffectComponents : public DataLayerTest {};

// Of the four combinations, just enabled and unconnected gives true. A connection on "Enabled"
// stops the effect from running by itself even while the stored value is true.
TEST_F(EffectComponents, PostEffectsRunOnlyWhenEnabledAndUnconnected) {
  struct Case {
    bool enabled;
    bool connected;
    bool runs;
  };
  for (const Case& test :
       {Case{true, false, true}, Case{true, true, false}, Case{false, false, false}, Case{false, true, false}}) {
    // Both models are made anew for each case, so a connection made in one case can't reach the
    // next.
    auto effects = QKModelComponentPostEffects::create();
    auto timer = QKModelComponentTimer::create();
    attributeExactly<QKAttributeBool>(*effects, "Enabled").setValue(test.enabled, true);
    if (test.connected) timer->findAttribute("Timeout")->connect(effects->findAttribute("Enabled"), true);
    EXPECT_EQ(effects->enabledAndUnconnected(), test.runs) << test.enabled << test.connected;
  }
  // With nothing set and nothing connected the answer is true, so the switch starts out enabled.
  EXPECT_TRUE(QKModelComponentPostEffects::create()->enabledAndUnconnected());
}

TEST_F(EffectComponents, BlurCountsAreReadAsInts) {
  auto blur = QKModelComponentGaussianBlurEffect::create();
  EXPECT_EQ(blur->passetsCount(), 5);
  EXPECT_EQ(blur->blurSize(), 5);
  EXPECT_EQ(blur->horizontalOffset(), engine::Vec2(1.0f, 1.0f));
  EXPECT_EQ(blur->verticalOffset(), engine::Vec2(1.0f, 1.0f));
  // The attribute holds an unsigned number and the getter returns an int, so the value is set as
  // 9u and compared with a plain 9.
  attributeExactly<QKAttributeUInt>(*blur, "Blur Size").setValue(9u, true);
  EXPECT_EQ(blur->blurSize(), 9);
  auto simple = QKModelComponentSimpleEffects::create();
  EXPECT_EQ(simple->kernelEffect(), "");
  EXPECT_FALSE(simple->grayscale());
}

// --- group copies ------------------------------------------------------------------------------

// A group of a timer P and a delay Q, P's "Timeout" feeding Q's "In", Q's "Out" feeding its own
// "Reset", and P's "Timeout" also feeding an outside delay.
class GroupCopy : public DataLayerTest {
 protected:
  // The base fixture is set up first, before any model is created. The connections then cover
  // three situations a copy has to tell apart: child to sibling, child to itself, and child to a
  // model outside the group.
  void SetUp() override {
    DataLayerTest::SetUp();
    group = QKModelComponentGroup::create();
    producer = QKModelComponentTimer::create();
    consumer = QKModelComponentDelay::create();
    outside = QKModelComponentDelay::create();
    group->addChild(producer, true);
    group->addChild(consumer, true);
    // The order of these calls matters to the tests: the list of "Timeout" is expected to hold the
    // consumer's "In" first and the outside "In" second.
    producer->findAttribute("Timeout")->connect(consumer->findAttribute("In"), true);
    consumer->findAttribute("Out")->connect(consumer->findAttribute("Reset"), true);
    producer->findAttribute("Timeout")->connect(outside->findAttribute("In"), true);
  }

  // Copies the connection list in its order, so that a comparison catches a missing partner, an
  // extra one and a changed order alike. The attribute must exist, as the result of the lookup is
  // used without a check.
  static std::vector<const QKBaseAttribute*> partners(const QKModel& model, const std::string& name) {
    const auto& list = model.findAttribute(name)->connections();
    return {list.begin(), list.end()};
  }

  std::shared_ptr<QKModelComponentGroup> group;
  std::shared_ptr<QKModelComponentTimer> producer;
  std::shared_ptr<QKModelComponentDelay> consumer;
  std::shared_ptr<QKModelComponentDelay> outside;
};

TEST_F(GroupCopy, TheClonesConnectToEachOtherAndTheSourceKeepsItsConnections) {
  // With true as the first argument the children are cloned too; with false, as in the shallow
  // test below, the copy holds the very same child objects.
  std::shared_ptr<QKModel> copy = group->clone(true, false);
  ASSERT_EQ(copy->children().size(), 2u);
  const QKModel& producerCopy = *copy->children()[0];
  const QKModel& consumerCopy = *copy->children()[1];
  EXPECT_NE(&producerCopy, producer.get());
  // Between the clones.
  EXPECT_TRUE(producerCopy.findAttribute("Timeout")->isConnectedTo(consumerCopy.findAttribute("In")));
  // Being connected to the right clone isn't enough: a connection left over to the source's input
  // would let the copy drive the original group.
  EXPECT_FALSE(producerCopy.findAttribute("Timeout")->isConnectedTo(consumer->findAttribute("In")));
  // A child's connection to itself moves onto its clone.
  EXPECT_TRUE(consumerCopy.findAttribute("Out")->isConnectedTo(consumerCopy.findAttribute("Reset")));
  EXPECT_FALSE(consumerCopy.findAttribute("Out")->isConnectedTo(consumer->findAttribute("Reset")));
  // The outside input now hears both producers, as an attribute copy joins it.
  EXPECT_EQ(partners(*outside, "In"), (std::vector<const QKBaseAttribute*>{producer->findAttribute("Timeout"),
                                                                           producerCopy.findAttribute("Timeout")}));
  // The source group is as it was: no connection leads into the copy.
  EXPECT_EQ(partners(*producer, "Timeout"),
            (std::vector<const QKBaseAttribute*>{consumer->findAttribute("In"), outside->findAttribute("In")}));
  EXPECT_EQ(partners(*consumer, "In"), (std::vector<const QKBaseAttribute*>{producer->findAttribute("Timeout")}));
  EXPECT_EQ(partners(*consumer, "Out"), (std::vector<const QKBaseAttribute*>{consumer->findAttribute("Reset")}));
  // The complete lists are compared, so each of the clone's two inputs has exactly one partner and
  // that partner is a clone. A source output still attached next to it would show up here.
  EXPECT_EQ(partners(consumerCopy, "In"), (std::vector<const QKBaseAttribute*>{producerCopy.findAttribute("Timeout")}));
  EXPECT_EQ(partners(consumerCopy, "Reset"), (std::vector<const QKBaseAttribute*>{consumerCopy.findAttribute("Out")}));
}

TEST_F(GroupCopy, AShallowCopySharesTheChildrenAndChangesNoConnection) {
  std::shared_ptr<QKModel> copy = group->clone(false, false);
  // Pointer equality of the children shows that nothing was cloned. Connections belong to the
  // children's attributes, so sharing the children must leave the lists as SetUp() made them.
  EXPECT_EQ(copy->children(), (std::vector<std::shared_ptr<QKModel>>{producer, consumer}));
  EXPECT_EQ(partners(*producer, "Timeout"),
            (std::vector<const QKBaseAttribute*>{consumer->findAttribute("In"), outside->findAttribute("In")}));
  EXPECT_EQ(partners(*consumer, "Out"), (std::vector<const QKBaseAttribute*>{consumer->findAttribute("Reset")}));
}

TEST_F(GroupCopy, ASingleConnectionInputEndsWithTheClonedOutputOnly) {
  // An input limited to one connection can't hold the source's "Timeout" and the cloned one
  // together. The cloned input must end with the cloned producer, and the source input must not
  // lose its own partner on the way.
  consumer->findAttribute("In")->setMultiConnection(false);
  std::shared_ptr<QKModel> copy = group->clone(true, false);
  const QKModel& producerCopy = *copy->children()[0];
  const QKModel& consumerCopy = *copy->children()[1];
  EXPECT_EQ(partners(consumerCopy, "In"), (std::vector<const QKBaseAttribute*>{producerCopy.findAttribute("Timeout")}));
  EXPECT_EQ(partners(*consumer, "In"), (std::vector<const QKBaseAttribute*>{producer->findAttribute("Timeout")}));
}

TEST_F(GroupCopy, ANestedGroupIsCopiedWithItsOwnConnections) {
  auto outer = QKModelComponentGroup::create();
  // The group with the connections now sits one level down, so the clones must be joined at that
  // level too and not just among the direct children of the copied model.
  outer->addChild(group, true);
  std::shared_ptr<QKModel> copy = outer->clone(true, false);
  ASSERT_EQ(copy->children().size(), 1u);
  const QKModel& groupCopy = *copy->children()[0];
  ASSERT_EQ(groupCopy.children().size(), 2u);
  EXPECT_TRUE(
      groupCopy.children()[0]->findAttribute("Timeout")->isConnectedTo(groupCopy.children()[1]->findAttribute("In")));
  EXPECT_EQ(partners(*consumer, "In"), (std::vector<const QKBaseAttribute*>{producer->findAttribute("Timeout")}));
}

}  // namespace
