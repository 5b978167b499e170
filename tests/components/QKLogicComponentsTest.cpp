// The logic components in a container of their own: the timer's and the delay's frame counts in
// single precision, script values held by the delay, math, converter and state signals, and the
// animation curve's play.
#include <gtest/gtest.h>
#include <js/GCAPI.h>

#include <string>
#include <utility>
#include <vector>

#include "components/ComponentsTestSupport.h"
#include "components/QKCompound.h"
#include "components/QKLogicComponents.h"
#include "model/QKAttributeVector3D.h"
#include "support/ScriptTestHost.h"
#include "support/SetAttribute.h"

namespace {

using componentstest::addPort;
using componentstest::portModel;
using modeltest::set;

// The step is 1/60 rounded to single precision, and the update counts expected below come from
// adding such steps up, so another value or type here can shift them by a whole update.
constexpr float kLogicFrame = 1.0f / 60.0f;

// Components of one kind in a container of their own; recorders hear their outputs.
class LogicComponents : public ::testing::Test, public componentstest::SignalBench {
 protected:
  // The 1-based numbers of the updates (of `count`) after which the line was heard.
  std::vector<int> updatesHearing(int count, const std::string& line) {
    std::vector<int> found;
    for (int i = 1; i <= count; ++i) {
      container().updateComponents(kLogicFrame);
      // This relies on heard() handing over just the lines since its last call. A number goes in
      // once for each matching line of that update, and the lines that don't match are dropped.
      for (const std::string& heardLine : heard()) {
        if (heardLine == line) found.push_back(i);
      }
    }
    return found;
  }
};

// Sixty steps are not yet enough for one second here, the 61st is. The later timeouts at 2 * 61 =
// 122 and 3 * 61 = 183 show that the count starts again from zero: carrying the overshoot of about
// 1/60 s along would bring the second one earlier.
TEST_F(LogicComponents, ATimerOfOneSecondFiresOnUpdate61ThenEvery61stAndSendsTimeEachUpdate) {
  std::shared_ptr<QKModelComponentTimer> model = QKModelComponentTimer::create();
  set<QKAttributeFloat>(*model, "Timer", 1.0f);
  make<QKComponentTimer>(model);
  listen(*model, {"Timeout"});
  listen(*model, {"Time"});
  std::vector<int> timeouts;
  int times = 0;
  for (int i = 1; i <= 183; ++i) {
    container().updateComponents(kLogicFrame);
    for (const std::string& line : heard()) {
      if (line == "Timeout true") timeouts.push_back(i);
      // The time sent changes from update to update, so just the start of the line is compared;
      // rfind with position 0 can match nowhere but at the front.
      if (line.rfind("Time float", 0) == 0) ++times;
    }
  }
  EXPECT_EQ(timeouts, (std::vector<int>{61, 122, 183}));
  EXPECT_EQ(times, 183);
}

// The waiting time is the model's own, as the test sets none. The true handed in before update 1
// comes out at update 30, the false handed in before update 11 at 10 + 30 = 40, so the two wait
// independently of each other.
TEST_F(LogicComponents, ADelayKeepsOrderAndSpacingAndAResetDropsWhatWaits) {
  std::shared_ptr<QKModelComponentDelay> model = QKModelComponentDelay::create();
  QKComponentDelay* delay = make<QKComponentDelay>(model);
  listen(*model, {"Out"});
  QKBaseAttribute* in = model->findAttribute("In");
  delay->onBool(in, true);
  std::vector<std::string> lines;
  std::vector<int> at;
  for (int i = 1; i <= 45; ++i) {
    if (i == 11) delay->onBool(in, false);  // ten frames after the true
    container().updateComponents(kLogicFrame);
    for (const std::string& line : heard()) {
      lines.push_back(line);
      at.push_back(i);
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Out true", "Out false"}));
  EXPECT_EQ(at, (std::vector<int>{30, 40}));

  // A reset and a value in the same frame: the update clears both.
  delay->onBool(in, true);
  // The true handed in after this call is dropped as well, so the reset takes effect in the update
  // and not at the call; otherwise one value would still be pending below.
  delay->onBool(model->findAttribute("Reset"), true);
  delay->onBool(in, true);
  container().updateComponents(kLogicFrame);
  EXPECT_EQ(delay->pendingCount(), 0u);
  // Forty updates are more than the 30 a value waits, so one that had survived the reset would be
  // heard here.
  EXPECT_TRUE(updatesHearing(40, "Out true").empty());
  // A false at "Reset" resets nothing.
  delay->onBool(in, true);
  delay->onBool(model->findAttribute("Reset"), false);
  EXPECT_EQ(updatesHearing(30, "Out true"), (std::vector<int>{30}));
}

// Once the inner block ends, no root of the test holds the object, so the delay itself has to keep
// it alive and traceable through 30 updates with a collection before each.
TEST_F(LogicComponents, AScriptValueWaitingInADelaySurvivesACollection) {
  scripttest::startHost(scripttest::playerResources());
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  ASSERT_NE(cx, nullptr);
  std::shared_ptr<QKModelComponentDelay> model = QKModelComponentDelay::create();
  QKComponentDelay* delay = make<QKComponentDelay>(model);
  listen(*model, {"Out"});
  {
    JSAutoRealm realm(cx, host->globalObject());
    JS::RootedValue vector(cx);
    JS::SourceText<mozilla::Utf8Unit> source;
    // The parentheses make the braces an object literal; without them they would open a block
    // statement.
    const std::string text = "({x: 4, y: 5})";
    // Borrowed leaves the characters with the string, which therefore has to live until Evaluate
    // has run.
    ASSERT_TRUE(source.init(cx, text.data(), text.size(), JS::SourceOwnership::Borrowed));
    JS::CompileOptions options(cx);
    ASSERT_TRUE(JS::Evaluate(cx, options, source, &vector));
    delay->onSignalValue(model->findAttribute("In"), vector);
  }
  JS_GC(cx);
  std::vector<std::string> lines;
  for (int i = 0; i < 30; ++i) {
    JS_GC(cx);
    // Turning the waiting object into "vec2 4 5" means reading its properties, which SpiderMonkey
    // does inside an entered realm; the one entered above ended with its block.
    JSAutoRealm realm(cx, host->globalObject());
    container().updateComponents(kLogicFrame);
    for (std::string& line : heard()) lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"Out vec2 4 5"}));
  // The controller is a singleton, so it is taken down here and not left running for the tests
  // that follow.
  QKScriptController::destroyInstance();
}

TEST_F(LogicComponents, MathNeedsAFreshValueOnBothInputs) {
  struct MathCase {
    const char* operators;
    float a;
    float b;
    const char* result;
  };
  // The rows for adding and subtracting expect a computed number, 5 + 2 = 7 and 5 - 2 = 3; the
  // other two expect 0 whatever the inputs are.
  const MathCase cases[] = {
      {"kAdd", 5, 2, "float 7"},
      {"kSubtract", 5, 2, "float 3"},
      {"kMultiply", 2, 3, "float 0"},
      {"", 2, 3, "float 0"},
  };
  for (const MathCase& row : cases) {
    SCOPED_TRACE(row.operators);
    std::shared_ptr<QKModelComponentMath> model = QKModelComponentMath::create();
    set<QKAttributeStringList>(*model, "Operators", std::string(row.operators));
    QKComponentMath* math = make<QKComponentMath>(model);
    // The output's name is a single space. The recorder writes the name, a space and the value,
    // which is why the expected line starts with two spaces.
    listen(*model, {" "});
    math->onFloat(model->findAttribute("A"), row.a);
    container().updateComponents(kLogicFrame);
    EXPECT_TRUE(heard().empty());
    math->onFloat(model->findAttribute("B"), row.b);
    container().updateComponents(kLogicFrame);
    EXPECT_EQ(heard(), (std::vector<std::string>{std::string("  ") + row.result}));
    // A second A alone sends nothing until B comes again; bools count as 1 and 0.
    math->onFloat(model->findAttribute("A"), 7);
    container().updateComponents(kLogicFrame);
    EXPECT_TRUE(heard().empty());
    math->onBool(model->findAttribute("B"), true);
    container().updateComponents(kLogicFrame);
    // The count alone is checked, since the number depends on the row: with A at 7 and true as 1,
    // adding gives 8 and subtracting 6.
    EXPECT_EQ(heard().size(), 1u);
    // The row's component leaves the container, so the updates of the next row run that row's
    // component alone.
    container().removeComponent(math);
  }
}

TEST_F(LogicComponents, AConverterSendsItsVectorOnceAFrameAfterAChange) {
  std::shared_ptr<QKModelComponentConverter> model = QKModelComponentConverter::create();
  QKComponentConverter* converter = make<QKComponentConverter>(model);
  listen(*model, {"out3D"});
  // Both inputs arrive before one update and have to merge into one vector; Y gets no value and is
  // expected as 0. The second update follows no change and must add no line.
  converter->onFloat(model->findAttribute("inXFloat"), 1.5f);
  converter->onFloat(model->findAttribute("inZFloat"), -3);
  converter->onFloat(model->findAttribute("outXFloat"), 9);  // not an input of the kind
  container().updateComponents(kLogicFrame);
  container().updateComponents(kLogicFrame);
  EXPECT_EQ(heard(), (std::vector<std::string>{"out3D vec3 1.5 0 -3"}));
}

TEST_F(LogicComponents, OneStateIsCurrentFromInitAndATrueMakesAnotherCurrent) {
  std::shared_ptr<QKModelComponentState> model = QKModelComponentState::create();
  // The order of adding decides the output: the first state answers at "O1", the second at "O2",
  // the third at "O3", while a state's own name is its input.
  for (const char* name : {"Idle", "Run", "Jump"}) model->addState(name);
  QKComponentState* state = make<QKComponentState>(model);
  listen(*model, {"O1", "O2", "O3"});
  state->init();
  EXPECT_EQ(heard(), (std::vector<std::string>{"O1 true", "O2 false", "O3 false"}));
  // The answer comes at the call, without an update, and from all three outputs, including "O3",
  // which was false before.
  state->onBool(model->findAttribute("Run"), true);
  EXPECT_EQ(heard(), (std::vector<std::string>{"O1 false", "O2 true", "O3 false"}));
  state->onBool(model->findAttribute("Jump"), false);
  EXPECT_TRUE(heard().empty());
  // A state model without states does nothing at init.
  make<QKComponentState>(QKModelComponentState::create())->init();
  EXPECT_TRUE(heard().empty());
}

// Counts the components handed to it.
class LogicCurveReceiver : public QKComponent {
 public:
  // Just the address is kept, for comparing; the receiver takes no ownership of the component.
  void onComponent(QKBaseAttribute* /*input*/, QKComponent* value) override { received.push_back(value); }
  std::vector<QKComponent*> received;
};

TEST_F(LogicComponents, ACurvePlaysItsDurationOnceOrHandsItselfOver) {
  // "Duration" 30 frames: 61 updates reach a play time of 1.0 s, and the play stops.
  std::shared_ptr<QKModelComponentAnimationCurve> model = QKModelComponentAnimationCurve::create();
  set<QKAttributeInt>(*model, "Duration", 30);
  set<QKAttributeFloat>(*model, "Out", 0.5f);
  set<QKAttributeVector3D>(*model, "3D", engine::Vec3(1, 2, 3));
  QKComponentAnimationCurve* curve = make<QKComponentAnimationCurve>(model);
  listen(*model, {"Out"});
  listen(*model, {"3D"});
  int outs = 0;
  std::vector<std::string> first;
  // A hundred updates go well beyond the 61 of one play, so a curve that looped or ran on would
  // give a higher count.
  for (int i = 0; i < 100; ++i) {
    container().updateComponents(kLogicFrame);
    for (const std::string& line : heard()) {
      if (first.size() < 2) first.push_back(line);
      outs += line.rfind("Out ", 0) == 0;
    }
  }
  EXPECT_EQ(outs, 61);
  // "Out" goes out as it is set, while "3D" arrives multiplied by 50: (1, 2, 3) becomes (50, 100,
  // 150).
  EXPECT_EQ(first, (std::vector<std::string>{"Out float 0.5", "3D vec3 50 100 150"}));
  EXPECT_FALSE(curve->isEnabled());
  // "Play" true restarts it.
  curve->onBool(model->findAttribute("Play"), true);
  EXPECT_EQ(updatesHearing(100, "Out float 0.5").size(), 61u);

  // With "Output" connected: no play, the component itself goes out once.
  std::shared_ptr<QKModelComponentAnimationCurve> handed = QKModelComponentAnimationCurve::create();
  std::shared_ptr<QKModelComponentScript> receiverModel = portModel("receiver");
  handed->findAttribute("Output")->connect(addPort(*receiverModel, "Curve", kConnectionInput), true);
  QKComponentAnimationCurve* source = make<QKComponentAnimationCurve>(handed);
  listen(*handed, {"Out"});
  auto* receiver = new LogicCurveReceiver();
  receiver->setModel(receiverModel);
  container().adoptComponent(receiver);
  EXPECT_TRUE(updatesHearing(10, "Out float 0").empty());
  // The list holds the source exactly once after ten updates, so the hand-over is not repeated
  // from frame to frame.
  EXPECT_EQ(receiver->received, (std::vector<QKComponent*>{source}));
  EXPECT_EQ(source->outCurve(), nullptr);
}

}  // namespace
