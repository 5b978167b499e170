/*
 * Exercises the model base through small test kinds: identity and names, the attribute list, links
 * between parents and children, notification, cloning and casts. A typical test builds models,
 * attaches a RecordingConsumer, makes a change and compares the recorded strings with an exact
 * list, so a surplus or reordered event fails as well as a missing one. Those strings contain
 * model ids, which are given out in order of creation from 1, so moving a makeModel() line changes
 * the expected text. Links between models are held on both sides, and many tests therefore check
 * the parent and the child after a single call.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "model/QKModel.h"
#include "support/LogCapture.h"
#include "support/TestModels.h"

// Named only for its type id, as the model base does.

namespace {

// Claims the general settings' type id, which no model may take as a child.
class FakeGeneralSettings : public QKModelKind<FakeGeneralSettings, QKModel> {
 public:
  static constexpr char kClassName[] = "FakeGeneralSettings";
  using QKModelKind::QKModelKind;
  FakeGeneralSettings(const FakeGeneralSettings& source) : QKModelKind(source) {}
  // This answer is what keeps the model out of child lists. It has to be respected from the
  // parent's side and from the child's side alike.
  bool mayBeChild() const override { return false; }
};

using ModelIdentity = DataLayerTest;

TEST_F(ModelIdentity, ConsecutiveModelsTakeConsecutiveIdsAndACopyTakesTheNext) {
  auto first = makeModel();
  auto second = makeModel();
  EXPECT_EQ(first->id(), 1u);
  EXPECT_EQ(second->id(), 2u);
  // A copy draws a new id and does not share its source's. The counter holds the last id given out
  // and not the next free one, so it reads 3 after three models.
  auto copy = QKTestModel::createCopy(*first);
  EXPECT_EQ(copy->id(), 3u);
  EXPECT_EQ(controller()->runtimeIdCounter(), 3u);
}

TEST_F(ModelIdentity, ConstructionMakesNameFirstAndNotifiesNobody) {
  auto model = QKTestPortModel::create();
  EXPECT_EQ(model->name(), "Ports");
  EXPECT_EQ(attributeNames(*model), (std::vector<std::string>{"Name", "In", "Out", "Title"}));
  // Building a model attaches attributes, but that must not mark the controller as modified, or
  // merely creating a model would count as an edit.
  EXPECT_FALSE(controller()->isModified());
  auto start = makeModel("Start");
  EXPECT_EQ(start->name(), "Start");
  EXPECT_EQ(start->attributeAt(0)->name(), "Name");
}

TEST_F(ModelIdentity, SetNameNotifiesValueOnlyWhenTheNameChanges) {
  auto model = makeModel("Start");
  RecordingConsumer consumer;
  model->addConsumer(&consumer);
  // The model already has this name, so nothing is sent. Only the second call changes the value
  // and leaves the single event expected below.
  model->setName("Start");
  model->setName("Menu");
  EXPECT_EQ(model->name(), "Menu");
  EXPECT_EQ(consumer.events, (std::vector<std::string>{"attributeChanged Name 0"}));
}

TEST_F(ModelIdentity, ModelWithoutNameAttributeHasAnEmptyName) {
  auto model = makeModel("Start");
  // A removed attribute belongs to the caller, so the unique_ptr is there to delete it once the
  // model has let go.
  std::unique_ptr<QKBaseAttribute> name(model->findAttribute("Name"));
  model->removeAttribute(name.get());
  EXPECT_EQ(model->name(), "");
  // With no attribute to write to, the call does nothing. It neither fails nor creates a new
  // "Name".
  model->setName("ignored");
  EXPECT_EQ(model->name(), "");
}

TEST_F(ModelIdentity, CopyTakesAttributesInOrderAndItsSlotsPointAtItsOwn) {
  auto source = QKTestPortModel::create();
  source->title()->setValue("Menu", true);
  source->setName("Source");
  auto copy = QKTestPortModel::createCopy(*source);
  EXPECT_NE(copy->id(), source->id());
  EXPECT_EQ(attributeNames(*copy), attributeNames(*source));
  EXPECT_EQ(copy->name(), "Source");
  EXPECT_EQ(copy->title()->value(), "Menu");
  // The slots are the pointers behind input(), output() and title(). If a copy simply took them
  // over they would point into the source, and would dangle once the source is gone, so each must
  // lead to an attribute whose model is the copy.
  for (QKBaseAttribute* slot :
       {static_cast<QKBaseAttribute*>(copy->input()), static_cast<QKBaseAttribute*>(copy->output()),
        static_cast<QKBaseAttribute*>(copy->title())}) {
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->model(), copy.get());
  }
  EXPECT_EQ(copy->output()->connectionKind(), kConnectionOutput);
  // Nothing but the attributes is copied.
  EXPECT_TRUE(copy->children().empty());
  // The copy must know its own shared owner as soon as createCopy() returns, because linking
  // children depends on it.
  EXPECT_EQ(copy->sharedFromThis(), copy);
}

TEST_F(ModelIdentity, CopyTreatsAnAttributeOfAnotherClassAsMissing) {
  auto source = QKTestPortModel::create();
  // Swap the "Title" text for a plain port of the same name.
  std::unique_ptr<QKBaseAttribute> title(source->title());
  // The old attribute has to leave before its replacement is made, since a second "Title" in the
  // same model would throw.
  source->removeAttribute(title.get());
  new QKAttribute("Title", source.get());
  auto copy = QKTestPortModel::createCopy(*source);
  // The slot expects the text class and stays null when it finds another, although the attribute
  // itself was copied under that name. Code using title() on a copy cannot assume it is set.
  EXPECT_EQ(copy->title(), nullptr);
  EXPECT_NE(copy->findAttribute("Title"), nullptr);
}

// A kind that puts its first attribute in front of "Name".
inline constexpr auto kTestPlacedModelAttributes =
    qkAttributeTable(qkRow<QKAttribute>("Front").before("Name"), qkRow<QKAttribute>("Back"));

// The attributes come from a table, where before("Name") puts a row ahead of an attribute that a
// class further up has already added. Rows without a position go to the end.
class QKTestPlacedModel
    : public QKModelKind<QKTestPlacedModel, QKAttributeLevel<QKTestModel, kTestPlacedModelAttributes>> {
 public:
  static constexpr char kClassName[] = "QKTestPlacedModel";
  static constexpr char kDefaultName[] = "Placed";
  using QKModelKind::QKModelKind;
};

// A kind whose attributes clash with "Name".
inline constexpr auto kTestClashingModelAttributes =
    qkAttributeTable(qkRow<QKAttribute>("Extra"), qkRow<QKAttribute>("Name").before("Name"));

// The second row repeats a name the base class has already used. Its position makes no difference:
// the duplicate is refused in the constructor, so no object of this kind can be made.
class QKTestClashingModel
    : public QKModelKind<QKTestClashingModel, QKAttributeLevel<QKTestModel, kTestClashingModelAttributes>> {
 public:
  static constexpr char kClassName[] = "QKTestClashingModel";
  static constexpr char kDefaultName[] = "Clash";
  using QKModelKind::QKModelKind;
};

TEST_F(ModelIdentity, KindMayPlaceAnAttributeInFrontAndItsCopyKeepsTheOrder) {
  auto model = QKTestPlacedModel::create();
  EXPECT_EQ(attributeNames(*model), (std::vector<std::string>{"Front", "Name", "Back"}));
  EXPECT_EQ(model->name(), "Placed");
  auto copy = QKTestPlacedModel::createCopy(*model);
  EXPECT_EQ(attributeNames(*copy), (std::vector<std::string>{"Front", "Name", "Back"}));
  EXPECT_EQ(copy->attr<"Front">()->model(), copy.get());
}

TEST_F(ModelIdentity, DuplicateAttributeNameLeavesTheModelConstructor) {
  try {
    QKTestClashingModel::create();
    // Reached only if create() returns. By default FAIL() records the failure and leaves the
    // function without throwing, so the handler below does not swallow it.
    FAIL() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "QKModel::addAttribute - an attribute with the same name is already added");
  }
}

// --- attribute list ---------------------------------------------------------------------------

struct AddAttributeCase {
  // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
  const char* label;
  unsigned index;
  std::vector<std::string> expected;
};

class AddAttributeAt : public DataLayerTest, public ::testing::WithParamInterface<AddAttributeCase> {};

TEST_P(AddAttributeAt, PlacesTheAttribute) {
  auto model = makeModel("m");
  new QKAttribute("A", model.get());
  new QKAttribute("B", model.get());
  // Made without a model, because passing one to the constructor would attach the attribute at the
  // end at once and leave no index to test.
  auto* added = new QKAttribute("X", nullptr);
  model->addAttribute(added, GetParam().index);
  EXPECT_EQ(attributeNames(*model), GetParam().expected);
  EXPECT_EQ(added->model(), model.get());
}

// Indexes count "Name" as 0, so index 2 puts "X" between "A" and "B". The list has three entries,
// so index 3 is already the end, and a larger one such as 7 appends as well and does not fail.
INSTANTIATE_TEST_SUITE_P(Model, AddAttributeAt,
                         ::testing::Values(AddAttributeCase{"first", 0, {"X", "Name", "A", "B"}},
                                           AddAttributeCase{"inside", 2, {"Name", "A", "X", "B"}},
                                           AddAttributeCase{"last_index", 3, {"Name", "A", "B", "X"}},
                                           AddAttributeCase{"past_the_end", 7, {"Name", "A", "B", "X"}},
                                           AddAttributeCase{"append", QKModel::kAppend, {"Name", "A", "B", "X"}}),
                         [](const auto& info) { return std::string(info.param.label); });

using ModelAttributes = DataLayerTest;

TEST_F(ModelAttributes, AddingTheSameAttributeAgainDoesNotMoveIt) {
  auto model = makeModel("m");
  auto* a = new QKAttribute("A", model.get());
  new QKAttribute("B", model.get());
  // The same object is recognised before the check for duplicate names, so this neither throws nor
  // moves "A" behind "B".
  model->addAttribute(a, QKModel::kAppend);
  EXPECT_EQ(attributeNames(*model), (std::vector<std::string>{"Name", "A", "B"}));
}

TEST_F(ModelAttributes, DuplicateNameThrowsAndLeavesTheListUnchanged) {
  auto model = makeModel("m");
  new QKAttribute("A", model.get());
  // The model does not take over an attribute it refuses, so the unique_ptr stays responsible for
  // it after the throw.
  std::unique_ptr<QKAttribute> other(new QKAttribute("A", nullptr));
  try {
    model->addAttribute(other.get(), 0);
    FAIL() << "no exception";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "QKModel::addAttribute - an attribute with the same name is already added");
  }
  EXPECT_EQ(attributeNames(*model), (std::vector<std::string>{"Name", "A"}));
  // The same error leaves a constructor; the model keeps its list.
  EXPECT_THROW(new QKAttribute("A", model.get()), std::logic_error);
  EXPECT_EQ(model->attributesCount(), 2u);
}

TEST_F(ModelAttributes, AttributeRefusedByItsNewModelIsLeftDetached) {
  auto from = makeModel("from");
  auto to = makeModel("to");
  new QKAttribute("Port", to.get());
  std::unique_ptr<QKAttribute> moving(new QKAttribute("Port", from.get()));
  // The attribute leaves its old model before the new one refuses it, and the move is not undone.
  // It ends up in neither, so whoever catches the error has to keep or delete it.
  EXPECT_THROW(moving->setModel(to.get()), std::logic_error);
  EXPECT_EQ(moving->model(), nullptr);
  EXPECT_FALSE(from->hasAttribute("Port"));
  EXPECT_EQ(to->attributesCount(), 2u);
}

TEST_F(ModelAttributes, LookupsAnswerNullOrMinusOneWhenNothingMatches) {
  auto model = makeModel("m");
  QKAttribute outside("Outside", nullptr);
  EXPECT_EQ(model->findAttribute("Missing"), nullptr);
  EXPECT_FALSE(model->hasAttribute("Missing"));
  // The model has one attribute, "Name", at index 0, so index 1 is already past the end and gives
  // null.
  EXPECT_EQ(model->attributeAt(1), nullptr);
  EXPECT_EQ(model->attributeIndex(&outside), -1);
  EXPECT_EQ(model->attributeIndex(model->findAttribute("Name")), 0);
}

TEST_F(ModelAttributes, MovingAnAttributeDetachesItFromOneModelAndAttachesItToTheOther) {
  auto from = makeModel("from");
  auto to = makeModel("to");
  RecordingConsumer fromEvents, toEvents;
  from->addConsumer(&fromEvents);
  to->addConsumer(&toEvents);
  auto* moving = new QKAttribute("Port", from.get());
  // Adding to a new model also removes the attribute from the old one, so the caller needs no
  // removeAttribute() first.
  to->addAttribute(moving, QKModel::kAppend);
  EXPECT_FALSE(from->hasAttribute("Port"));
  EXPECT_EQ(moving->model(), to.get());
  // The recorder was attached before the attribute was made, so the old model reports both the
  // arrival, 4, and the departure, 5.
  EXPECT_EQ(fromEvents.events, (std::vector<std::string>{"attributeChanged Port 4", "attributeChanged Port 5"}));
  EXPECT_EQ(toEvents.events, (std::vector<std::string>{"attributeChanged Port 4"}));
}

TEST_F(ModelAttributes, RemovedAttributeHasNoModelAndBelongsToTheCaller) {
  auto model = makeModel("m");
  RecordingConsumer events;
  model->addConsumer(&events);
  std::unique_ptr<QKAttribute> port(new QKAttribute("Port", model.get()));
  // Drops the event from attaching the port, so that only the removal is compared below.
  events.events.clear();
  model->removeAttribute(port.get());
  EXPECT_EQ(port->model(), nullptr);
  EXPECT_FALSE(model->hasAttribute("Port"));
  EXPECT_EQ(events.events, (std::vector<std::string>{"attributeChanged Port 5"}));
  model->removeAttribute(port.get());  // not in the list: nothing happens
  EXPECT_EQ(events.events.size(), 1u);
}

TEST_F(ModelAttributes, ReferencingAttributesAreKeptOnceAndRemovedByFirstOccurrence) {
  auto model = makeModel("m");
  QKAttribute a("A", nullptr), b("B", nullptr);
  model->addReferencingAttribute(&a);
  model->addReferencingAttribute(&b);
  // The second addition of the same attribute is ignored, so one removal is enough to clear it.
  // The extra removal below finds nothing and must not take out its neighbour.
  model->addReferencingAttribute(&a);
  EXPECT_EQ(model->referencingAttributes(), (std::vector<QKBaseAttribute*>{&a, &b}));
  model->removeReferencingAttribute(&a);
  model->removeReferencingAttribute(&a);
  EXPECT_EQ(model->referencingAttributes(), (std::vector<QKBaseAttribute*>{&b}));
}

// --- children and parents -------------------------------------------------------------------

using ModelChildren = DataLayerTest;

TEST_F(ModelChildren, InsertChildPlacesTheChildAndLinksBothSides) {
  auto parent = makeModel("p");
  auto a = makeModel("a"), b = makeModel("b"), c = makeModel("c");
  parent->addChild(a, false);
  parent->addChild(b, false);
  parent->insertChild(c, 1, false);
  EXPECT_EQ(raw(parent->children()), (std::vector<QKModel*>{a.get(), c.get(), b.get()}));
  EXPECT_EQ(parent->childIndex(c.get()), 1u);
  // A model that is not a child gives the number of children, here 3, and not -1 as
  // attributeIndex() does. Compare the result with the size before using it as an index.
  EXPECT_EQ(parent->childIndex(parent.get()), 3u);
  EXPECT_TRUE(c->hasParent(parent.get()));
  EXPECT_EQ(c->firstParent(), parent);
}

TEST_F(ModelChildren, InsertChildNotifiesChildAddedThenModelChanged) {
  auto parent = makeModel("p");
  auto child = makeModel("c");
  RecordingConsumer events;
  parent->addConsumer(&events);
  parent->addChild(child, false);
  // The silent flag holds back only modelChanged. The addition itself is still announced, so the
  // third event names the child with id 3 and nothing follows it.
  parent->addChild(makeModel("silent"), true);
  EXPECT_EQ(events.events, (std::vector<std::string>{"childAdded 1 2", "modelChanged 1", "childAdded 1 3"}));
}

TEST_F(ModelChildren, ChildAlreadyPresentEmptyPointerOrGeneralSettingsChangeNothing) {
  auto parent = makeModel("p");
  auto child = makeModel("c");
  parent->addChild(child, false);
  RecordingConsumer events;
  parent->addConsumer(&events);
  LogCapture log;
  // The child is already in the list, so asking for position 0 does not move it.
  parent->insertChild(child, 0, false);
  parent->addChild(nullptr, false);
  auto settings = makeModel<FakeGeneralSettings>("settings");
  parent->addChild(settings, false);
  // The same refusal has to hold when the link is asked for from the child's side, or the rule
  // could be bypassed.
  settings->addParent(parent, false);
  EXPECT_EQ(raw(parent->children()), (std::vector<QKModel*>{child.get()}));
  EXPECT_TRUE(settings->parents().empty());
  EXPECT_TRUE(events.events.empty());
  // These cases count as ordinary calls without effect and write no log line, whereas an attempted
  // cycle does.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ModelChildren, ChildThatAddsAParentFromItsOwnSideEndsLastWithOneLink) {
  auto parent = makeModel("p");
  parent->addChild(makeModel("first"), true);
  auto child = makeModel("c");
  RecordingConsumer events;
  parent->addConsumer(&events);
  child->addParent(parent, false);
  // The repeated call finds the link in place. It adds no second entry on either side and sends no
  // further events.
  child->addParent(parent, false);
  EXPECT_EQ(parent->children().back(), child);
  EXPECT_EQ(parent->children().size(), 2u);
  EXPECT_EQ(child->parents().size(), 1u);
  EXPECT_EQ(events.events, (std::vector<std::string>{"childAdded 1 3", "modelChanged 1"}));
}

TEST_F(ModelChildren, SilentRemoveSendsChildRemovedOnlyAndKeepsOtherParents) {
  auto remover = makeModel("remover");
  auto keeper = makeModel("keeper");
  auto child = makeModel("c");
  remover->addChild(child, true);
  keeper->addChild(child, true);
  RecordingConsumer events;
  remover->addConsumer(&events);
  // Only the link to this parent is cut. The child stays with the keeper, and the silent flag
  // again drops modelChanged but not childRemoved.
  remover->removeChild(child, true);
  EXPECT_EQ(events.events, (std::vector<std::string>{"childRemoved 1 3"}));
  EXPECT_FALSE(child->hasParent(remover.get()));
  EXPECT_EQ(raw(child->parents()), (std::vector<QKModel*>{keeper.get()}));
  remover->removeChild(child, false);  // no longer a child: nothing
  EXPECT_EQ(events.events.size(), 1u);
}

TEST_F(ModelChildren, RemoveParentFromTheChildSideDropsBothLinks) {
  auto parent = makeModel("p");
  auto child = makeModel("c");
  parent->addChild(child, true);
  RecordingConsumer events;
  parent->addConsumer(&events);
  // Called on the child, yet the parent is the one that loses an entry and sends the events, in
  // the same order as for a removal from its own side.
  child->removeParent(parent, false);
  EXPECT_TRUE(parent->children().empty());
  EXPECT_TRUE(child->parents().empty());
  EXPECT_EQ(events.events, (std::vector<std::string>{"childRemoved 1 2", "modelChanged 1"}));
}

TEST_F(ModelChildren, RemoveAllChildren) {
  auto parent = makeModel("p");
  RecordingConsumer events;
  parent->addConsumer(&events);
  // With no children there is nothing to report, so even a call that is not silent sends no event.
  parent->removeAllChildren(false);
  EXPECT_TRUE(events.events.empty());

  auto a = makeModel("a"), b = makeModel("b");
  parent->addChild(a, true);
  parent->addChild(b, true);
  events.events.clear();
  parent->removeAllChildren(false);
  EXPECT_TRUE(parent->children().empty());
  EXPECT_TRUE(a->parents().empty());
  EXPECT_TRUE(b->parents().empty());
  // Clearing the list sends a single event that names the parent and then the removed children,
  // here 1 followed by 2 and 3, in place of one event per child.
  EXPECT_EQ(events.events, (std::vector<std::string>{"childrenRemoved 1 2 3", "modelChanged 1"}));
}

TEST_F(ModelChildren, ChildrenOfADestroyedParentHaveNoLiveParent) {
  auto child = makeModel("c");
  {
    auto parent = makeModel("p");
    parent->addChild(child, true);
  }
  EXPECT_EQ(child->firstParent(), nullptr);
  EXPECT_TRUE(child->parents().empty());
}

TEST_F(ModelChildren, HasChildSearchesDescendantsOnlyWhenRecursive) {
  auto root = makeModel("root");
  auto middle = makeModel("middle");
  auto leaf = makeModel("leaf");
  root->addChild(middle, true);
  middle->addChild(leaf, true);
  EXPECT_TRUE(root->hasChild(middle.get(), false));
  EXPECT_FALSE(root->hasChild(leaf.get(), false));
  EXPECT_TRUE(root->hasChild(leaf.get(), true));
  // The recursive search goes downwards only. A model's ancestor is not found from below.
  EXPECT_FALSE(leaf->hasChild(root.get(), true));
}

// A model must not become its own child or the child of one of its descendants: the
// shared pointers would keep the cycle alive for ever and every walk over it would not end.
struct CycleCase {
  const char* label;
  int parentDepth;  // the would-be parent: 0 root, 1 middle, 2 leaf
  int childDepth;   // the would-be child
  bool fromChildSide;
};

// Each case runs on a chain in which the root holds the middle and the middle holds the leaf. The
// depths pick the two models to link, and the flag picks which of them is asked.
class ModelCycles : public DataLayerTest, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(ModelCycles, AreRefusedWithALogLine) {
  std::shared_ptr<QKModel> chain[] = {makeModel("root"), makeModel("middle"), makeModel("leaf")};
  chain[0]->addChild(chain[1], true);
  chain[1]->addChild(chain[2], true);
  const auto& parent = chain[GetParam().parentDepth];
  const auto& child = chain[GetParam().childDepth];
  // The counts are taken before the attempt because the chain already has links. A refusal must
  // leave these as they were, not leave the lists empty.
  std::size_t childrenBefore = parent->children().size();
  std::size_t parentsBefore = child->parents().size();
  RecordingConsumer events;
  parent->addConsumer(&events);
  LogCapture log;
  // Both entry points need the check. Guarding only addChild() would still let addParent() close a
  // loop.
  if (GetParam().fromChildSide) {
    child->addParent(parent, false);
  } else {
    parent->addChild(child, false);
  }
  EXPECT_EQ(parent->children().size(), childrenBefore);
  EXPECT_EQ(child->parents().size(), parentsBefore);
  EXPECT_TRUE(events.events.empty());
  EXPECT_TRUE(log.containsFragment("a model cannot be a child of itself or of its descendant"));
}

// With parent depth 2 and child depth 0 the leaf would hold the root, giving root, middle, leaf
// and root again. A check of direct children alone would miss that loop, since the leaf is two
// steps below the root.
INSTANTIATE_TEST_SUITE_P(Model, ModelCycles,
                         ::testing::Values(CycleCase{"self_as_child", 1, 1, false},
                                           CycleCase{"self_as_parent", 1, 1, true},
                                           CycleCase{"parent_under_its_child", 2, 1, false},
                                           CycleCase{"root_under_its_leaf", 2, 0, false},
                                           CycleCase{"root_under_its_leaf_from_root", 2, 0, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ModelChildren, LinksNeedBothModelsOwnedBySharedPointers) {
  auto owned = makeModel("owned");
  // Lives on the stack, so no shared pointer owns it and it cannot hand one out for the link. The
  // call must leave both sides untouched, because half a link would be worse than none.
  QKTestModel loose("loose");
  LogCapture log;
  loose.addChild(owned, false);
  EXPECT_TRUE(loose.children().empty());
  EXPECT_TRUE(owned->parents().empty());
  EXPECT_TRUE(log.containsFragment("the model has no shared owner"));
}

// --- notification ---------------------------------------------------------------------------

class SelfRemovingConsumer : public RecordingConsumer {
 public:
  explicit SelfRemovingConsumer(QKModel* model) : model_(model) {}
  // Unregisters in the middle of the round that is calling it, so the model's loop over its
  // consumers has to survive a change to the list.
  void modelChanged(const std::shared_ptr<QKModel>& model) override {
    RecordingConsumer::modelChanged(model);
    model_->removeConsumer(this);
  }

 private:
  QKModel* model_;
};

using ModelNotification = DataLayerTest;

TEST_F(ModelNotification, ConsumerThatUnregistersItselfHearsNothingLater) {
  auto model = makeModel("m");
  SelfRemovingConsumer leaving(model.get());
  RecordingConsumer staying;
  // The consumer that leaves comes first on purpose. If its removal shifted the list under the
  // loop, the next one would be skipped and would record one event where two are expected.
  model->addConsumer(&leaving);
  model->addConsumer(&staying);
  model->addConsumer(&staying);  // listed once
  model->notifyChanged();
  model->notifyChanged();
  EXPECT_EQ(leaving.events, (std::vector<std::string>{"modelChanged 1"}));
  EXPECT_EQ(staying.events, (std::vector<std::string>{"modelChanged 1", "modelChanged 1"}));
}

TEST_F(ModelNotification, RemovedConsumerIsNotCalled) {
  auto model = makeModel("m");
  RecordingConsumer consumer;
  model->addConsumer(&consumer);
  model->removeConsumer(&consumer);
  // Removing a consumer that is no longer listed is allowed and does nothing.
  model->removeConsumer(&consumer);
  model->notifyChanged();
  EXPECT_TRUE(consumer.events.empty());
}

// --- cloning --------------------------------------------------------------------------------

using ModelCloning = DataLayerTest;

TEST_F(ModelCloning, ShallowCloneSharesTheChildren) {
  auto source = makeModel("source");
  auto a = makeModel("a"), b = makeModel("b");
  source->addChild(a, true);
  source->addChild(b, true);
  // The copy points at the same child objects, which is why each of them ends up with two parents.
  auto copy = source->cloneModel(false, false);
  EXPECT_NE(copy, source);
  EXPECT_EQ(copy->className(), std::string("QKTestModel"));
  EXPECT_EQ(raw(copy->children()), (std::vector<QKModel*>{a.get(), b.get()}));
  EXPECT_EQ(a->parents().size(), 2u);
  EXPECT_EQ(b->parents().size(), 2u);
}

TEST_F(ModelCloning, DeepRegisteredCloneRegistersTheCopyAndEveryClonedDescendant) {
  auto source = makeModel("source");
  auto child = makeModel("child");
  auto grandchild = makeModel("grandchild");
  source->addChild(child, true);
  child->addChild(grandchild, true);
  // Only the top model is added by hand. Its registration decides whether the clones are
  // registered too.
  controller()->addModel(source, QKModel::kAppend);

  auto copy = source->cloneWithChildren();
  // The children are indexed right after this, so an empty list has to end the test here.
  ASSERT_EQ(copy->children().size(), 1u);
  const auto& childCopy = copy->children()[0];
  ASSERT_EQ(childCopy->children().size(), 1u);
  const auto& grandchildCopy = childCopy->children()[0];
  EXPECT_NE(childCopy, child);
  EXPECT_EQ(childCopy->name(), "child");
  for (const auto& model : {copy, childCopy, grandchildCopy}) EXPECT_EQ(controller()->getModel(model->id()), model);
  // Three originals and three copies make six. The count shows that adding the source also
  // registered its child and grandchild.
  EXPECT_EQ(controller()->getModels(QKTestModel::staticTypeId()).size(), 6u);
}

// The counterpart of the test above: the source was never given to the controller, so neither the
// copy nor its cloned child can be found there by id.
TEST_F(ModelCloning, CloneOfAnUnregisteredModelRegistersNothing) {
  auto source = makeModel("source");
  source->addChild(makeModel("child"), true);
  auto copy = source->cloneWithChildren();
  EXPECT_EQ(controller()->getModel(copy->id()), nullptr);
  EXPECT_EQ(controller()->getModel(copy->children()[0]->id()), nullptr);
}

TEST_F(ModelCloning, CloneNotifiesItsOwnChildAdditions) {
  auto source = makeModel("source");
  source->addChild(makeModel("child"), true);
  // createCopy() takes the attributes but no children, which leaves room to attach the recorder
  // before the children are copied.
  auto copy = QKTestModel::createCopy(*static_cast<QKTestModel*>(source.get()));
  RecordingConsumer events;
  copy->addConsumer(&events);
  copy->copyChildrenFrom(source, false, false, false);
  // The source is 1, its child 2 and the copy 3. The event names child 2, so with these arguments
  // the child is shared and not cloned.
  EXPECT_EQ(events.events, (std::vector<std::string>{"childAdded 3 2", "modelChanged 3"}));
}

// --- kinds and casts ------------------------------------------------------------------------

using ModelKinds = DataLayerTest;

TEST_F(ModelKinds, KindTestAcceptsTheClassAndTheClassesAboveIt) {
  auto ports = QKTestPortModel::create();
  EXPECT_TRUE(ports->isKindOf(QKTestPortModel::staticTypeId()));
  EXPECT_TRUE(ports->isKindOf(QKTestModel::staticTypeId()));
  EXPECT_TRUE(ports->isKindOf(QKModel::staticTypeId()));
  // The test works in one direction only: a derived kind counts as its base, but a plain model
  // does not count as the derived kind.
  EXPECT_FALSE(makeModel()->isKindOf(QKTestPortModel::staticTypeId()));
  EXPECT_EQ(ports->typeId(), QKTestPortModel::staticTypeId());
  EXPECT_NE(QKTestPortModel::staticTypeId(), QKTestModel::staticTypeId());
  EXPECT_EQ(QKTestModel::staticTypeId(), QKTestModel::staticTypeId());
}

TEST_F(ModelKinds, CastsGiveEmptyPointersOnMismatch) {
  std::shared_ptr<QKModel> ports = QKTestPortModel::create();
  EXPECT_EQ(modelCast<QKTestModel>(ports), ports);
  // The exact cast compares the model's own class, so a derived kind is turned away where
  // modelCast() accepts it. Use the plain cast when subclasses should pass.
  EXPECT_EQ(modelCastExact<QKTestModel>(ports), nullptr);
  EXPECT_EQ(modelCastExact<QKTestPortModel>(ports), ports);
  // An empty pointer goes in and an empty one comes out, so callers can cast first and check once
  // afterwards.
  EXPECT_EQ(modelCast<QKTestModel>(nullptr), nullptr);
  EXPECT_EQ(modelCastExact<QKTestModel>(nullptr), nullptr);
}

}  // namespace
