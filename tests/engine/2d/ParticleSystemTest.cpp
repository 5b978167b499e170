/*
 * Steps a particle emitter by hand through simulated time and checks how many particles live,
 * where they show and how their quads look. makeSystem gives the emitters a common start, with one
 * fixed size and colour and no end to the emission, so each test changes just the settings it is
 * about. Counts are read straight after stepping with run or update, while tests that read quads
 * draw one frame first. Tests that put an emitter in a scene and need exact timing take it off the
 * scheduler, so that only their own update calls age it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/2d/ParticleSystemQuad.h"
#include "engine/2d/Scene.h"
#include "engine/EngineTestSupport.h"
#include "engine/SceneTestSupport.h"
#include "engine/math/MathTestSupport.h"

namespace {

using engine::ParticleSystem;
using engine::ParticleSystemQuad;
using engine::RefPtr;
using engine::Vec2;
using PositionType = ParticleSystem::PositionType;

constexpr float kFrame = enginetest::kFrame;

// Particles that live exactly `life` seconds and stay where they are born, as 7 × 7 squares.
ParticleSystemQuad* makeSystem(int total, float rate, float life) {
  ParticleSystemQuad* system = ParticleSystemQuad::createWithTotalParticles(total);
  system->setEmitterMode(ParticleSystem::Mode::GRAVITY);
  // With an endless duration, emission is limited only by the rate, the room for particles or what
  // a test does to the system.
  system->setDuration(ParticleSystem::DURATION_INFINITY);
  system->setEmissionRate(rate);
  system->setLife(life);
  system->setStartSize(7);
  system->setEndSize(7);
  system->setStartColor(engine::Color4F(1, 1, 1, 1));
  system->setEndColor(engine::Color4F(1, 1, 1, 1));
  system->setTexture(enginetest::whiteTexture().get());
  return system;
}

// Adding 0.5 before the cast rounds to the nearest frame count: a quotient of 29.9999 from float
// division still runs 30 frames instead of 29.
void run(ParticleSystem* system, float seconds) {
  for (int frame = 0; frame < static_cast<int>(seconds / kFrame + 0.5f); ++frame) system->update(kFrame);
}

class Particles : public enginetest::HeadlessEngineTest {};

// The expected count is the rate times the shorter of seconds and life, cut off at total. At 10 a
// second with a life of 1, three seconds leave 10 × 1 = 10 alive; at 100 a second with room for
// 20, the 100 due in one second stop at 20.
struct CountCase {
  const char* name;
  int total;
  float rate;
  float life;
  float seconds;
  int expected;  // give or take one: emission falls on frame boundaries
};

class ParticleCount : public Particles, public ::testing::WithParamInterface<CountCase> {};

TEST_P(ParticleCount, FollowsTheEmissionRateAndLife) {
  const CountCase& c = GetParam();
  RefPtr<ParticleSystemQuad> system(makeSystem(c.total, c.rate, c.life));
  run(system.get(), c.seconds);
  EXPECT_NEAR(system->getParticleCount(), c.expected, 1);
}

const CountCase kCountCases[] = {
    {"HalfASecondAtTenASecond", 100, 10, 5, 0.5f, 5}, {"TwoSecondsAtTenASecond", 100, 10, 5, 2.0f, 20},
    {"LifeLimitsTheLiving", 100, 10, 1, 3.0f, 10},    {"TheRoomLimitsTheLiving", 20, 100, 5, 1.0f, 20},
    {"ZeroRateEmitsNothing", 100, 0, 5, 1.0f, 0},
};
// The case name becomes part of the test name, so it has to be unique in the table and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, ParticleCount, ::testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The end function is a plain function pointer, so the lambdas in the table must not capture
// anything. activeAfter is compared right after the call, before another update runs.
struct EndCase {
  const char* name;
  void (*end)(ParticleSystem*);
  bool activeAfter;
};

class EmissionEnd : public Particles, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EmissionEnd, LetsTheLivingParticlesFinish) {
  RefPtr<ParticleSystemQuad> system(makeSystem(100, 20, 1));
  // At 20 a second and a life of 1 second the count levels off near 20, so the system is full of
  // particles of evenly spread age when emission ends.
  run(system.get(), 1.0f);
  int living = system->getParticleCount();
  EXPECT_NEAR(living, 20, 1);
  GetParam().end(system.get());
  EXPECT_EQ(system->isActive(), GetParam().activeAfter);
  // Half a second on, the older half has died and about 10 remain. The next 0.6 makes 1.1 seconds
  // in all, past the life of the youngest particle with a little slack for frame rounding.
  run(system.get(), 0.5f);
  EXPECT_GT(system->getParticleCount(), 0);
  EXPECT_LT(system->getParticleCount(), living);
  run(system.get(), 0.6f);
  EXPECT_EQ(system->getParticleCount(), 0);
}

// Only stopSystem turns the system inactive at once. The duration case sets a duration equal to
// the time already run, and is still active because no update has followed yet.
const EndCase kEndCases[] = {
    {"RateZero", [](ParticleSystem* s) { s->setEmissionRate(0); }, true},
    {"Stop", [](ParticleSystem* s) { s->stopSystem(); }, false},
    {"DurationOver", [](ParticleSystem* s) { s->setDuration(1.0f); }, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, EmissionEnd, ::testing::ValuesIn(kEndCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Particles, ResetKillsTheLivingAndEmitsAgain) {
  RefPtr<ParticleSystemQuad> system(makeSystem(100, 10, 5));
  run(system.get(), 1.0f);
  // Stopping first makes the isActive check meaningful: it can hold only if resetSystem starts the
  // emission again.
  system->stopSystem();
  system->resetSystem();
  EXPECT_TRUE(system->isActive());
  EXPECT_EQ(system->getParticleCount(), 0);
  run(system.get(), 0.5f);
  EXPECT_NEAR(system->getParticleCount(), 5, 1);
}

TEST_F(Particles, AnOwnerThatTakesItOffTheSchedulerDrivesItAlone) {
  RefPtr<engine::Scene> scene(engine::Scene::create());
  director()->runWithScene(scene.get());
  ParticleSystemQuad* scheduled = makeSystem(100, 60, 5);
  ParticleSystemQuad* owned = makeSystem(100, 60, 5);
  // This has to come before addChild, because the test is about entering the scene not undoing it.
  owned->unscheduleUpdate();
  scene->addChild(scheduled);
  scene->addChild(owned);
  frames(30);
  EXPECT_NEAR(scheduled->getParticleCount(), 30, 1);
  EXPECT_EQ(owned->getParticleCount(), 0) << "entering the scene scheduled it again";
  // One long step must emit as much as many short ones: 0.5 s × 60 a second = 30, the count the
  // scheduled system reached in 30 frames.
  owned->update(0.5f);
  EXPECT_NEAR(owned->getParticleCount(), 30, 1);
}

// One particle born at the emitter, then the emitter or its parent moves 100 to the right:
// where the particle shows, in world x (it was born at 100).
struct FollowCase {
  const char* name;
  PositionType type;
  bool moveParent;
  float worldX;
};

class PositionTypes : public Particles, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(PositionTypes, DecideWhatParticlesFollow) {
  RefPtr<engine::Scene> scene(engine::Scene::create());
  engine::Node* parent = engine::Node::create();
  scene->addChild(parent);
  ParticleSystemQuad* system = makeSystem(10, 1, 100);
  system->unscheduleUpdate();
  system->setPositionType(GetParam().type);
  // The emitter is placed before its first update, since the particle is born where the emitter
  // stands at that moment. Rate 1 for 1 second gives exactly one, and a life of 100 keeps it
  // alive.
  system->setPosition(100, 50);
  parent->addChild(system);
  system->update(1.0f);
  ASSERT_EQ(system->getParticleCount(), 1);
  (GetParam().moveParent ? static_cast<engine::Node*>(parent) : system)
      ->setPositionX(GetParam().moveParent ? 100 : 200);
  enginetest::drawOneFrame(scene.get());
  const engine::V3F_C4B_T2F_Quad& quad = system->getQuads()[0];
  // The corners are in the system's own space, so the centre is converted to world space to
  // compare all position types alike. A FREE particle whose emitter moved from 100 to 200 must sit
  // at local x −100 to stay at world 100.
  Vec2 centre((quad.bl.vertices.x + quad.tr.vertices.x) / 2, (quad.bl.vertices.y + quad.tr.vertices.y) / 2);
  EXPECT_TRUE(mathtest::near(system->convertToWorldSpace(centre), Vec2(GetParam().worldX, 50)))
      << system->convertToWorldSpace(centre).x;
}

const FollowCase kFollowCases[] = {
    {"FreeStaysWhenTheEmitterMoves", PositionType::FREE, false, 100},
    {"FreeStaysWhenTheParentMoves", PositionType::FREE, true, 100},
    {"RelativeStaysWhenTheEmitterMoves", PositionType::RELATIVE, false, 100},
    {"RelativeFollowsTheParent", PositionType::RELATIVE, true, 200},
    {"GroupedFollowsTheEmitter", PositionType::GROUPED, false, 200},
    {"GroupedFollowsTheParent", PositionType::GROUPED, true, 200},
};
INSTANTIATE_TEST_SUITE_P(Cases, PositionTypes, ::testing::ValuesIn(kFollowCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Particles, ParticlesMoveGrowAndChangeColourOverTheirLife) {
  RefPtr<engine::Scene> scene(engine::Scene::create());
  ParticleSystemQuad* system = makeSystem(10, 1, 2);
  system->setPositionType(PositionType::GROUPED);
  system->setAngle(0);
  system->setSpeed(100);
  system->setGravity(Vec2(0, -40));
  system->setStartSize(10);
  system->setEndSize(30);
  system->setStartColor(engine::Color4F(1, 0, 0, 1));
  system->setEndColor(engine::Color4F(0, 0, 1, 0));
  scene->addChild(system);
  system->update(1.0f);  // born
  // Starting from age 0, one second of a life of 2 is the midpoint: x is 100 × 1 = 100 and the
  // size is half way from 10 to 30. The tolerances allow for movement added up frame by frame.
  run(system, 1.0f);     // half its life
  enginetest::drawOneFrame(scene.get());
  const engine::V3F_C4B_T2F_Quad& quad = system->getQuads()[0];
  Vec2 centre((quad.bl.vertices.x + quad.tr.vertices.x) / 2, (quad.bl.vertices.y + quad.tr.vertices.y) / 2);
  EXPECT_NEAR(centre.x, 100, 1);
  EXPECT_NEAR(centre.y, -20, 1) << "half of −40 × 1²";
  EXPECT_NEAR(quad.tr.vertices.x - quad.bl.vertices.x, 20, 0.5f);
  // Half way from opaque red to transparent blue, premultiplied for the white texture.
  EXPECT_NEAR(quad.bl.colors.r, 127 * 0.5, 2);
  EXPECT_NEAR(quad.bl.colors.b, 127 * 0.5, 2);
  EXPECT_NEAR(quad.bl.colors.a, 127, 2);
}

TEST_F(Particles, AllParticlesAreOneDrawAndAdditiveBlendingIsChosen) {
  RefPtr<engine::Scene> scene(engine::Scene::create());
  ParticleSystemQuad* system = makeSystem(50, 60, 5);
  scene->addChild(system);
  run(system, 0.5f);
  EXPECT_EQ(system->getBlendFunc(), engine::BlendFunc::ALPHA_PREMULTIPLIED);
  system->setBlendAdditive(true);
  EXPECT_EQ(system->getBlendFunc(), engine::BlendFunc::ADDITIVE);
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(renderer()->getDrawnBatches(), 1u);
  // Half a second at 60 a second gives about 30 particles, below the room of 50; each adds four
  // vertices to the single batch.
  EXPECT_EQ(renderer()->getDrawnVertices(), static_cast<std::size_t>(system->getParticleCount()) * 4);
  system->setBlendAdditive(false);
  EXPECT_EQ(system->getBlendFunc(), engine::BlendFunc::ALPHA_PREMULTIPLIED);
}

TEST_F(Particles, EveryQuadShowsTheWholeImageAlsoAfterTheRoomGrows) {
  RefPtr<engine::Scene> scene(engine::Scene::create());
  ParticleSystemQuad* system = makeSystem(4, 60, 5);
  system->unscheduleUpdate();
  scene->addChild(system);
  // The room grows from 4 to 8 and a second at 60 a second fills it, so the loop also covers the
  // quads that exist only since the growth.
  system->setTotalParticles(8);
  run(system, 1.0f);
  ASSERT_EQ(system->getParticleCount(), 8);
  enginetest::drawOneFrame(scene.get());
  for (int i = 0; i < system->getParticleCount(); ++i) {
    const engine::V3F_C4B_T2F_Quad& quad = system->getQuads()[i];
    const engine::Tex2F corners[4] = {quad.tl.texCoords, quad.bl.texCoords, quad.tr.texCoords, quad.br.texCoords};
    const float expected[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};  // v grows downwards
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(corners[c].u, expected[c][0]) << "particle " << i << ", corner " << c;
      EXPECT_EQ(corners[c].v, expected[c][1]) << "particle " << i << ", corner " << c;
    }
  }
}

TEST_F(Particles, VariancesSpreadTheValues) {
  RefPtr<ParticleSystemQuad> system(makeSystem(200, 1000, 5));
  system->setPositionType(PositionType::GROUPED);
  system->setStartSize(10);
  system->setStartSizeVar(5);
  // Each particle keeps the size it was born with, so the drawn sizes show the start variance
  // alone: 10 ± 5, from 5 to 15.
  system->setEndSize(ParticleSystem::START_SIZE_EQUAL_TO_END_SIZE);
  system->setPosVar(Vec2(20, 0));
  RefPtr<engine::Scene> scene(engine::Scene::create());
  scene->addChild(system.get());
  system->unscheduleUpdate();
  // One step of 0.2 s at 1000 a second fills all 200 places. That many samples make it practically
  // certain that sizes and positions span more than half their ranges, which the last checks ask
  // for.
  system->update(0.2f);
  enginetest::drawOneFrame(scene.get());
  float smallest = 1e9f, largest = 0, left = 1e9f, right = -1e9f;
  for (int i = 0; i < system->getParticleCount(); ++i) {
    const engine::V3F_C4B_T2F_Quad& quad = system->getQuads()[i];
    float size = quad.tr.vertices.x - quad.bl.vertices.x;
    float x = (quad.tr.vertices.x + quad.bl.vertices.x) / 2;
    smallest = std::min(smallest, size);
    largest = std::max(largest, size);
    left = std::min(left, x);
    right = std::max(right, x);
  }
  EXPECT_GE(smallest, 5 - 0.01f);
  EXPECT_LE(largest, 15 + 0.01f);
  EXPECT_GT(largest - smallest, 5) << "spread over the range";
  EXPECT_GE(left, -20.01f);
  EXPECT_LE(right, 20.01f);
  EXPECT_GT(right - left, 20);
}

}  // namespace
