/*
 * Registers small test models with the model controller and checks its answers by id, by type and
 * through its hooks. Most tests run against the ordinary singleton. The hook tests swap in a
 * subclass that writes every hook call into the same list as the consumer's lines, so a single
 * comparison covers both which calls came and in what order. Expected ids such as 1, 2 and 3
 * follow the order in which a test creates its models, so inserting a model earlier in a test
 * shifts them.
 */
#include <gtest/gtest.h>

#include "package/QKModelController.h"
#include "support/LogCapture.h"
#include "support/TestModels.h"

// Named only for their type ids, as the controller does.
class QKAttributeAnimation;
class QKAttributeShape;
class QKAttributeSprite;
class QKAttributeMesh;

namespace {

// An attribute that claims the type id of one of the reference classes and refers to a model.
class FakeReference : public QKAttribute {
 public:
  FakeReference(const std::string& name, QKModel* model, std::uint32_t claimedTypeId, std::shared_ptr<QKModel> target)
      : QKAttribute(name, model), claimedTypeId_(claimedTypeId), target_(std::move(target)) {}
  // The walk tells reference kinds apart by this id, so one fake class can stand for all four
  // kinds and also for an attribute that is none of them.
  std::uint32_t typeId() const override { return claimedTypeId_; }
  std::shared_ptr<QKModel> targetModel() const override { return target_; }

 private:
  std::uint32_t claimedTypeId_;
  // Shared ownership: the target lives at least as long as this attribute. A reference that leads
  // back to its own owner therefore forms a loop that a test has to break itself.
  std::shared_ptr<QKModel> target_;
};

// A controller that records its hooks; installed as the singleton for one test.
class RecordingController : public QKModelController {
 public:
  // Null records nothing; the fixture sets it right after construction, before its base set-up
  // runs.
  std::vector<std::string>* log = nullptr;

 protected:
  // Each hook records first and then calls the base version, so its line stands ahead of any line
  // that the base version's own work causes.
  void modelAdded(const std::shared_ptr<QKModel>& model) override {
    record("added " + std::to_string(model->id()));
    QKModelController::modelAdded(model);
  }
  void modelRemoved(const std::shared_ptr<QKModel>& model) override {
    record("removed " + std::to_string(model->id()));
    QKModelController::modelRemoved(model);
  }
  void onModelChanged(const std::shared_ptr<QKModel>& model) override {
    record("controller modelChanged " + std::to_string(model->id()));
    QKModelController::onModelChanged(model);
  }
  // The change kind is written as a number, so expectations end in "0" or "2". The attribute is
  // dereferenced for its name and must not be null here.
  void onAttributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override {
    record("controller attributeChanged " + attribute->name() + " " + std::to_string(changeKind));
    QKModelController::onAttributeChanged(attribute, changeKind);
  }

 private:
  void record(const std::string& line) {
    if (log) log->push_back(line);
  }
};

// Puts a RecordingController in place of the singleton for the test's lifetime.
class ControllerHooks : public DataLayerTest {
 protected:
  // The old instance goes before the new one is built, so two controllers never exist together.
  // The base set-up comes last, so that whatever it does through the singleton meets the recording
  // controller.
  void SetUp() override {
    delete QKModelController::getInstance();
    recording = new RecordingController();
    recording->log = &events.events;
    DataLayerTest::SetUp();
  }
  // Reverse order of the set-up: the base still finds a controller while it cleans up. The list
  // that the log pointer refers to is a fixture member and outlives the controller deleted here.
  void TearDown() override {
    DataLayerTest::TearDown();
    delete recording;  // the next getInstance makes a plain controller again
  }

  RecordingController* recording = nullptr;
  RecordingConsumer events;  // consumer lines and controller lines in one list
};

using ModelController = DataLayerTest;

TEST_F(ModelController, HoldsModelsByIdAndByExactTypeInRegistrationOrder) {
  auto a = makeModel("a");
  auto ports = makeModel<QKTestPortModel>("ports");
  auto b = makeModel("b");
  auto c = makeModel("c");
  controller()->addModel(a, QKModel::kAppend);
  controller()->addModel(ports, QKModel::kAppend);
  controller()->addModel(b, QKModel::kAppend);
  // Position 0 puts c ahead of a and b although it is registered last. The port model is listed
  // under its own type and takes no place in this order, which gives c, a, b.
  controller()->addModel(c, 0);
  EXPECT_EQ(controller()->getModel(ports->id()), ports);
  EXPECT_EQ(raw(controller()->getModels(QKTestModel::staticTypeId())),
            (std::vector<QKModel*>{c.get(), a.get(), b.get()}));
  EXPECT_EQ(controller()->getModels<QKTestPortModel>(), (std::vector<std::shared_ptr<QKTestPortModel>>{ports}));
  EXPECT_EQ(controller()->getModel<QKTestPortModel>(ports->id()), ports);
  // A registered id of another class answers null rather than a wrongly cast pointer.
  EXPECT_EQ(controller()->getModel<QKTestPortModel>(a->id()), nullptr);
  EXPECT_EQ(controller()->getModel<QKTestModel>(ports->id()), nullptr);  // exact class only
  EXPECT_TRUE(controller()->isModified());
}

TEST_F(ModelController, EmptyAnswers) {
  EXPECT_EQ(controller()->getModel(77), nullptr);
  EXPECT_TRUE(controller()->getModels(QKTestModel::staticTypeId()).empty());
  EXPECT_TRUE(controller()->getModels<QKTestPortModel>().empty());
  // Null models and models that were never registered are ignored, and ignoring them must not set
  // the modified flag either.
  controller()->addModel(nullptr, QKModel::kAppend);
  controller()->removeModel(nullptr);
  controller()->removeModel(makeModel("never registered"));
  EXPECT_FALSE(controller()->isModified());
}

TEST_F(ModelController, ModelWithATakenIdIsNotRegisteredNorAreItsChildren) {
  auto holder = makeModel("holder");
  controller()->addModel(holder, QKModel::kAppend);
  auto impostor = makeModel("impostor");
  auto child = makeModel("child");
  // The child is attached before the failed registration, so its absence afterwards shows that the
  // refusal comes before the walk over children.
  impostor->addChild(child, true);
  impostor->setId(holder->id());  // not registered: it takes the id
  ASSERT_EQ(impostor->id(), holder->id());
  controller()->addModel(impostor, QKModel::kAppend);
  EXPECT_EQ(controller()->getModel(holder->id()), holder);
  EXPECT_EQ(controller()->getModels(QKTestModel::staticTypeId()).size(), 1u);
  EXPECT_EQ(controller()->getModel(child->id()), nullptr);
}

TEST_F(ModelController, RegisteringWalksChildrenAndTheFourReferenceKinds) {
  auto model = makeModel("model");
  auto child = makeModel("child");
  auto grandchild = makeModel("grandchild");
  model->addChild(child, true);
  child->addChild(grandchild, true);
  std::vector<std::shared_ptr<QKModel>> referenced;
  const std::uint32_t kinds[] = {qkTypeId<QKAttributeAnimation>(), qkTypeId<QKAttributeShape>(),
                                 qkTypeId<QKAttributeSprite>(), qkTypeId<QKAttributeMesh>()};
  // The target is pushed first, so the size names the attributes "Ref 1" to "Ref 4", one for each
  // kind.
  for (std::uint32_t kind : kinds) {
    referenced.push_back(makeModel("target"));
    new FakeReference("Ref " + std::to_string(referenced.size()), model.get(), kind, referenced.back());
  }
  auto sound = makeModel("sound");  // referenced by an attribute of another class: not registered here
  new FakeReference("Sound", model.get(), QKAttribute::staticTypeId(), sound);
  // A reference of a walked kind without a target has to be passed over; with kinds[0] it gets
  // past the check of the type id and reaches the null target.
  new FakeReference("Empty", model.get(), kinds[0], nullptr);

  controller()->addModel(model, QKModel::kAppend);
  for (const auto& registered : {child, grandchild}) EXPECT_EQ(controller()->getModel(registered->id()), registered);
  for (const auto& target : referenced) EXPECT_EQ(controller()->getModel(target->id()), target);
  EXPECT_EQ(controller()->getModel(sound->id()), nullptr);
}

TEST_F(ModelController, ReferenceBackToTheOwnerEndsTheWalk) {
  auto model = makeModel("model");
  auto child = makeModel("child");
  model->addChild(child, true);
  // The walk goes from model to child and through this reference to model again. It ends because
  // model is already registered by then; otherwise it would never return. Two entries are
  // expected, not three.
  auto* back = new FakeReference("Back", child.get(), qkTypeId<QKAttributeShape>(), model);
  controller()->addModel(model, QKModel::kAppend);
  EXPECT_EQ(controller()->getModels(QKTestModel::staticTypeId()).size(), 2u);
  delete back;  // the reference keeps its target alive: break the loop before the models go
}

TEST_F(ModelController, RemovingKeepsChildrenOfOtherRegisteredParentsAndSharedResources) {
  auto removed = makeModel("removed");
  auto other = makeModel("other");
  auto shared = makeModel("shared");
  auto own = makeModel("own");
  // The shared child has two parents and the own child has one. After the removal the first must
  // stay, because its other parent is still registered, and the second must go.
  removed->addChild(shared, true);
  removed->addChild(own, true);
  other->addChild(shared, true);
  auto animation = makeModel("animation"), shape = makeModel("shape");
  auto sprite = makeModel("sprite"), mesh = makeModel("mesh");
  // The four kinds are treated differently on removal: animation and shape leave with the model,
  // while sprite and mesh stay registered.
  new FakeReference("Animation", removed.get(), qkTypeId<QKAttributeAnimation>(), animation);
  new FakeReference("Shape", removed.get(), qkTypeId<QKAttributeShape>(), shape);
  new FakeReference("Sprite", removed.get(), qkTypeId<QKAttributeSprite>(), sprite);
  new FakeReference("Mesh", removed.get(), qkTypeId<QKAttributeMesh>(), mesh);
  // Another registered model uses the same shape: it is removed all the same.
  new FakeReference("Shape", other.get(), qkTypeId<QKAttributeShape>(), shape);
  // Both parents are registered before the removal, since a parent counts for keeping a child only
  // while it is registered.
  controller()->addModel(removed, QKModel::kAppend);
  controller()->addModel(other, QKModel::kAppend);

  controller()->removeModel(removed);
  EXPECT_EQ(controller()->getModel(removed->id()), nullptr);
  EXPECT_EQ(controller()->getModel(shared->id()), shared);
  EXPECT_EQ(controller()->getModel(own->id()), nullptr);
  EXPECT_EQ(controller()->getModel(animation->id()), nullptr);
  EXPECT_EQ(controller()->getModel(shape->id()), nullptr);
  EXPECT_EQ(controller()->getModel(sprite->id()), sprite);
  EXPECT_EQ(controller()->getModel(mesh->id()), mesh);
  // Lookup by id and the list by type are separate answers, so the removed model has to be gone
  // from both.
  auto remaining = controller()->getModels(QKTestModel::staticTypeId());
  EXPECT_EQ(std::count(remaining.begin(), remaining.end(), removed), 0);
}

TEST_F(ModelController, ClearDropsEveryModelAndRestartsIdsAndTheLoad) {
  auto model = makeModel("model");
  controller()->addModel(model, QKModel::kAppend);
  // The reference is taken before clear and read after it, so the state must be reset in place.
  // Every value set here differs from the one expected later, so a field left out of the reset
  // shows up.
  QKModelLoadState& state = controller()->loadState();
  state.currentName = "QKModelFont";
  state.index = 3;
  state.finishedNames.insert("QKModelSprite");
  state.phase = 1;
  state.firstEntry = false;
  state.progress = 55;
  controller()->setArchiveMode(true);

  controller()->clear();
  EXPECT_EQ(controller()->getModel(model->id()), nullptr);
  EXPECT_TRUE(controller()->getModels(QKTestModel::staticTypeId()).empty());
  EXPECT_FALSE(controller()->isModified());
  // The old model is still alive and still carries id 1; numbering restarts regardless of models
  // held outside the controller.
  EXPECT_EQ(makeModel("next")->id(), 1u);
  EXPECT_EQ(state.currentName, "QKModelGeneralSettings");
  EXPECT_EQ(state.index, 0);
  EXPECT_TRUE(state.finishedNames.empty());
  EXPECT_EQ(state.phase, 0);
  EXPECT_TRUE(state.firstEntry);
  EXPECT_EQ(controller()->loadingProgress(), 0);
  // The archive mode and the data folder are settings rather than loaded data, and clear leaves
  // them as they were.
  EXPECT_TRUE(controller()->archiveMode());
  EXPECT_EQ(controller()->dataFolder(), "data");
  // Switched off by hand because clear does not do it.
  controller()->setArchiveMode(false);
}

TEST_F(ModelController, SetIdReKeysARegisteredModel) {
  auto model = makeModel("model");
  controller()->addModel(model, QKModel::kAppend);
  std::uint32_t oldId = model->id();
  // Setting the id a model already has must not count as a clash with itself, nor drop it from the
  // table.
  model->setId(oldId);
  EXPECT_EQ(controller()->getModel(oldId), model);
  model->setId(500);
  EXPECT_EQ(model->id(), 500u);
  EXPECT_EQ(controller()->getModel(500), model);
  EXPECT_EQ(controller()->getModel(oldId), nullptr);
  // Still one entry: the model is moved to the new key, not registered a second time.
  EXPECT_EQ(controller()->getModels(QKTestModel::staticTypeId()).size(), 1u);
}

TEST_F(ModelController, SetIdToAnIdAnotherRegisteredModelHoldsIsRefused) {
  auto first = makeModel("first");
  auto second = makeModel("second");
  controller()->addModel(first, QKModel::kAppend);
  controller()->addModel(second, QKModel::kAppend);
  // Capturing has to begin before the call that logs. The refused change leaves both models under
  // their ids 1 and 2 and reports the wanted id, 1.
  LogCapture log;
  second->setId(first->id());
  EXPECT_EQ(second->id(), 2u);
  EXPECT_EQ(controller()->getModel(1), first);
  EXPECT_EQ(controller()->getModel(2), second);
  EXPECT_EQ(first->id(), 1u);
  EXPECT_TRUE(log.containsFragment("QKModelController::changeModelId - id 1 is taken by another model"));
}

TEST_F(ModelController, UnregisteredModelTakesAnyIdWithoutTouchingTheTables) {
  auto registered = makeModel("registered");
  controller()->addModel(registered, QKModel::kAppend);
  auto loose = makeModel("loose");
  // Two models now carry the same id, which is allowed while one of them is unregistered; the
  // lookup keeps answering with the registered one.
  loose->setId(registered->id());
  EXPECT_EQ(loose->id(), registered->id());
  EXPECT_EQ(controller()->getModel(registered->id()), registered);
}

TEST_F(ModelController, RegisterCloneOfFollowsTheSource) {
  auto source = makeModel("source");
  auto clone = makeModel("clone");
  // The source is not registered yet, so this call leaves the clone unregistered too. The same
  // call after addModel registers it, so the source's state at the time of the call decides.
  clone->registerCloneOf(source.get());
  EXPECT_EQ(controller()->getModel(clone->id()), nullptr);
  controller()->addModel(source, QKModel::kAppend);
  clone->registerCloneOf(source.get());
  EXPECT_EQ(controller()->getModel(clone->id()), clone);
}

// --- hooks and notification order --------------------------------------------------------------

TEST_F(ControllerHooks, ConsumersHearOfAChangeBeforeTheController) {
  auto model = QKTestPortModel::create();
  model->addConsumer(&events);
  controller()->addModel(model, QKModel::kAppend);
  // Registration itself has already written "added 1", so the list is emptied before the part
  // under test.
  events.events.clear();
  model->notifyChanged();
  model->title()->setValue("changed", false);
  EXPECT_EQ(events.events,
            (std::vector<std::string>{"modelChanged 1", "controller modelChanged 1", "attributeChanged Title 0",
                                      "controller attributeChanged Title 0"}));
}

TEST_F(ControllerHooks, UnregisteredModelsAndChangeKindTwoDoNotReachTheController) {
  auto model = QKTestPortModel::create();
  model->addConsumer(&events);
  model->notifyChanged();
  model->attributeChanged(model->title(), kAttributeChangeValue);
  controller()->addModel(model, QKModel::kAppend);
  events.events.clear();
  // The consumer hears of kind 2 but the controller does not, so a single line is expected.
  model->attributeChanged(model->title(), kAttributeChangeReserved);
  // Null has to be dropped before the hook, which would read the attribute's name.
  controller()->notifyAttributeChanged(nullptr, kAttributeChangeValue);
  EXPECT_EQ(events.events, (std::vector<std::string>{"attributeChanged Title 2"}));
  EXPECT_EQ(std::count(events.events.begin(), events.events.end(), "controller modelChanged 1"), 0);
}

TEST_F(ControllerHooks, ChildNotificationsDoNotReachTheController) {
  auto parent = makeModel("parent");
  controller()->addModel(parent, QKModel::kAppend);
  events.events.clear();
  // No consumer is attached here, so the list can hold controller lines alone. Its staying empty
  // also shows that adding a child to a registered parent does not register the child, as that
  // would write "added 2".
  parent->addChild(makeModel("child"), true);
  parent->removeAllChildren(true);
  EXPECT_TRUE(events.events.empty());
}

TEST_F(ControllerHooks, AddingWalksOnceAndSkipsRegisteredChildren) {
  auto parent = makeModel("parent");
  auto registeredChild = makeModel("registered child");
  auto newChild = makeModel("new child");
  parent->addChild(registeredChild, true);
  parent->addChild(newChild, true);
  // The ids are parent 1, registered child 2 and new child 3. With 2 registered beforehand, the
  // walk from the parent adds 1 and then 3, and the repeated addModel adds nothing.
  controller()->addModel(registeredChild, QKModel::kAppend);
  events.events.clear();
  controller()->addModel(parent, QKModel::kAppend);
  controller()->addModel(parent, QKModel::kAppend);
  EXPECT_EQ(events.events, (std::vector<std::string>{"added 1", "added 3"}));
}

TEST_F(ControllerHooks, ChangingAnIdTellsTheController) {
  auto model = makeModel("model");
  controller()->addModel(model, QKModel::kAppend);
  events.events.clear();
  model->setId(9);
  // The line carries 9, not 1, so the controller is told after the id has changed.
  EXPECT_EQ(events.events, (std::vector<std::string>{"controller modelChanged 9"}));
}

TEST_F(ControllerHooks, RemovingTellsTheControllerOncePerModel) {
  auto parent = makeModel("parent");
  parent->addChild(makeModel("child"), true);
  controller()->addModel(parent, QKModel::kAppend);
  events.events.clear();
  controller()->removeModel(parent);
  // The second removal finds nothing registered and stays silent. The lines also fix the order:
  // the parent goes before its child.
  controller()->removeModel(parent);
  EXPECT_EQ(events.events, (std::vector<std::string>{"removed 1", "removed 2"}));
}

}  // namespace
