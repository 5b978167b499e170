// The animation, shape, physics, logic, behaviour and input components of 3D entities: the
// places, defaults, limits and permissions their readers rely on, the mesh that a 3D model
// takes from its children, and what the getters compute.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <msgpack.hpp>
#include <string>
#include <vector>

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeString.h"
#include "model/QKPackedMap.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelFlowComponents.h"
#include "models/components/QKModelInputComponents.h"
#include "models/components/QKModelLogicComponents.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/components/QKModelPointerComponents.h"
#include "support/AttributeLines.h"
#include "support/AttributeText.h"
#include "support/ProjectPacks.h"
#include "support/TestModels.h"

namespace {

using attributelines::describe;
using attributelines::describeAll;
using attributelines::Lines;

// Looks up the factory registered for the class name and calls it, which lets tables of names
// drive the tests. The name must be registered, because the lookup result is dereferenced
// directly.
std::shared_ptr<QKModel> make(const std::string& className) {
  return QKModelController::getInstance()->registry().find(className)->second();
}

// Attribute names in the model's own order, which the layout tests compare exactly.
std::vector<std::string> names(const QKModel& model) {
  std::vector<std::string> list;
  for (const QKBaseAttribute* attribute : model.attributes()) list.push_back(attribute->name());
  return list;
}

// --- values the runtime relies on ------------------------------------------------------------------

// Lines that a new model of the class must hold (among its others): defaults that differ from
// their class's, ports the runtime sends or listens on, and the variance flag.
struct PresenceCase {
  const char* className;
  Lines lines;
};

// Prints the class name alone, which keeps the long list of lines out of the test output.
void PrintTo(const PresenceCase& test, std::ostream* out) { *out << test.className; }

class ComponentPresence : public DataLayerTest, public ::testing::WithParamInterface<PresenceCase> {};

TEST_P(ComponentPresence, ANewModelHoldsWhatItsRuntimeReads) {
  const Lines lines = describeAll(*make(GetParam().className));
  for (const std::string& expected : GetParam().lines) {
    // A line has to match in full, so a changed type, default, limit or port direction fails just
    // as a missing attribute does. Order and additional lines are ignored, and the expected line
    // is printed on failure.
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected;
  }
}

// A line gives the attribute's name, its class and its value, then whatever applies of limits,
// port direction and flags; a plain QKAttribute shows "-" as it has no value. The upper limit of
// Mass is the largest float. The math output is named by a single space, so its line starts with
// two. Spellings such as "Offest" are matched as they stand. The test name drops the 16 characters
// of "QKModelComponent", so QKModelComponentMove3D runs as Move3D.
INSTANTIATE_TEST_SUITE_P(
    Components3D, ComponentPresence,
    ::testing::Values(
        PresenceCase{"QKModelComponentAnimation3D",
                     {"Use Texture Alpha QKAttributeBool true", "Texture Scale QKAttributePoint (1,1)",
                      "Color QKAttributeColor (255,255,255,255)", "Enabled QKAttributeBool false in",
                      "Cast Shadow QKAttributeBool true", "Receive Shadow QKAttributeBool true",
                      "Scale QKAttributeVector3D (1,1,1)"}},
        PresenceCase{"QKModelComponentAnimation",
                     {"3D Mode QKAttributeBool true", "End QKAttribute - out many", "Scale 3D QKAttributePoint (1,1)",
                      "Color QKAttributeColor (255,255,255,255)"}},
        PresenceCase{"QKModelComponentShape",
                     {"Collision Shape QKAttributeStringList \"\"", "Scale QKAttributeVector3D (1,1,1)"}},
        PresenceCase{"QKModelComponentPhysics3D",
                     {"Friction QKAttributeFloat 0.5", "Restitution QKAttributeFloat 0.1",
                      "Mass QKAttributeFloat 1 [0,3.40282e+38]", "Position Factor QKAttributeVector3D (1,1,1)",
                      "Rotation Factor QKAttributeVector3D (1,1,1)", "Created QKAttributeBool false out many",
                      "Collide QKAttributeBool false out many", "Physics QKAttributeBool false"}},
        PresenceCase{"QKModelComponentPhysics3DMove",
                     {"Enabled QKAttributeBool false in", "Linear Velocity QKAttributeVector3D (0,0,0) in",
                      "Angular Velocity QKAttributeVector3D (0,0,0) in"}},
        PresenceCase{"QKModelComponentMove3D",
                     {"Force QKAttributeFloat 10", "Position QKAttributeVector3D (0,0,0) in",
                      "Rotation QKAttributeVector3D (0,0,0) in"}},
        PresenceCase{"QKModelComponentDelay",
                     {"Delay QKAttributeFloat 0.5", "In QKAttributeBool false in", "Reset QKAttributeBool false in",
                      "Out QKAttributeBool false out many"}},
        PresenceCase{"QKModelComponentTimer",
                     {"Timeout QKAttributeBool false out many", "Timer QKAttributeFloat 0 flag 1",
                      "Time QKAttributeFloat 0 out many"}},
        PresenceCase{"QKModelComponentAnimationCurve",
                     {"Duration QKAttributeInt 100", "Play QKAttributeBool false in", "Output QKAttribute - out many"}},
        PresenceCase{"QKModelComponentMath", {"  QKAttributeFloat 0 out many", "Operators QKAttributeStringList \"\""}},
        PresenceCase{
            "QKModelComponentTrail",
            {"Fade QKAttributeFloat 1", "Width QKAttributeFloat 30", "Color QKAttributeColor (255,255,255,255)"}},
        PresenceCase{"QKModelComponentAttraction",
                     {"Magnitude QKAttributeFloat 0.5", "Speed QKAttributeFloat 1", "Target QKAttribute - in"}},
        PresenceCase{"QKModelComponentLabel",
                     {"Scale QKAttributeVector3D (1,1,1)", "Color QKAttributeColor (255,255,255,255)"}},
        PresenceCase{
            "QKModelComponentSound",
            {"Enable QKAttributeBool false in", "Overlapping QKAttributeBool true", "Looped QKAttributeBool false"}},
        PresenceCase{
            "QKModelComponentJoystick",
            {"Scale QKAttributePoint (1,1)", "Offest QKAttributePoint (0,0)", "X QKAttributeFloat 0 out many"}},
        PresenceCase{"QKModelComponentKeyButton", {"Button QKAttributeKey 0"}},
        PresenceCase{"QKModelComponentUIButton",
                     {"Enabled QKAttributeBool true in", "Pressed QKAttributeBool false out many",
                      "Released QKAttributeBool false out many"}},
        PresenceCase{"QKModelComponentMouseMove", {"Position QKAttributePoint (0,0) out many"}},
        PresenceCase{"QKModelComponentMouseScroll", {"Scroll QKAttributePoint (0,0) out many"}}),
    [](const auto& info) { return std::string(info.param.className).substr(16); });

class Components3D : public DataLayerTest {};

TEST_F(Components3D, APhysicsBodyListsPhysicsRightAfterTheNameAheadOfTheShape) {
  auto physics = QKModelComponentPhysics3D::create();
  // The whole order is pinned, not just the place of Physics: inserting an attribute anywhere,
  // even at the end, fails here.
  const std::vector<std::string> expected = {"Name",          "Physics",     "Collision Shape", "Collision Mesh",
                                             "Position",      "Rotation",    "Scale",           "Shape Always Visible",
                                             "Created",       "Object Type", "Affected Asset",  "Friction",
                                             "Restitution",   "Mass",        "Position Factor", "Rotation Factor",
                                             "Always Active", "Collide"};
  EXPECT_EQ(names(*physics), expected);
  // A clone must arrive at the same order, even though Physics is not simply appended after the
  // shape's attributes.
  EXPECT_EQ(names(*physics->clone(false, false)), expected);
}

TEST_F(Components3D, ACollisionVolumeListsTheShapeFirst) {
  auto collision = QKModelComponentCollision::create();
  // Here the shape's attributes directly follow the name, and the volume's own, from Enabled on,
  // come after them. That is the contrast to the physics body, where Physics stands in between.
  const std::vector<std::string> expected = {"Name",           "Collision Shape", "Collision Mesh",       "Position",
                                             "Rotation",       "Scale",           "Shape Always Visible", "Enabled",
                                             "Affected Asset", "Collide",         "Fixed Rotation"};
  EXPECT_EQ(names(*collision), expected);
}

// Entities override only these attributes of their components.
TEST_F(Components3D, OnlyTheNamedAttributesMayBeOverridden) {
  // Each list must match completely and in attribute order, so an attribute that newly becomes
  // overridable fails as surely as one that no longer is. An empty list means that the class
  // permits none.
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"QKModelComponentAnimation3D", {"Texture Scale", "Texture Offset"}},
      {"QKModelComponentPhysics3D", {"Physics", "Object Type", "Affected Asset"}},
      {"QKModelComponentCollision", {"Affected Asset"}},
      {"QKModelComponentPhysics3DMove", {}},
      {"QKModelComponentMove3D", {}},
      {"QKModelComponentShape", {}},
      {"QKModelComponentAnimation", {}},
  };
  for (const auto& [className, expected] : cases) {
    std::vector<std::string> overridable;
    // The model is kept in a variable because the loop walks attributes that it owns; a temporary
    // could be destroyed before the loop body runs.
    const std::shared_ptr<QKModel> model = make(className);
    for (const QKBaseAttribute* attribute : model->attributes()) {
      if (attribute->overrideAllowed()) overridable.push_back(attribute->name());
    }
    EXPECT_EQ(overridable, expected) << className;
  }
}

TEST_F(Components3D, MassIsHeldAtZeroOrMore) {
  auto physics = QKModelComponentPhysics3D::create();
  // The value is limited when it is set: -4 is stored as 0, while 2.5 lies within the range and
  // passes unchanged.
  attributeExactly<QKAttributeFloat>(*physics, "Mass").setValue(-4.0f, true);
  EXPECT_EQ(physics->mass(), 0.0f);
  attributeExactly<QKAttributeFloat>(*physics, "Mass").setValue(2.5f, true);
  EXPECT_EQ(physics->mass(), 2.5f);
}

// --- the mesh of a 3D model --------------------------------------------------------------------------

TEST_F(Components3D, TheFirstMeshChildBecomesTheMeshWhenTheConnectionsAreRead) {
  auto model = QKModelComponentAnimation3D::create();
  auto sprite = QKModelSpriteContainer::create();
  auto first = QKModelMesh::create();
  auto second = QKModelMesh::create();
  // The sprite goes in first to show that the search skips children of other kinds, and the second
  // mesh shows that it stops at the first match.
  model->addChild(sprite, true);
  model->addChild(first, true);
  model->addChild(second, true);
  RecordingConsumer consumer;
  model->addConsumer(&consumer);
  msgpack::zone zone;
  // The pack is empty, so the mesh is taken from the children even when no connection is stored.
  model->unpackConnections(QKPackedMap(zone));
  EXPECT_EQ(model->mesh(), first);
  // The mesh attribute must hold exactly one reference to its new model; the count would expose a
  // missing or doubled registration.
  EXPECT_EQ(referenceCount(*first, model->findAttribute("Mesh")), 1);
  // The chosen mesh moves out of the children instead of being listed twice. The sprite and the
  // second mesh keep their order.
  EXPECT_EQ(model->children(), (std::vector<std::shared_ptr<QKModel>>{sprite, second}));
  // Only the presence of this event is required, so other events may come before or after it.
  EXPECT_NE(std::find(consumer.events.begin(), consumer.events.end(), "attributeChanged Mesh 0"),
            consumer.events.end());
  // Locals are destroyed in reverse order, so the consumer would go before the model that still
  // points to it.
  model->removeConsumer(&consumer);
}

// Reading the connections must not clear a mesh that was set directly. The only child is a sprite,
// which is neither taken as the mesh nor removed.
TEST_F(Components3D, WithoutAMeshChildTheMeshStays) {
  auto model = QKModelComponentAnimation3D::create();
  auto mesh = QKModelMesh::create();
  attributeExactly<QKAttributeMesh>(*model, "Mesh").setReferencedModel(mesh, true);
  auto sprite = QKModelSpriteContainer::create();
  model->addChild(sprite, true);
  msgpack::zone zone;
  model->unpackConnections(QKPackedMap(zone));
  EXPECT_EQ(model->mesh(), mesh);
  EXPECT_EQ(model->children().size(), 1u);
}

TEST_F(Components3D, AMeshStoredAsAChildComesBackAsTheMeshOfALoadedModel) {
  auto model = controller()->createModel<QKModelComponentAnimation3D>();
  auto mesh = controller()->createModel<QKModelMesh>();
  // The mesh is added as a plain child and the connections are not read before writing, so the
  // pack stores it as a child and not as a reference of the Mesh attribute.
  model->addChild(mesh, true);
  const std::uint32_t modelId = model->id();
  const std::uint32_t meshId = mesh->id();
  // The test gives up its own pointers and keeps just the ids, so everything checked after loading
  // is reached through the controller.
  model.reset();
  mesh.reset();
  ProjectPacks packs;
  packs.write();
  ASSERT_TRUE(packs.load());
  auto loaded = controller()->getModel<QKModelComponentAnimation3D>(modelId);
  ASSERT_NE(loaded, nullptr);
  // Checked before the id is read, because a null mesh would otherwise crash the test run instead
  // of failing this test.
  ASSERT_NE(loaded->mesh(), nullptr);
  EXPECT_EQ(loaded->mesh()->id(), meshId);
  // The move from child to mesh happens during the load, without any further call by the test.
  EXPECT_TRUE(loaded->children().empty());
}

// --- getters that compute ------------------------------------------------------------------------

TEST_F(Components3D, ATimerSampleStaysWithinTheVariablePart) {
  auto timer = QKModelComponentTimer::create();
  // A new timer has neither a period nor a variable part, so its sample is exactly 0.
  EXPECT_EQ(timer->timerSample(), 0.0f);
  auto& period = attributeExactly<QKAttributeFloat>(*timer, "Timer");
  period.setValue(2.0f, true);
  // The variable part is a distance to either side of the value: 2.0 with 0.5 allows samples from
  // 1.5 to 2.5, both ends included.
  period.setVariableValue(0.5f, true);
  // A fixed seed makes the sequence of std::rand repeatable, so the outcome does not change from
  // run to run.
  std::srand(7);
  bool varies = false;
  for (int i = 0; i < 200; ++i) {
    const float sample = timer->timerSample();
    EXPECT_GE(sample, 1.5f);
    EXPECT_LE(sample, 2.5f);
    // The range checks alone would also pass if each sample were the plain 2.0. One differing
    // sample in the 200 is enough to show that the variable part is used.
    varies = varies || sample != 2.0f;
  }
  EXPECT_TRUE(varies);
  // Copies keep the flag that offers the variable part.
  EXPECT_EQ(timer->clone(false, false)->findAttribute("Timer")->flags(), QKBaseAttribute::kVarianceFlag);
}

TEST_F(Components3D, ACurveLastsItsFramesAtThirtyASecond) {
  auto curve = QKModelComponentAnimationCurve::create();
  // The default duration is 100 frames, and 100 / 30 has no exact float form, so this comparison
  // allows rounding. The results in the table below are exact and are compared as such.
  EXPECT_FLOAT_EQ(curve->durationSeconds(), 3.3333333f);
  // 45 frames give 1.5, which an integer division would cut to 1. Negative durations are not
  // limited: -30 gives -1.
  const std::pair<int, float> cases[] = {{30, 1.0f}, {0, 0.0f}, {45, 1.5f}, {-30, -1.0f}};
  for (const auto& [frames, seconds] : cases) {
    attributeExactly<QKAttributeInt>(*curve, "Duration").setValue(frames, true);
    EXPECT_EQ(curve->durationSeconds(), seconds) << frames;
  }
}

TEST_F(Components3D, FollowCopiesAreTheWholePartOfTheirCount) {
  auto follow = QKModelComponentFollow::create();
  // The fraction is cut towards zero. 2.9 gives 2, where rounding would give 3, and -2.9 gives -2,
  // where taking the floor would give -3.
  const std::pair<const char*, int> cases[] = {{"3.7", 3}, {"2.9", 2}, {"-2.9", -2}, {"0", 0}};
  for (const auto& [text, copies] : cases) {
    setByText(*follow->findAttribute("Copies"), text);
    EXPECT_EQ(follow->copies(), copies) << text;
  }
}

TEST_F(Components3D, AMouseButtonIsTheNumberItsTextBeginsWith) {
  auto mouse = QKModelComponentMouseButton::create();
  // Leading blanks are skipped and anything after the digits is ignored, so " 2" gives 2 and "3x"
  // gives 3. Text that does not begin with a number gives 0, the same result as a stored "0", and
  // a minus sign is honoured.
  const std::pair<const char*, int> cases[] = {{"1", 1}, {" 2", 2}, {"3x", 3}, {"", 0}, {"a1", 0}, {"-1", -1}};
  for (const auto& [text, button] : cases) {
    attributeExactly<QKAttributeStringList>(*mouse, "Mouse Buttons").setValue(text, true);
    EXPECT_EQ(mouse->mouseButton(), button) << '"' << text << '"';
  }
}

TEST_F(Components3D, ALabelFindsItsFontByTheIdInItsText) {
  auto font = controller()->createModel<QKModelFont>();
  // A sound has a valid id of its own, which lets the test tell an id of the wrong kind from an id
  // that is absent.
  auto sound = controller()->createModel<QKModelSound>();
  auto label = QKModelComponentLabel::create();
  auto& fontText = attributeExactly<QKAttributeStringList>(*label, "Font");
  fontText.setValue(std::to_string(font->id()), true);
  EXPECT_EQ(label->font(), font);
  // The id is read as a leading number, so a blank before it and a unit such as "px" after it do
  // no harm.
  fontText.setValue(" " + std::to_string(font->id()) + "px", true);
  EXPECT_EQ(label->font(), font);
  // The id exists but belongs to a sound, so the label must return null and not a model of another
  // kind.
  fontText.setValue(std::to_string(sound->id()), true);
  EXPECT_EQ(label->font(), nullptr);
  // Text without a leading number names no font, and the getter answers with null instead of
  // throwing.
  for (const char* text : {"", "x"}) {
    fontText.setValue(text, true);
    EXPECT_EQ(label->font(), nullptr) << '"' << text << '"';
  }
}

// A new math component has empty text as its operation. Once set, the text comes back unchanged,
// without being checked or translated on the way.
TEST_F(Components3D, TheMathOperationIsACopyOfItsText) {
  auto math = QKModelComponentMath::create();
  EXPECT_EQ(math->operators(), "");
  attributeExactly<QKAttributeStringList>(*math, "Operators").setValue("kSubtract", true);
  EXPECT_EQ(math->operators(), "kSubtract");
}

// Pointer outputs feed several inputs at once.
TEST_F(Components3D, PointerOutputsConnectToSeveralInputs) {
  // The first pair spells out its type because the element type of the list is deduced from it;
  // the bare braces that follow cannot supply one.
  for (const auto& [className, outputName] :
       {std::pair<const char*, const char*>{"QKModelComponentMouseMove", "Position"},
        {"QKModelComponentMouseScroll", "Scroll"},
        {"QKModelComponentMouseButton", "Pressed"},
        {"QKModelComponentUIButton", "Released"}}) {
    std::shared_ptr<QKModel> source = make(className);
    auto first = QKModelComponentDelay::create();
    auto second = QKModelComponentDelay::create();
    QKBaseAttribute* output = source->findAttribute(outputName);
    output->connect(first->findAttribute("In"), true);
    // The second connection must join the first and not replace it. An output limited to a single
    // connection would end with a count other than 2.
    output->connect(second->findAttribute("In"), true);
    EXPECT_EQ(output->connections().size(), 2u) << className;
  }
}

// The getters of kinds that share names with their bases read their own attributes.
TEST_F(Components3D, ACopyReadsItsOwnAttributes) {
  auto trail = QKModelComponentTrail::create();
  attributeExactly<QKAttributeFloat>(*trail, "Width").setValue(12.0f, true);
  attributeExactly<QKAttributeStringList>(*trail, "Blending").setValue("kDisabled", true);
  auto trailCopy = modelCastExact<QKModelComponentTrail>(trail->clone(false, false));
  // The source is changed after cloning. The copy must still say 12, which fails if its getter
  // reads the source's attribute or if both share one.
  attributeExactly<QKAttributeFloat>(*trail, "Width").setValue(1.0f, true);
  EXPECT_EQ(trailCopy->width(), 12.0f);
  EXPECT_EQ(trailCopy->blending(), "kDisabled");

  // The volume is checked through one attribute of its own, Fixed Rotation, and one that it has in
  // common with the shape, Collision Shape, so both groups must be found in the copy.
  auto collision = QKModelComponentCollision::create();
  attributeExactly<QKAttributeBool>(*collision, "Fixed Rotation").setValue(true, true);
  attributeExactly<QKAttributeStringList>(*collision, "Collision Shape").setValue("kSphereShape", true);
  auto collisionCopy = modelCastExact<QKModelComponentCollision>(collision->clone(false, false));
  EXPECT_TRUE(collisionCopy->fixedRotation());
  EXPECT_EQ(collisionCopy->collisionShape(), "kSphereShape");

  auto physics = QKModelComponentPhysics3D::create();
  attributeExactly<QKAttributeBool>(*physics, "Always Active").setValue(true, true);
  auto physicsCopy = modelCastExact<QKModelComponentPhysics3D>(physics->clone(false, false));
  EXPECT_TRUE(physicsCopy->alwaysActive());
  // Mass was never set here, so the copy must also carry over the default of 1 that differs from
  // the usual 0 of a float attribute.
  EXPECT_EQ(physicsCopy->mass(), 1.0f);
}

}  // namespace
