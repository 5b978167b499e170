// Level sections and entity linkers: the section's object list, readers and copies, the
// linker's references in their current and older stored forms, and a deep clone of a section
// whose linkers come to join the cloned entities.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/QKPackedMap.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObjectImages.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelEntityLinker.h"
#include "support/PackWire.h"
#include "support/TestModels.h"

namespace {

// Base fixture of the section tests, whose one helper reaches a section's float attributes by
// name.
class LevelSections : public DataLayerTest {
 protected:
  // The cast's result is dereferenced unchecked, so `name` must be that of a float attribute the
  // model has; a misspelt name crashes the test rather than failing it.
  static QKAttributeFloat& number(const QKModel& model, const std::string& name) {
    return *dynamic_cast<QKAttributeFloat*>(model.findAttribute(name));
  }
};

TEST_F(LevelSections, ANewSectionHasNoEndAndNothingPlaced) {
  auto section = QKModelLevelSection::create();
  // An end distance of -1 stands for "no end"; 0 could not, since it is also the start distance.
  EXPECT_EQ(section->endDistance(), -1.0f);
  EXPECT_EQ(section->startDistance(), 0.0f);
  EXPECT_EQ(section->width(), 0.0f);
  EXPECT_FALSE(section->initSection() || section->muted() || section->solo());
  EXPECT_EQ(section->cooldownCounter, 0);
  EXPECT_EQ(section->placedDistance, 0.0f);
  EXPECT_TRUE(section->objectModels().empty());
}

TEST_F(LevelSections, TheObjectListFollowsTheObjectChildren) {
  auto section = QKModelLevelSection::create();
  auto a = QKModelObjectImage::create();
  auto b = QKModelEntityAsset::create();
  auto c = QKModelObjectImage::create();
  for (const std::shared_ptr<QKModel>& child : std::vector<std::shared_ptr<QKModel>>{a, b, c}) {
    section->addChild(child, true);
  }
  // The entity asset `b` is a child too but no object, so the list skips it. `objectAt` counts in
  // this list and not among the children: `c` is child 2 but object 1.
  EXPECT_EQ(section->objectModels(), (std::vector<std::shared_ptr<QKModel>>{a, c}));
  EXPECT_EQ(section->objectAt(1), c);
  // An index past the end gives null instead of throwing.
  EXPECT_EQ(section->objectAt(2), nullptr);
  section->removeChild(a, true);
  EXPECT_EQ(section->objectModels(), (std::vector<std::shared_ptr<QKModel>>{c}));
  section->removeAllChildren(true);
  EXPECT_TRUE(section->objectModels().empty());
}

TEST_F(LevelSections, PlayCooldownIsTruncatedTowardZero) {
  auto section = QKModelLevelSection::create();
  // The negative case tells truncation from rounding down: -1.5 reads as -1, where a floor would
  // give -2.
  for (auto [stored, read] : {std::pair{2.9f, 2}, std::pair{-1.5f, -1}, std::pair{0.0f, 0}}) {
    number(*section, "Play Cooldown").setValue(stored, true);
    EXPECT_EQ(section->playCooldown(), read) << stored;
  }
}

TEST_F(LevelSections, SettersNotifyOnlyAChange) {
  auto section = QKModelLevelSection::create();
  RecordingConsumer consumer;
  section->addConsumer(&consumer);
  // A new section is neither muted nor solo, so these first two calls change nothing and must
  // leave no event; the two recorded come from the calls with true.
  section->setMuted(false);
  section->setSolo(false);
  section->setMuted(true);
  section->setSolo(true);
  EXPECT_EQ(consumer.events, (std::vector<std::string>{"attributeChanged Muted 0", "attributeChanged Solo 0"}));
  // The consumer is declared after the section and so is destroyed before it; it has to be taken
  // off while it still exists.
  section->removeConsumer(&consumer);
}

TEST_F(LevelSections, ACopyKeepsThePlayStateAndGetsObjectsOnlyWithChildren) {
  auto section = QKModelLevelSection::create();
  section->cooldownCounter = 3;
  section->placedDistance = 120.5f;
  section->addChild(QKModelObjectImage::create(), true);
  // The copy takes over the play state but no children, so its object list must be empty too and
  // not name the source's image.
  auto copy = QKModelLevelSection::createCopy(*section);
  EXPECT_EQ(copy->cooldownCounter, 3);
  EXPECT_EQ(copy->placedDistance, 120.5f);
  EXPECT_TRUE(copy->objectModels().empty());
  // With both flags false the clone holds the very same child objects: the comparisons below are
  // of pointers, not of contents.
  auto shallow = modelCastExact<QKModelLevelSection>(section->clone(false, false));
  EXPECT_EQ(shallow->children(), section->children());
  EXPECT_EQ(shallow->objectModels(), section->objectModels());
}

// A registered section with two entity assets, an image and a linker joining the two entities,
// and an entity asset outside it.
class SectionClone : public LevelSections {
 protected:
  // Child order matters to the tests, which find clones by position: first entity 0, image 1,
  // linker 2, second entity 3. The linker stands before the second entity on purpose of the check:
  // joining its ends as each child is cloned in turn would find no clone of the second yet.
  void SetUp() override {
    LevelSections::SetUp();
    section = QKModelLevelSection::create();
    first = QKModelEntityAsset::create();
    second = QKModelEntityAsset::create();
    outside = controller()->createModel<QKModelEntityAsset>();
    linker = QKModelEntityLinker::create();
    section->addChild(first, true);
    section->addChild(QKModelObjectImage::create(), true);
    section->addChild(linker, true);
    section->addChild(second, true);
    controller()->addModel(section, QKModel::kAppend);
  }

  std::shared_ptr<QKModelLevelSection> section;
  std::shared_ptr<QKModelEntityAsset> first;
  std::shared_ptr<QKModelEntityAsset> second;
  std::shared_ptr<QKModelEntityAsset> outside;
  std::shared_ptr<QKModelEntityLinker> linker;
};

TEST_F(SectionClone, ADeepCloneJoinsTheClonedEntities) {
  linker->setEntities(first, second);
  // The linker's ends must move from the source's entities to their clones, which is possible once
  // both clones exist.
  auto clone = modelCastExact<QKModelLevelSection>(section->clone(true, true));
  ASSERT_EQ(clone->children().size(), 4u);
  auto clonedFirst = modelCastExact<QKModelEntityAsset>(clone->children()[0]);
  auto clonedLinker = modelCastExact<QKModelEntityLinker>(clone->children()[2]);
  auto clonedSecond = modelCastExact<QKModelEntityAsset>(clone->children()[3]);
  ASSERT_TRUE(clonedFirst && clonedLinker && clonedSecond);
  EXPECT_NE(clonedFirst, first);
  EXPECT_EQ(clonedLinker->entityA(), clonedFirst);
  EXPECT_EQ(clonedLinker->entityB(), clonedSecond);
  EXPECT_EQ(linker->entityA(), first);  // the source's linker is left alone
  // One back link, from the source's own linker; a cloned linker still joined to the source's
  // entity would make it two.
  EXPECT_EQ(first->referencingAttributes().size(), 1u);
  EXPECT_EQ(clonedFirst->referencingAttributes(),
            std::vector<QKBaseAttribute*>{clonedLinker->findAttribute("Entity A")});
  EXPECT_EQ(clone->objectModels().size(), 1u);
  // After this clone, made with the second flag true, the controller finds the cloned linker by
  // its id.
  EXPECT_EQ(controller()->getModel(clonedLinker->id()), clonedLinker);
}

TEST_F(SectionClone, ALinkerEndOutsideTheSectionKeepsItsEntity) {
  // `outside` is no child of the section, so the clone has no counterpart to swap in: end A keeps
  // the original entity, and the empty end B stays empty.
  linker->setEntities(outside, nullptr);
  auto clone = modelCastExact<QKModelLevelSection>(section->clone(true, false));
  auto clonedLinker = modelCastExact<QKModelEntityLinker>(clone->children()[2]);
  EXPECT_EQ(clonedLinker->entityA(), outside);
  EXPECT_EQ(clonedLinker->entityB(), nullptr);
}

TEST_F(SectionClone, CopyingChildrenReplacesTheChildrenTheSectionHad) {
  auto target = QKModelLevelSection::create();
  // This image must be gone after the copy; if the children were added to it, the target would
  // have five children and two objects instead of four and one.
  target->addChild(QKModelObjectImage::create(), true);
  target->copyChildrenFrom(section, false, false, true);
  EXPECT_EQ(target->children(), section->children());
  EXPECT_EQ(target->objectModels(), section->objectModels());
}

// --- linker references --------------------------------------------------------------------------

class EntityLinkers : public DataLayerTest {
 protected:
  // The keys cover both stored forms: "Entity A" and "Entity B" lead to a map of their own,
  // "entityA" and "entityB" directly to an id.
  void SetUp() override {
    DataLayerTest::SetUp();
    useKeys({"id", "value", "Entity A", "Entity B", "entityA", "entityB", "overridden"});
    entity = controller()->createModel<QKModelEntityAsset>();
    camera = controller()->createModel<QKModelCamera>();
    linker = controller()->createModel<QKModelEntityLinker>();
  }
  // A linker connections map: each attribute name with its own map, or a top-level id.
  struct Entry {
    const char* key;
    bool asReference;  // under the attribute's map as "value"; else a top-level id
    bool withValue;    // a reference map without "value" when false
    // Not written when `asReference` is true and `withValue` is false.
    std::uint32_t id;
  };
  // Builds the map a linker reads. An entry {"Entity A", true, true, 7} becomes "Entity A":
  // {"overridden": false, "value": 7}; {"entityB", false, true, 7} becomes "entityB": 7, and its
  // `withValue` is not looked at.
  QKPackedMap connections(const std::vector<Entry>& entries) {
    QKPackedMap map(zone);
    map.addUInt("id", linker->id());
    for (const Entry& entry : entries) {
      if (!entry.asReference) {
        map.addUInt(entry.key, entry.id);
        continue;
      }
      QKPackedMap reference(zone);
      reference.addBool("overridden", false);
      if (entry.withValue) reference.addUInt("value", entry.id);
      map.addMap(entry.key, reference);
    }
    // The linker is given the map as it comes back from the wire helper, not the one built here.
    return wire.received(map);
  }

  std::shared_ptr<QKModelEntityAsset> entity;
  std::shared_ptr<QKModelCamera> camera;
  std::shared_ptr<QKModelEntityLinker> linker;
  PackWire wire;
  msgpack::zone zone;
};

TEST_F(EntityLinkers, ANewLinkerJoinsNothing) {
  EXPECT_EQ(linker->entityA(), nullptr);
  EXPECT_EQ(linker->entityB(), nullptr);
  EXPECT_EQ(linker->type(), "");
  EXPECT_EQ(linker->hingeAxis(), "");
}

TEST_F(EntityLinkers, AReferenceResolvesOnlyToAnEntityAsset) {
  // Both ids belong to registered models, but the camera is of the wrong class for a linker's end,
  // so B stays empty.
  linker->unpackConnections(
      connections({{"Entity A", true, true, entity->id()}, {"Entity B", true, true, camera->id()}}));
  EXPECT_EQ(linker->entityA(), entity);
  EXPECT_EQ(entity->referencingAttributes(), std::vector<QKBaseAttribute*>{linker->findAttribute("Entity A")});
  EXPECT_EQ(linker->entityB(), nullptr);
  // An id that resolves to no model empties the end instead of keeping the old entity, and the
  // entity's back link goes with it.
  linker->unpackConnections(connections({{"Entity A", true, true, 999}}));
  EXPECT_EQ(linker->entityA(), nullptr);
  EXPECT_TRUE(entity->referencingAttributes().empty());
}

TEST_F(EntityLinkers, AMapWithoutValueEmptiesTheReferenceAndNoMapLeavesIt) {
  linker->setEntities(entity, entity);
  // A's map is there without a "value", which empties A; B has no map at all, which leaves it as
  // it was. The 0 is a filler.
  linker->unpackConnections(connections({{"Entity A", true, false, 0}}));
  EXPECT_EQ(linker->entityA(), nullptr);
  EXPECT_EQ(linker->entityB(), entity);
}

TEST_F(EntityLinkers, TheOlderTopLevelIdsWinAndAreNotified) {
  auto other = controller()->createModel<QKModelEntityAsset>();
  RecordingConsumer consumer;
  linker->addConsumer(&consumer);
  // B is given in both forms with different entities, and the top-level id decides. A's older id
  // names a camera, so A stays null; as it was null before, no event tells of it.
  linker->unpackConnections(connections({{"Entity B", true, true, other->id()},
                                         {"entityB", false, true, entity->id()},
                                         {"entityA", false, true, camera->id()}}));
  EXPECT_EQ(linker->entityB(), entity);
  EXPECT_EQ(linker->entityA(), nullptr);
  // Whatever the current form linked first must be unlinked again when the older id replaces it.
  EXPECT_TRUE(other->referencingAttributes().empty());
  // The current form's reading is silent; the older key's change is told.
  EXPECT_EQ(consumer.events, std::vector<std::string>{"attributeChanged Entity B 0"});
  linker->removeConsumer(&consumer);
}

TEST_F(EntityLinkers, AnOlderIdThatIsNoPositiveNumberThrows) {
  // Built by hand because `connections` writes unsigned ids and could not hold -3.
  QKPackedMap map(zone);
  map.addInt("entityA", -3);
  EXPECT_THROW(linker->unpackConnections(wire.received(map)), msgpack::type_error);
}

TEST_F(EntityLinkers, SetEntitiesNotifiesEachChangedEndAndDestructionReleasesTheBackLinks) {
  // This entity is not registered with the controller: `setEntities` takes the models themselves,
  // so no lookup by id is needed.
  auto other = QKModelEntityAsset::create();
  RecordingConsumer consumer;
  linker->addConsumer(&consumer);
  // Three calls, three events: the first changes both ends, the second repeats the same pair and
  // is silent, the third changes B alone.
  linker->setEntities(entity, other);
  linker->setEntities(entity, other);
  linker->setEntities(entity, nullptr);
  EXPECT_EQ(consumer.events, (std::vector<std::string>{"attributeChanged Entity A 0", "attributeChanged Entity B 0",
                                                       "attributeChanged Entity B 0"}));
  linker->removeConsumer(&consumer);
  // Joins both ends again, so that there are two back links for the destruction to release.
  linker->setEntities(entity, other);
  // The controller and the fixture each hold the linker; it is destroyed when the second of them
  // lets go, so both steps must come before the checks.
  controller()->removeModel(linker);
  linker.reset();
  EXPECT_TRUE(entity->referencingAttributes().empty());
  EXPECT_TRUE(other->referencingAttributes().empty());
}

}  // namespace
