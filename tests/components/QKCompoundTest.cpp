// The component factory's table and the container: building components from the owner's
// component models, the order of their life-cycle calls, removal and signal routing.
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "components/ComponentsTestSupport.h"
#include "components/QKComponentFactory.h"
#include "components/QKComponentKinds.h"
#include "components/QKCompound.h"
#include "models/QKModelAssets.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelComponentEvent.h"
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

namespace {

using componentstest::addPort;
using componentstest::portModel;
using componentstest::Recorder;

// A model kind and the runtime class the factory must give for it.
struct KindCase {
  const char* model;
  // Hides the model's type behind a function, so rows of different kinds fit one table and a model
  // is made only when its row runs.
  std::function<std::shared_ptr<QKModel>()> make;
  const std::type_info* runtime;  // null: the kind has none
};

// Leaving `Runtime` out marks a kind that has no runtime class. The row then holds a null pointer
// instead of a type.
template <class Model, class Runtime = void>
KindCase kind(const char* name) {
  if constexpr (std::is_void_v<Runtime>) {
    return {name, [] { return Model::create(); }, nullptr};
  } else {
    // A type_info object lives until the program ends, so the row can keep its address.
    return {name, [] { return Model::create(); }, &typeid(Runtime)};
  }
}

// The first 39 rows have a runtime class; with the script kind, which has no row here, they make
// the 40 entries the factory's table is checked for. A kind added to the factory needs a row here
// and a new count in the test below.
std::vector<KindCase> kindCases() {
  return {
      kind<QKModelComponentMotor, QKComponentMotor>("Motor"),
      kind<QKModelComponentIsoJump, QKComponentIsoJump>("IsoJump"),
      kind<QKModelComponentSlide, QKComponentSlide>("Slide"),
      kind<QKModelComponentMove, QKComponentMove>("Move"),
      kind<QKModelComponentRotationMapper, QKComponentRotationMapper>("RotationMapper"),
      kind<QKModelComponentHealth, QKComponentHealth>("Health"),
      kind<QKModelComponentAnimation3D, QKComponentAnimation3D>("Animation3D"),
      kind<QKModelComponentPhysics3D, QKComponentPhysics3D>("Physics3D"),
      kind<QKModelComponentPhysics3DMove, QKComponentPhysics3DMove>("Physics3DMove"),
      kind<QKModelComponentMove3D, QKComponentMove3D>("Move3D"),
      kind<QKModelComponentAnimationCurve, QKComponentAnimationCurve>("AnimationCurve"),
      kind<QKModelComponentMath, QKComponentMath>("Math"),
      kind<QKModelComponentLevelPath, QKComponentLevelPath>("LevelPath"),
      kind<QKModelComponentDistance, QKComponentDistance>("Distance"),
      kind<QKModelComponentFollow, QKComponentFollow>("Follow"),
      kind<QKModelComponentTrail, QKComponentTrail>("Trail"),
      kind<QKModelComponentSpawner, QKComponentSpawner>("Spawner"),
      kind<QKModelComponentTouch, QKComponentTouch>("Touch"),
      kind<QKModelComponentKeyButton, QKComponentKeyButton>("KeyButton"),
      kind<QKModelComponentKeyMove, QKComponentKeyMove>("KeyMove"),
      kind<QKModelComponentLabel, QKComponentLabel>("Label"),
      kind<QKModelComponentCollision, QKComponentCollision>("Collision"),
      kind<QKModelComponentParticles, QKComponentParticles>("Particles"),
      kind<QKModelComponentAnimation, QKComponentAnimation>("Animation"),
      kind<QKModelComponentLinker, QKComponentLinker>("Linker"),
      kind<QKModelComponentState, QKComponentState>("State"),
      kind<QKModelComponentDelay, QKComponentDelay>("Delay"),
      kind<QKModelComponentEvent, QKComponentEvent>("Event"),
      kind<QKModelComponentRemove, QKComponentRemove>("Remove"),
      kind<QKModelComponentAttraction, QKComponentAttraction>("Attraction"),
      kind<QKModelComponentSound, QKComponentSound>("Sound"),
      kind<QKModelComponentJoystick, QKComponentJoystick>("Joystick"),
      kind<QKModelComponentConverter, QKComponentConverter>("Converter"),
      kind<QKModelComponentTimer, QKComponentTimer>("Timer"),
      kind<QKModelComponentUIButton, QKComponentUIButton>("UIButton"),
      kind<QKModelComponentMouseButton, QKComponentMouseButton>("MouseButton"),
      kind<QKModelComponentMouseMove, QKComponentMouseMove>("MouseMove"),
      kind<QKModelComponentMouseScroll, QKComponentMouseScroll>("MouseScroll"),
      kind<QKModelComponentPostEffects, QKComponentPostEffects>("PostEffects"),
      // Kinds the screens, 2D objects and passes read directly.
      kind<QKModelComponentCharacterGameplaySettings>("CharacterGameplaySettings"),
      kind<QKModelComponentCharacterIcon>("CharacterIcon"),
      kind<QKModelComponentDamage>("Damage"),
      kind<QKModelComponentDeletionThreshold>("DeletionThreshold"),
      kind<QKModelComponentForcedMovement>("ForcedMovement"),
      kind<QKModelComponentWakeup>("Wakeup"),
      kind<QKModelComponentScore>("Score"),
      kind<QKModelComponentShape>("Shape"),
      kind<QKModelComponentBillboardIcon>("BillboardIcon"),
      kind<QKModelComponentGroup>("Group"),
      kind<QKModelComponentSimpleEffects>("SimpleEffects"),
      kind<QKModelComponentGaussianBlurEffect>("GaussianBlurEffect"),
  };
}

TEST(ComponentFactory, EachModelKindGivesItsRuntimeClassAndTheOthersNone) {
  for (const KindCase& row : kindCases()) {
    SCOPED_TRACE(row.model);
    std::shared_ptr<QKModel> model = row.make();
    QKComponent* component = createComponent(model);
    if (row.runtime == nullptr) {
      EXPECT_EQ(component, nullptr);
      continue;
    }
    ASSERT_NE(component, nullptr);
    // Compares the exact dynamic type. A cast would also accept a class derived from the expected
    // one.
    EXPECT_EQ(typeid(*component), *row.runtime);
    EXPECT_EQ(component->model(), model);
    // Only the physics body starts enabled.
    EXPECT_EQ(component->isEnabled(), typeid(*component) == typeid(QKComponentPhysics3D));
    // No container has adopted this component, so the test gives up the reference it got from the
    // factory.
    component->release();
  }
  // Forty rows, the script row among them (it goes through the script classes).
  EXPECT_EQ(componentKindTable().size(), 40u);
  // A null model is an accepted input and gives no component.
  EXPECT_EQ(createComponent(nullptr), nullptr);
}

// The recorders of a test write to one journal, so the order of calls across components, and
// across containers, can be read from it. A container made without an owner starts empty and is
// filled by `adopt`.
class Container : public ::testing::Test {
 protected:
  // An asset whose component models are the given ones, in order.
  static std::shared_ptr<QKModelAssetActor> assetWith(const std::vector<std::shared_ptr<QKModel>>& components) {
    std::shared_ptr<QKModelAssetActor> asset = QKModelAssetActor::create();
    // The order of the children matters, as the container lists its components in the order of
    // their models.
    for (const std::shared_ptr<QKModel>& component : components) asset->addChild(component, true);
    return asset;
  }
  static std::vector<std::string> modelNames(const QKCompound& container) {
    std::vector<std::string> names;
    for (QKComponent* component : container.components()) names.push_back(component->model()->name());
    return names;
  }
  // A recorder under a model of the kind, adopted by the container.
  Recorder* adopt(QKCompound& container, const std::shared_ptr<QKModel>& model, const std::string& name) {
    // The model is set before adoption, so the container can already tell the component's kind and
    // inputs from it. The container owns the recorder from then on; the returned pointer is good
    // only until the update that sweeps the recorder out.
    auto* recorder = new Recorder(&journal, name);
    recorder->setModel(model);
    container.adoptComponent(recorder);
    return recorder;
  }
  template <class Model>
  static std::shared_ptr<Model> named(const std::string& name) {
    std::shared_ptr<Model> model = Model::create();
    model->setName(name);
    return model;
  }

  // Recorders keep a pointer to this. As a member of the fixture it outlives the containers, which
  // are local to the tests.
  std::vector<std::string> journal;
};

TEST_F(Container, AnOwnerWithoutComponentModelsHoldsNoneAndRoutesNothing) {
  // Two ways to have no components: an owner without component models here, and no owner at all
  // below.
  QKCompound container(assetWith({}), nullptr, nullptr);
  EXPECT_EQ(container.componentCount(), 0u);
  QKCompound empty(nullptr, nullptr, nullptr);
  EXPECT_EQ(empty.componentCount(), 0u);
  std::shared_ptr<QKModelComponentScript> sender = portModel("sender");
  // Sending must cope with an output that has no connections and with a container that has no
  // components.
  container.sendBool(addPort(*sender, "Out", kConnectionOutput), true);
  // The life-cycle calls on an empty list only have to return without doing harm.
  empty.initComponents();
  empty.startComponents();
  empty.updateComponents(1.0f / 60.0f);
}

TEST_F(Container, SubComponentsFollowTheirParentDepthFirst) {
  // Timer [Delay [Math]], Group (no runtime kind) [Converter], Event.
  std::shared_ptr<QKModel> timer = named<QKModelComponentTimer>("timer");
  std::shared_ptr<QKModel> delay = named<QKModelComponentDelay>("delay");
  delay->addChild(named<QKModelComponentMath>("math"), true);
  timer->addChild(delay, true);
  // The group gives no component of its own, but the walk still goes into its children, so
  // "converter" takes the place in the list that the group would have had.
  std::shared_ptr<QKModel> group = named<QKModelComponentGroup>("group");
  group->addChild(named<QKModelComponentConverter>("converter"), true);
  QKCompound container(assetWith({timer, group, named<QKModelComponentEvent>("event")}), nullptr, nullptr);
  EXPECT_EQ(modelNames(container), (std::vector<std::string>{"timer", "delay", "math", "converter", "event"}));
  // Nested components also belong to the container itself and not to the component above them.
  for (QKComponent* component : container.components()) EXPECT_EQ(component->owner(), &container);
}

TEST_F(Container, PhysicsComponentsStartAfterAllOthersInListOrder) {
  QKCompound container(nullptr, nullptr, nullptr);
  adopt(container, portModel("A"), "A");
  // This is an ordinary recorder under a physics model, so it is the model's kind, not the
  // component's class, that makes the container treat it as physics.
  adopt(container, QKModelComponentPhysics3D::create(), "P1");
  adopt(container, portModel("B"), "B");
  adopt(container, QKModelComponentPhysics3D::create(), "P2");
  // Initialisation follows the plain list, physics included. Only the start is split, so when P1
  // and P2 start, A and B have already done so.
  container.initComponents();
  container.startComponents();
  EXPECT_EQ(journal, (std::vector<std::string>{"A.init", "P1.init", "B.init", "P2.init", "A.start", "B.start",
                                               "P1.start", "P2.start"}));
}

TEST_F(Container, RemovedComponentsRunUntilTheNextUpdateAndPhysicsStays) {
  QKCompound container(nullptr, nullptr, nullptr);
  Recorder* a = adopt(container, portModel("A"), "A");
  Recorder* physics = adopt(container, QKModelComponentPhysics3D::create(), "P");
  QKCompound other(nullptr, nullptr, nullptr);
  Recorder* stranger = adopt(other, portModel("S"), "S");
  // Three requests of which one is granted: A is an ordinary member, P is physics and stays, and S
  // belongs to another container and is left alone.
  container.removeComponent(a);
  container.removeComponent(physics);
  container.removeComponent(stranger);
  // The mark is set at once, but the component stays in memory until the next update, so reading
  // it here is still allowed. After `updateComponents` the pointer `a` must not be used.
  EXPECT_TRUE(a->isRemoved());
  EXPECT_FALSE(physics->isRemoved());
  EXPECT_FALSE(stranger->isRemoved());
  container.updateComponents(1.0f / 60.0f);
  // A is missing because the sweep takes it out before the components are updated.
  EXPECT_EQ(journal, (std::vector<std::string>{"P.update"}));
  EXPECT_EQ(container.componentCount(), 1u);
  EXPECT_EQ(container.components().front(), physics);
}

// A recorder whose removal hook removes the components it was given.
class RemovingRecorder : public Recorder {
 public:
  RemovingRecorder(std::vector<std::string>* journal, QKCompound* container)
      : Recorder(journal, "R"), container_(container) {}
  // Filled after construction, because a test may name components that join the container later
  // than this one.
  std::vector<QKComponent*> others;

 protected:
  // Runs while the container is sweeping out removed components, so `removeComponent` is called
  // again in the middle of that walk.
  void onRemove() override {
    for (QKComponent* other : others) container_->removeComponent(other);
  }

 private:
  // Not owned: the container owns this recorder, so it is there whenever the hook runs.
  QKCompound* container_;
};

TEST_F(Container, ARemovalHookThatRemovesMoreHasThemGoneByTheNextUpdate) {
  QKCompound container(nullptr, nullptr, nullptr);
  Recorder* a = adopt(container, portModel("A"), "A");
  auto* remover = new RemovingRecorder(&journal, &container);
  remover->setModel(portModel("R"));
  container.adoptComponent(remover);
  Recorder* b = adopt(container, portModel("B"), "B");
  // One neighbour stands before the remover in the list and one after it, so the hook marks a
  // component the sweep has already passed and one it has yet to reach.
  remover->others = {a, b};
  container.removeComponent(remover);
  // The sweep has passed A when the hook removes it: A runs once more; B, after the hook, goes.
  container.updateComponents(1.0f / 60.0f);
  EXPECT_EQ(journal, (std::vector<std::string>{"A.update"}));
  // A is marked by now but still listed; the next sweep will find it.
  EXPECT_EQ(container.components(), (std::vector<QKComponent*>{a}));
  journal.clear();
  container.updateComponents(1.0f / 60.0f);
  // A was swept out before the updates of this frame, so it writes nothing more.
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(container.componentCount(), 0u);
}

// A recorder that a test makes idle and wakes.
class IdleRecorder : public Recorder {
 public:
  using Recorder::Recorder;
  // Passes the flag on to `setIdle`, so that a test can call it from outside the component.
  void idle(bool idle) { setIdle(idle); }
};

// A recorder that adopts a recorder "N" into its container at its first update.
class AdoptingRecorder : public Recorder {
 public:
  AdoptingRecorder(std::vector<std::string>* journal, QKCompound* container)
      : Recorder(journal, "A"), journal_(journal), container_(container) {}
  // Adopts in the middle of the container's walk, when the list may have to grow and move. A walk
  // that held on to the old storage would break here.
  void update(float dt) override {
    Recorder::update(dt);
    if (adopted_) return;
    // Set before adopting and never cleared, so only one "N" is added however many frames follow.
    adopted_ = true;
    auto* added = new Recorder(journal_, "N");
    added->setModel(portModel("N"));
    container_->adoptComponent(added);
  }

 private:
  // Kept here as well as in the base class, because the recorder "N" must write to the same
  // journal.
  std::vector<std::string>* journal_;
  QKCompound* container_;
  bool adopted_ = false;
};

// The container keeps its first few components beside its own fields; the list is the same
// walk at every length, and across the lengths where a component added or removed changes
// where they are kept.
TEST_F(Container, UpdatesFollowTheListAtEveryLengthAndSkipIdleComponents) {
  // A run starts at `length`, grows by one when N joins and shrinks again when the sleeper goes.
  // With 5 the list goes from A, I, C2, C3, C4 to six components and back to five.
  for (int length : {2, 5, 6, 9}) {
    SCOPED_TRACE(length);
    journal.clear();
    QKCompound container(nullptr, nullptr, nullptr);
    auto* adder = new AdoptingRecorder(&journal, &container);
    adder->setModel(portModel("A"));
    container.adoptComponent(adder);
    auto* sleeper = new IdleRecorder(&journal, "I");
    sleeper->setModel(portModel("I"));
    container.adoptComponent(sleeper);
    std::vector<std::string> others;
    for (int i = 2; i < length; ++i) {
      others.push_back("C" + std::to_string(i));
      adopt(container, portModel(others.back()), others.back());
    }
    // Takes the names by value, so `expected` keeps its bare names and can be edited and used
    // again for the next frame.
    const auto updates = [&](std::vector<std::string> names) {
      for (std::string& name : names) name += ".update";
      return names;
    };
    sleeper->idle(true);
    // The idle one is skipped; N, added during the walk, waits for the next frame.
    container.updateComponents(1.0f / 60.0f);
    std::vector<std::string> expected{"A"};
    expected.insert(expected.end(), others.begin(), others.end());
    EXPECT_EQ(journal, updates(expected));
    journal.clear();
    sleeper->idle(false);
    container.updateComponents(1.0f / 60.0f);
    // Once awake, the sleeper is updated in its old second place, so being idle did not move it. N
    // comes last, as it was adopted last.
    expected.insert(expected.begin() + 1, "I");
    expected.push_back("N");
    EXPECT_EQ(journal, updates(expected));
    journal.clear();
    container.removeComponent(sleeper);
    container.updateComponents(1.0f / 60.0f);
    // Taking out the sleeper closes the gap and leaves the order of the others as it was.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(journal, updates(expected));
    // One component joined and one left, so the count is back at `length`.
    EXPECT_EQ(container.componentCount(), static_cast<std::size_t>(length));
  }
}

TEST_F(Container, SignalsReachTheComponentsThatRegisteredTheConnectedInputs) {
  QKCompound container(nullptr, nullptr, nullptr);
  std::shared_ptr<QKModelComponentScript> sender = portModel("sender");
  QKBaseAttribute* out = addPort(*sender, "Out", kConnectionOutput);
  std::shared_ptr<QKModelComponentScript> first = portModel("first");
  QKBaseAttribute* left = addPort(*first, "Left", kConnectionInput);
  QKBaseAttribute* right = addPort(*first, "Right", kConnectionInput);
  std::shared_ptr<QKModelComponentScript> second = portModel("second");
  QKBaseAttribute* in = addPort(*second, "In", kConnectionInput);
  // An input of a component in another container, and one no component registered.
  std::shared_ptr<QKModelComponentScript> elsewhere = portModel("elsewhere");
  QKBaseAttribute* far = addPort(*elsewhere, "Far", kConnectionInput);
  std::shared_ptr<QKModelComponentScript> loose = portModel("loose");
  QKBaseAttribute* nobody = addPort(*loose, "Nobody", kConnectionInput);
  // The order of connection mixes the components on purpose: right, in, left. Delivery follows
  // this order and not the order of the components, so "first" is reached, then "second", then
  // "first" again.
  for (QKBaseAttribute* input : {right, far, in, nobody, left}) out->connect(input, true);
  adopt(container, sender, "sender");
  adopt(container, first, "first");
  adopt(container, second, "second");
  QKCompound other(nullptr, nullptr, nullptr);
  // "elsewhere" is registered, but in another container, so the connection alone does not carry a
  // signal across. "loose" is adopted nowhere, and its input is passed over without stopping the
  // ones after it.
  adopt(other, elsewhere, "elsewhere");

  // A send reaches its receivers before it returns, so the journal holds the entries of one value
  // type together, in the same order of inputs for all four types.
  container.sendBool(out, true);
  container.sendFloat(out, 2.5f);
  container.sendVec2(out, engine::Vec2(1, 2));
  container.sendVec3(out, engine::Vec3(1, 2, 3));
  EXPECT_EQ(journal,
            (std::vector<std::string>{"first.Right true", "second.In true", "first.Left true", "first.Right float 2.5",
                                      "second.In float 2.5", "first.Left float 2.5", "first.Right vec2 1 2",
                                      "second.In vec2 1 2", "first.Left vec2 1 2", "first.Right vec3 1 2 3",
                                      "second.In vec3 1 2 3", "first.Left vec3 1 2 3"}));
}

TEST_F(Container, TheFirstRegistrationOfAnInputWinsAndADeletedComponentGetsNoSignal) {
  QKCompound container(nullptr, nullptr, nullptr);
  std::shared_ptr<QKModelComponentScript> sender = portModel("sender");
  QKBaseAttribute* out = addPort(*sender, "Out", kConnectionOutput);
  std::shared_ptr<QKModelComponentScript> shared = portModel("shared");
  out->connect(addPort(*shared, "In", kConnectionInput), true);
  Recorder* first = adopt(container, shared, "first");
  // Both recorders share one model and therefore one input. The second registration does not
  // replace the first, nor does it add a second receiver.
  adopt(container, shared, "second");
  container.sendBool(out, true);
  EXPECT_EQ(journal, (std::vector<std::string>{"first.In true"}));
  journal.clear();
  container.removeComponent(first);
  // A time step of zero still sweeps out removed components and updates the others.
  container.updateComponents(0.0f);
  container.sendBool(out, false);  // the deleted component's route is gone
  // The single entry comes from the update. The second recorder does not inherit the route of the
  // first, so the input has no receiver left although a component with that model is still in the
  // container.
  EXPECT_EQ(journal, (std::vector<std::string>{"second.update"}));
}

TEST_F(Container, ComponentsMadeByKindNameAreReadyAtOnce) {
  struct NameCase {
    const char* kind;
    const std::type_info* runtime;  // null: nothing is made
    // Rows with a null `runtime` stop before this is compared, so they leave it at its default.
    bool enabled = true;
  };
  // Names are matched exactly, with their case: "Animation" is known and "animation" is not.
  // Having a runtime class is not enough either, as "Timer" shows.
  const NameCase cases[] = {
      {"Animation", &typeid(QKComponentAnimation)},
      {"3D Model", &typeid(QKComponentAnimation3D)},
      // A sensor waits for a physics world, which a container without an entity lacks.
      {"If Collide", &typeid(QKComponentCollision), false},
      {"animation", nullptr},
      {"Timer", nullptr},
      {"", nullptr},
  };
  for (const NameCase& row : cases) {
    SCOPED_TRACE(row.kind);
    // A new container for each row keeps the count at 0 where nothing should be made and lets the
    // name "made" be used again.
    QKCompound container(nullptr, nullptr, nullptr);
    QKComponent* component = container.createComponentByName(row.kind, "made");
    if (row.runtime == nullptr) {
      EXPECT_EQ(component, nullptr);
      // An unknown kind leaves no entry behind in the list.
      EXPECT_EQ(container.componentCount(), 0u);
      continue;
    }
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(typeid(*component), *row.runtime);
    // The factory alone gives a disabled component for these kinds. Made by name, it has its
    // starting state when the call returns, with no `initComponents` or `startComponents` from the
    // caller.
    EXPECT_EQ(component->isEnabled(), row.enabled);
    EXPECT_EQ(component->model()->name(), "made");
    EXPECT_EQ(container.componentByName("made"), component);
    EXPECT_EQ(component->owner(), &container);
  }
}

TEST_F(Container, AttributesAreReadFromTheModelOnceAttached) {
  std::shared_ptr<QKModel> timer = named<QKModelComponentTimer>("timer");
  QKComponent* loose = createComponent(timer);
  // Never attached (a 2D object's component): nothing to read, no owner, no entity.
  EXPECT_EQ(loose->attributeByName("Name"), nullptr);
  EXPECT_EQ(loose->owner(), nullptr);
  EXPECT_EQ(loose->entity(), nullptr);
  // No container owns it, so the test releases it.
  loose->release();
  // The container builds a second component from the same model, so the only difference from the
  // first one is that it is attached.
  QKCompound container(assetWith({timer}), nullptr, nullptr);
  QKComponent* attached = container.components().front();
  // The pointers are equal, so the component hands out the model's own attribute and not a copy.
  EXPECT_EQ(attached->attributeByName("Name"), timer->findAttribute("Name"));
  // An unknown name gives null on an attached component too, so null alone does not tell the two
  // cases apart.
  EXPECT_EQ(attached->attributeByName("No Such"), nullptr);
  EXPECT_TRUE(attached->matchesAttribute(timer->findAttribute("Name"), "Name"));
}

}  // namespace
