// Lights, trails, flags and mirrors of a 2D world: the light's polygon with and without
// shadows and occluders, the trail's growth and drift, the flag's strip, the mirror's texture
// and capture, and what each hands GL, recorded in place of GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/renderer/CustomCommand.h"
#include "model/QKAttributeColor.h"
#include "models/QKModelMotionObjects.h"
#include "models/QKModelSpriteContainers.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/QKModelWorldObjects.h"
#include "screens/QKPScreenUi.h"
#include "support/LogCapture.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPAssetFactory.h"
#include "world2d/QKPDecorationDraw.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/World2dTestSupport.h"

namespace {

using engine::Vec2;
using world2dtest::set;

// One batch as GL would have received it.
struct DecorationRecord {
  GLenum mode;
  std::vector<Vec2> positions;
  std::vector<Vec2> texCoords;
  engine::Texture2D* texture;
  engine::Color4F color;
  engine::Mat4 modelView;
};

std::vector<DecorationRecord> decorationRecords;

void recordDecoration(const QKPDecorationBatch& batch, const engine::Mat4& modelView) {
  DecorationRecord record{batch.mode,  std::vector<Vec2>(batch.positions, batch.positions + batch.count),
                          {},          batch.texture,
                          batch.color, modelView};
  if (batch.texCoords != nullptr) record.texCoords.assign(batch.texCoords, batch.texCoords + batch.count);
  decorationRecords.push_back(std::move(record));
}

// A world object whose box or circle fixture may cast a shadow.
class DecorationOccluder final : public QKPObject {
 public:
  DecorationOccluder(b2World* world, bool casts, bool sensor, const b2Shape& shape, b2Vec2 at)
      : QKPObject(nullptr), casts_(casts) {
    b2BodyDef definition;
    definition.position = at;
    body_ = world->CreateBody(&definition);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.isSensor = sensor;
    fixture.userData.pointer = QKPWorldChanges::userData(this);
    body_->CreateFixture(&fixture);
    body_->GetUserData().pointer = QKPWorldChanges::userData(this);
  }
  ~DecorationOccluder() override {
    body_->GetWorld()->DestroyBody(body_);
    body_ = nullptr;
  }
  bool castsShadow() const override { return casts_; }

 private:
  bool casts_;
};

class DecorationObjects : public world2dtest::World2dTest {
 protected:
  void SetUp() override {
    World2dTest::SetUp();
    decorationRecords.clear();
    setDecorationSinkForTesting(&recordDecoration);
    field_ = engine::Node::create();
    field_->retain();
  }
  void TearDown() override {
    setDecorationSinkForTesting(nullptr);
    decorationRecords.clear();
    occluders_.clear();
    field_->release();
    World2dTest::TearDown();
  }

  // A light of that radius (world units) at the position in the field.
  QKPObjectAssetLight* light(float radius, bool shadow, Vec2 position = Vec2(100, 60)) {
    std::shared_ptr<QKModelObjectLight> model = QKModelObjectLight::create();
    set<QKAttributeFloat>(*model, "Radius", radius);
    set<QKAttributeBool>(*model, "Cast Shadow", shadow);
    auto* made = dynamic_cast<QKPObjectAssetLight*>(createObjectFromModel(model));
    EXPECT_NE(made, nullptr);
    made->setPosition(position);
    made->setGameField(field_);
    field_->addChild(made);
    made->createBody(world(), true);
    return made;
  }
  void box(b2Vec2 at, float halfWidth, float halfHeight, bool casts = true, bool sensor = false) {
    b2PolygonShape shape;
    shape.SetAsBox(halfWidth, halfHeight);
    occluders_.push_back(std::make_unique<DecorationOccluder>(world(), casts, sensor, shape, at));
  }
  void circle(b2Vec2 at, float radius) {
    b2CircleShape shape;
    shape.m_radius = radius;
    occluders_.push_back(std::make_unique<DecorationOccluder>(world(), true, false, shape, at));
  }
  // Visits the node under the field at the identity and runs the custom commands it queued,
  // as the renderer does with a context.
  void drawQueued(engine::Node* node) {
    renderer()->clearCommandLog();
    node->visit(renderer(), engine::Mat4::IDENTITY, 0);
    renderer()->render();
    engine::MatrixStack& modelView = engine::services().matrixStack(engine::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
    for (const engine::RenderCommand* command : renderer()->getCommandLog()) {
      if (command->getType() != engine::RenderCommand::Type::CUSTOM) continue;
      const auto* custom = static_cast<const engine::CustomCommand*>(command);
      modelView.push();
      modelView.load(custom->getTransform());
      custom->func();
      modelView.pop();
    }
  }

  engine::Node* field_ = nullptr;
  std::vector<std::unique_ptr<DecorationOccluder>> occluders_;
};

// Whether the point (pixels from the light) lies in the light's fan, its rim sorted by angle
// as the drawing sorts it.
bool decorationLit(const QKPObjectAssetLight& light, Vec2 point) {
  std::vector<Vec2> rim;
  for (int i = 1; i < light.vertexCount(); ++i) rim.push_back(light.vertexAt(i));
  std::sort(rim.begin(), rim.end(), [](const Vec2& a, const Vec2& b) { return a.getAngle() > b.getAngle(); });
  auto cross = [](Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; };
  for (std::size_t i = 0; i < rim.size(); ++i) {
    const Vec2 a = rim[i];
    const Vec2 b = rim[(i + 1) % rim.size()];
    // Clockwise triangles (centre, a, b): the point is inside when it is right of every edge.
    if (cross(a, point) <= 0.0f && cross(b - a, point - a) <= 0.0f && cross(-b, point - b) <= 0.0f) return true;
  }
  return false;
}

// --- Light ---

TEST_F(DecorationObjects, LightPolygonsByShadowAndReach) {
  struct LightFanCase {
    const char* what;
    float radius;
    bool shadow;
    bool lowPerformance;
    int vertices;
  };
  for (const LightFanCase& c :
       {LightFanCase{"plain square", 2.0f, false, false, 5}, LightFanCase{"low performance", 2.0f, true, true, 5},
        LightFanCase{"shadows, no occluder", 2.0f, true, false, 9}, LightFanCase{"no radius", 0.0f, true, false, 0},
        LightFanCase{"negative radius", -1.0f, false, false, 0}}) {
    QKPSettingsController::getInstance()->setLowPerformance(c.lowPerformance);
    // An occluder beside the reach changes nothing.
    QKPObjectAssetLight* made = light(c.radius, c.shadow);
    made->update(1.0f / 60.0f);
    EXPECT_EQ(made->vertexCount(), c.vertices) << c.what;
    if (c.vertices == 0) continue;
    EXPECT_EQ(made->vertexAt(0), Vec2::ZERO) << c.what;
    // The square's corners are "Radius" × 20 pixels out on each axis.
    for (int i = 1; i < c.vertices; ++i) {
      const Vec2& v = made->vertexAt(i);
      EXPECT_LE(std::max(std::fabs(v.x), std::fabs(v.y)), 40.0f + 1e-3f) << c.what << " " << i;
    }
    if (c.vertices == 9) {
      // Each corner, then the point "Radius" out along the diagonal.
      EXPECT_NEAR(made->vertexAt(2).length(), 40.0f, 1e-3f) << c.what;
      EXPECT_NEAR(made->vertexAt(1).length(), 40.0f * std::sqrt(2.0f), 1e-3f) << c.what;
    }
  }
}

TEST_F(DecorationObjects, LightInsideAnOccluderDrawsNothing) {
  box(b2Vec2(5.0f, 3.0f), 1.0f, 1.0f);
  QKPObjectAssetLight* made = light(2.0f, true);  // at (100, 60) px = (5, 3) world units
  made->update(1.0f / 60.0f);
  EXPECT_EQ(made->vertexCount(), 1);
  drawQueued(field_);
  EXPECT_TRUE(decorationRecords.empty());
}

TEST_F(DecorationObjects, OccludersCutTheLightUnlessTheyCastNoShadow) {
  struct LightOccluderCase {
    const char* what;
    bool casts;
    bool sensor;
    bool cut;
  };
  for (const LightOccluderCase& c :
       {LightOccluderCase{"casting box", true, false, true}, LightOccluderCase{"sensor", true, true, false},
        LightOccluderCase{"no shadow", false, false, false}}) {
    occluders_.clear();
    // A thin wall 1 world unit to the right of the light, inside its reach of 2.
    box(b2Vec2(6.2f, 3.0f), 0.2f, 0.5f, c.casts, c.sensor);
    QKPObjectAssetLight* made = light(2.0f, true);
    made->update(1.0f / 60.0f);
    // A sensor's corners are aimed at too; the rays pass through it.
    EXPECT_EQ(made->rayCount(), c.casts ? 8 : 4) << c.what;
    // Lit in front of the wall; every ray that no shadow stops ends at the full radius.
    EXPECT_TRUE(decorationLit(*made, Vec2(10.0f, 0.0f))) << c.what;
    int full = 0;
    for (int i = 1; i < made->vertexCount(); ++i) full += std::fabs(made->vertexAt(i).length() - 40.0f) < 0.2f ? 1 : 0;
    EXPECT_EQ(full == made->rayCount(), !c.cut) << c.what;
  }
}

TEST_F(DecorationObjects, CircleOccludersAddTheirTangentPoints) {
  struct TangentCase {
    b2Vec2 from;
    b2Vec2 first;
    b2Vec2 second;
  };
  const float h = std::sqrt(3.0f) / 2.0f;
  for (const TangentCase& c :
       {TangentCase{{2.0f, 0.0f}, {0.5f, h}, {0.5f, -h}}, TangentCase{{0.0f, 2.0f}, {-h, 0.5f}, {h, 0.5f}}}) {
    b2Vec2 first;
    b2Vec2 second;
    ASSERT_TRUE(QKPObjectAssetLight::tangentPoints(b2Vec2(0.0f, 0.0f), 1.0f, c.from, first, second));
    EXPECT_NEAR(first.x, c.first.x, 1e-5f);
    EXPECT_NEAR(first.y, c.first.y, 1e-5f);
    EXPECT_NEAR(second.x, c.second.x, 1e-5f);
    EXPECT_NEAR(second.y, c.second.y, 1e-5f);
  }
  b2Vec2 unused;
  EXPECT_FALSE(QKPObjectAssetLight::tangentPoints(b2Vec2(0.0f, 0.0f), 1.0f, b2Vec2(0.5f, 0.0f), unused, unused));

  circle(b2Vec2(6.5f, 3.0f), 0.5f);
  QKPObjectAssetLight* made = light(3.0f, true);
  made->update(1.0f / 60.0f);
  EXPECT_EQ(made->rayCount(), 6);
  // Behind the circle, seen from the light, nothing is lit.
  for (int i = 1; i < made->vertexCount(); ++i) {
    const Vec2& v = made->vertexAt(i);
    if (std::fabs(v.y) < 1.0f) {
      EXPECT_LE(v.x, 20.0f + 1.0f) << i;
    }
  }
}

TEST_F(DecorationObjects, LightDrawsAFanAtItsPlaceInItsColour) {
  LogCapture log;
  QKPObjectAssetLight* made = light(2.0f, false);
  // The light map is not in this game's data: one line, and the light draws untextured.
  int lines = 0;
  for (const std::string& line : log.lines()) lines += line.find("/fx/lightMap.png") != std::string::npos ? 1 : 0;
  EXPECT_EQ(lines, 1);
  EXPECT_EQ(made->lightMap(), nullptr);
  set<QKAttributeColor>(*made->model(), "Color", engine::Color4F(255.0f, 51.0f, 0.0f, 127.5f));
  made->setOpacityValue(0.5f);
  made->setRotation(30.0f);
  made->setScale(2.0f);
  field_->setPosition(Vec2(10, 20));
  made->update(1.0f / 60.0f);
  drawQueued(field_);
  ASSERT_EQ(decorationRecords.size(), 1u);
  const DecorationRecord& fan = decorationRecords[0];
  EXPECT_EQ(fan.mode, static_cast<GLenum>(GL_TRIANGLE_FAN));
  ASSERT_EQ(fan.positions.size(), 6u);
  EXPECT_EQ(fan.texture, nullptr);
  // Sorted by angle, greatest first, and closed with the first corner.
  for (std::size_t i = 1; i + 2 < fan.positions.size(); ++i) {
    EXPECT_GT(fan.positions[i].getAngle(), fan.positions[i + 1].getAngle()) << i;
  }
  EXPECT_EQ(fan.positions[5], fan.positions[1]);
  EXPECT_EQ(fan.texCoords[0], Vec2(0.5f, 0.5f));
  EXPECT_NEAR(std::fabs(fan.texCoords[1].x - 0.5f), 0.6f, 1e-5f);
  EXPECT_NEAR(fan.color.r, 0.25f, 1e-5f);
  EXPECT_NEAR(fan.color.g, 0.05f, 1e-5f);
  EXPECT_NEAR(fan.color.b, 0.0f, 1e-5f);
  EXPECT_NEAR(fan.color.a, 0.25f, 1e-5f);
  // At the node's place in the field, without its turn and scale.
  const engine::Mat4 expected = engine::Mat4::createTranslation(110.0f, 80.0f, 0.0f);
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(fan.modelView.m[k], expected.m[k], 1e-4f) << k;
  EXPECT_EQ(made->activationRect().origin, Vec2(60, 20));
  EXPECT_EQ(made->activationRect().size.width, 80.0f);

  made->setState(QKPObject::kStateRemoved);
  made->update(1.0f / 60.0f);
  decorationRecords.clear();
  drawQueued(field_);
  EXPECT_TRUE(decorationRecords.empty());
  EXPECT_EQ(made->activationRect().size.width, 0.0f);
}

TEST_F(DecorationObjects, LightWithoutReachBesideAnOccluderCastsNoRays) {
  // Rays of no length would stop Box2D.
  box(b2Vec2(5.5f, 3.0f), 0.2f, 0.2f);
  QKPObjectAssetLight* made = light(0.0f, true);
  made->update(1.0f / 60.0f);
  EXPECT_EQ(made->vertexCount(), 0);
  drawQueued(field_);
  EXPECT_TRUE(decorationRecords.empty());
}

// --- Trail ---

class TrailObjects : public DecorationObjects {
 protected:
  QKPObjectAssetTrail* trail(float length, float speed = 0.0f) {
    std::shared_ptr<QKModelObjectTrail> model = QKModelObjectTrail::create();
    set<QKAttributeFloat>(*model, "Length", length);
    set<QKAttributeFloat>(*model, "Speed", speed);
    auto* made = dynamic_cast<QKPObjectAssetTrail*>(createObjectFromModel(model));
    EXPECT_NE(made, nullptr);
    made->setGameField(field_);
    field_->addChild(made);
    made->createBody(world(), true);
    made->update(1.0f / 60.0f);
    return made;
  }
};

TEST_F(TrailObjects, AFrameAddsAtMostThirtyOnePoints) {
  struct TrailFillCase {
    const char* what;
    float length;  // 40 segments
    float move;
    int points;
  };
  for (const TrailFillCase& c :
       {TrailFillCase{"within a segment", 400.0f, 9.0f, 2}, TrailFillCase{"two and a half segments", 400.0f, 25.0f, 3},
        TrailFillCase{"a hundred segments", 400.0f, 1000.0f, 33}, TrailFillCase{"no length", 0.0f, 1000.0f, 2}}) {
    QKPObjectAssetTrail* made = trail(c.length);
    ASSERT_EQ(made->pointCount(), 2) << c.what;
    made->setPosition(Vec2(c.move, 0.0f));
    made->update(1.0f / 60.0f);
    made->update(1.0f / 60.0f);
    EXPECT_EQ(made->pointCount(), c.points) << c.what;
    EXPECT_EQ(made->pointAt(0), Vec2(c.move, 0.0f)) << c.what;
  }
  QKPObjectAssetTrail* made = trail(400.0f);
  for (int i = 1; i <= 3; ++i) {
    made->setPosition(Vec2(1000.0f * static_cast<float>(i), 0.0f));
    made->update(1.0f / 60.0f);
    made->update(1.0f / 60.0f);
  }
  EXPECT_EQ(made->pointCount(), 39);
}

TEST_F(TrailObjects, AStillTrailDriftsAlongItsRotation) {
  QKPObjectAssetTrail* made = trail(400.0f, 60.0f);
  made->setPosition(Vec2(100.0f, 0.0f));
  // The head moves in the first update, the points behind it fill in the next.
  made->update(1.0f / 60.0f);
  made->update(1.0f / 60.0f);
  const Vec2 tail = made->pointAt(1);
  made->setRotation(90.0f);
  made->update(1.0f / 60.0f);
  EXPECT_EQ(made->pointAt(0), Vec2(100.0f, 0.0f));
  // "Wave Height" 0: no sway; at 90 degrees the tail goes down the screen.
  EXPECT_NEAR(made->pointAt(1).x - tail.x, 0.0f, 1e-4f);
  EXPECT_NEAR(made->pointAt(1).y - tail.y, -60.0f * 0.0166f, 1e-4f);
}

TEST_F(TrailObjects, DrawsAStripAndItsLinesUnlessEnded) {
  LogCapture log;
  QKPObjectAssetTrail* made = trail(400.0f);
  EXPECT_TRUE(log.containsFragment("/fx/trailMap.png"));
  EXPECT_EQ(made->texture(), nullptr);
  set<QKAttributeFloat>(*made->model(), "Opacity", 0.5f);
  made->setOpacityValue(0.5f);
  made->setPosition(Vec2(100.0f, 0.0f));
  made->update(1.0f / 60.0f);
  made->update(1.0f / 60.0f);
  const int points = made->pointCount();
  ASSERT_GT(points, 2);
  drawQueued(field_);
  ASSERT_EQ(decorationRecords.size(), 3u);
  EXPECT_EQ(decorationRecords[0].mode, static_cast<GLenum>(GL_TRIANGLE_STRIP));
  EXPECT_EQ(decorationRecords[0].positions.size(), static_cast<std::size_t>(2 * points - 2));
  EXPECT_NEAR(decorationRecords[0].color.a, 0.25f, 1e-6f);
  EXPECT_EQ(decorationRecords[1].mode, static_cast<GLenum>(GL_LINE_STRIP));
  EXPECT_EQ(decorationRecords[1].positions.size(), static_cast<std::size_t>(2 * points - 2));
  EXPECT_EQ(decorationRecords[2].positions.size(), static_cast<std::size_t>(points - 1));
  // A straight trail: each pair lies either side of its point by the width there.
  const DecorationRecord& strip = decorationRecords[0];
  EXPECT_NEAR(strip.positions[0].y, -strip.positions[1].y, 1e-4f);
  EXPECT_NEAR(strip.positions[0].x, 100.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(strip.positions[0].y), 15.0f * (1.0f - strip.texCoords[0].x) + 5.0f * strip.texCoords[0].x,
              1e-3f);
  // Game-field coordinates: drawn back from the node's own place.
  EXPECT_NEAR(strip.modelView.m[12], 0.0f, 1e-4f);

  for (int state : {QKPObject::kStateDestroyed, QKPObject::kStateRemoved}) {
    decorationRecords.clear();
    made->QKPObject::setState(state);
    drawQueued(field_);
    EXPECT_TRUE(decorationRecords.empty()) << state;
  }
}

// --- Flag ---

TEST_F(DecorationObjects, FlagsWaveFromAFixedEnd) {
  struct FlagCase {
    float waveHeight;
    float phase;
  };
  std::shared_ptr<QKModelObjectFlag> model = QKModelObjectFlag::create();
  set<QKAttributeFloat>(*model, "End Width", 10.0f);
  set<QKAttributeFloat>(*model, "Speed", 100.0f);
  auto* made = dynamic_cast<QKPObjectAssetFlag*>(createObjectFromModel(model));
  ASSERT_NE(made, nullptr);
  field_->addChild(made);
  const float phase = made->phase();
  made->update(1.0f);
  EXPECT_NEAR(made->phase(), phase - 0.1f, 1e-6f);
  for (const FlagCase& c : {FlagCase{0.0f, 0.0f}, FlagCase{100.0f, 0.3f}, FlagCase{100.0f, 0.7f}}) {
    set<QKAttributeFloat>(*model, "Wave Height", c.waveHeight);
    made->update(c.phase);
    decorationRecords.clear();
    // Every state draws.
    made->QKPObject::setState(QKPObject::kStateDestroyed);
    drawQueued(made);
    ASSERT_EQ(decorationRecords.size(), 1u) << c.waveHeight;
    const DecorationRecord& strip = decorationRecords[0];
    EXPECT_EQ(strip.mode, static_cast<GLenum>(GL_TRIANGLE_STRIP));
    ASSERT_EQ(strip.positions.size(), 40u);
    EXPECT_EQ(strip.positions[0], Vec2(0.0f, 50.0f)) << c.waveHeight;
    EXPECT_EQ(strip.positions[1], Vec2(0.0f, -50.0f)) << c.waveHeight;
    EXPECT_NEAR(strip.positions[38].x, 190.0f, 1e-3f);
    const float width = 50.0f * 0.05f + 10.0f * 0.95f;
    if (c.waveHeight == 0.0f) {
      EXPECT_NEAR(strip.positions[38].y, width, 1e-3f);
      EXPECT_NEAR(strip.positions[39].y, -width, 1e-3f);
    }
    EXPECT_NEAR(strip.positions[38].y - strip.positions[39].y, 2.0f * width, 1e-3f);
    EXPECT_EQ(strip.texCoords[39], Vec2(0.95f, 1.0f));
  }
}

// --- Visibility of trails and flags ---

// A trail or a flag inside a moving object's look (the object, its animation node, the
// decoration), as the object scrolls past a camera: it shows while the object is on screen.
TEST_F(DecorationObjects, TrailsAndFlagsShowWhereTheirObjectIsWhateverTheDepth) {
  struct DecorationPlaceCase {
    const char* what;
    float fieldX;  // the camera's scroll: the field node's x
    bool visible;
  };
  const DecorationPlaceCase cases[] = {
      {"the camera scrolled onto the object", -3300.0f, true},
      {"the camera at the start, the object far ahead", 0.0f, false},
      {"the camera scrolled past the object", -5000.0f, false},
  };
  std::vector<QKPObjectAsset*> decorations = {
      dynamic_cast<QKPObjectAsset*>(createObjectFromModel(QKModelObjectTrail::create())),
      dynamic_cast<QKPObjectAsset*>(createObjectFromModel(QKModelObjectFlag::create()))};
  for (QKPObjectAsset* decoration : decorations) {
    ASSERT_NE(decoration, nullptr);
    engine::Node* mover = engine::Node::create();
    mover->setPosition(Vec2(3500.0f, 300.0f));
    field_->addChild(mover);
    engine::Node* look = engine::Node::create();
    mover->addChild(look);
    look->addChild(decoration);
    decoration->setGameField(field_);
    decoration->createBody(world(), true);
    for (const DecorationPlaceCase& c : cases) {
      field_->setPosition(Vec2(c.fieldX, 0.0f));
      decoration->update(1.0f / 60.0f);
      const engine::Rect box = decoration->activationRect();
      EXPECT_EQ(box.origin, Vec2(3450.0f, 250.0f)) << c.what;
      EXPECT_EQ(box.size, engine::Size(100.0f, 100.0f)) << c.what;
      EXPECT_EQ(decoration->isVisible(), c.visible) << c.what;
    }
    field_->removeChild(mover, true);
  }
}

// --- Mirror ---

class MirrorObjects : public DecorationObjects {
 protected:
  QKPObjectAssetMirror* mirror(Vec2 scale) {
    std::shared_ptr<QKModelObjectMirror> model = QKModelObjectMirror::create();
    // Set without notice: the model would hold a changed scale to [0, 40.96].
    model->setScale(scale);
    auto* made = dynamic_cast<QKPObjectAssetMirror*>(createObjectFromModel(model));
    EXPECT_NE(made, nullptr);
    made->setPosition(Vec2(300, 200));
    made->setGameField(field_);
    field_->addChild(made);
    made->createBody(world(), true);
    return made;
  }
};

TEST_F(MirrorObjects, TheTextureTakesTheScaleOnceAndNeverUnderAPixel) {
  struct MirrorSizeCase {
    Vec2 scale;
    int width;
    int height;
  };
  for (const MirrorSizeCase& c : {MirrorSizeCase{{1.0f, 1.0f}, 100, 100}, MirrorSizeCase{{2.5f, 0.5f}, 250, 50},
                                  MirrorSizeCase{{0.005f, 1.0f}, 0, 0}, MirrorSizeCase{{0.0f, 0.0f}, 0, 0}}) {
    QKPObjectAssetMirror* made = mirror(c.scale);
    EXPECT_EQ(made->body(), nullptr);
    EXPECT_EQ(made->objectKind(), QKPObject::kKindMirror);
    renderer()->clearCommandLog();
    const bool began = made->beginCapture();
    EXPECT_TRUE(made->isInitialised());
    EXPECT_EQ(began, c.width > 0) << c.scale.x;
    // A mirror without texture is not hidden and nothing is drawn into it.
    EXPECT_EQ(made->isVisible(), !began);
    made->endCapture();
    EXPECT_TRUE(made->isVisible());
    if (!began) {
      EXPECT_EQ(made->renderTexture(), nullptr);
      continue;
    }
    ASSERT_NE(made->renderTexture(), nullptr);
    EXPECT_EQ(made->renderTexture()->getTexture()->getPixelsWide(), c.width);
    EXPECT_EQ(made->renderTexture()->getTexture()->getPixelsHigh(), c.height);
    // No shader in this game's data: the texture keeps the engine's program and no shade.
    EXPECT_EQ(made->reflectionProgram(), nullptr);
    EXPECT_EQ(made->shadeColorLocation(), -1);
    engine::RenderTexture* texture = made->renderTexture();
    made->model()->setScale(Vec2(3.0f, 3.0f));
    EXPECT_TRUE(made->beginCapture());
    made->endCapture();
    EXPECT_EQ(made->renderTexture(), texture);
  }
}

TEST_F(MirrorObjects, CapturesOneHeightAwayAlongItsUp) {
  struct MirrorViewCase {
    float rotation;
    Vec2 seen;  // the world point that lands in the texture's middle
  };
  const Vec2 mirrorAt(300, 200);
  const Vec2 field(-40, 10);
  for (const MirrorViewCase& c : {MirrorViewCase{0.0f, {300.0f, 300.0f}}, MirrorViewCase{90.0f, {400.0f, 200.0f}}}) {
    const engine::Mat4 transform = QKPObjectAssetMirror::captureTransform(Vec2(1, 1), c.rotation, mirrorAt, field);
    const engine::Vec3 point = transform.transformPoint(engine::Vec3(c.seen.x + field.x, c.seen.y + field.y, 0.0f));
    EXPECT_NEAR(point.x, 50.0f, 1e-3f) << c.rotation;
    EXPECT_NEAR(point.y, 50.0f, 1e-3f) << c.rotation;
  }
}

TEST_F(MirrorObjects, RunsNoPerFrameWork) {
  QKPObjectAssetMirror* made = mirror(Vec2(1, 1));
  auto* component = new world2dtest::RecordingComponent();
  made->addComponent(component);
  made->update(1.0f / 60.0f);
  EXPECT_TRUE(component->calls.empty());
}

// --- In a running world ---

class DecorationWorld : public world2dtest::World2dRunTest {};

TEST_F(DecorationWorld, TheFieldMakesEveryKindAndCapturesItsMirrors) {
  std::shared_ptr<QKModelObjectMirror> water = QKModelObjectMirror::create();
  water->setPosition(Vec2(400, 60));
  start_->addChild(water, true);
  std::shared_ptr<QKModelObjectLight> lamp = QKModelObjectLight::create();
  lamp->setPosition(Vec2(200, 200));
  start_->addChild(lamp, true);
  start_->addChild(QKModelObjectTrail::create(), true);
  start_->addChild(QKModelObjectFlag::create(), true);
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  int lights = 0;
  int trails = 0;
  int flags = 0;
  for (engine::Node* child : field->camera()->getChildren()) {
    lights += dynamic_cast<QKPObjectAssetLight*>(child) != nullptr ? 1 : 0;
    trails += dynamic_cast<QKPObjectAssetTrail*>(child) != nullptr ? 1 : 0;
    flags += dynamic_cast<QKPObjectAssetFlag*>(child) != nullptr ? 1 : 0;
  }
  EXPECT_EQ(lights, 1);
  EXPECT_EQ(trails, 1);
  EXPECT_EQ(flags, 1);
  ASSERT_EQ(field->mirrors().size(), 1u);
  auto* mirror = dynamic_cast<QKPObjectAssetMirror*>(field->mirrors()[0]);
  ASSERT_NE(mirror, nullptr);
  renderer()->clearCommandLog();
  frames(1);
  // The screen was drawn a second time into the mirror's texture, and the mirror shows again.
  EXPECT_NE(mirror->renderTexture(), nullptr);
  EXPECT_TRUE(mirror->isVisible());
  int groups = 0;
  std::vector<const engine::RenderCommand*> customs;
  for (const engine::RenderCommand* command : renderer()->getCommandLog()) {
    groups += command->getType() == engine::RenderCommand::Type::GROUP ? 1 : 0;
    if (command->getType() == engine::RenderCommand::Type::CUSTOM) customs.push_back(command);
  }
  EXPECT_GE(groups, 1);
  // The light and the flag draw on the screen and into the mirror, each time with a command
  // of its own.
  const std::size_t drawn = customs.size();
  std::sort(customs.begin(), customs.end());
  EXPECT_GE(drawn, 4u);
  EXPECT_EQ(std::unique(customs.begin(), customs.end()) - customs.begin(), static_cast<std::ptrdiff_t>(drawn));
  EXPECT_TRUE(field->hudScreen() == nullptr || field->hudScreen()->isVisible());

  // A mirror that goes leaves the field's list.
  field->camera()->removeChild(mirror, true);
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  EXPECT_TRUE(field->mirrors().empty());
}

// A trail that is an item of an object's look animation is made, and given its body, before the
// animation places it under its parent: its points start where it shows in the field, however
// far the camera has scrolled, and not at a line from its place within the animation.
TEST_F(DecorationWorld, ATrailInAnAnimationStartsWhereItShowsInAScrolledField) {
  QKPScreenScene* field = run();
  ASSERT_NE(field, nullptr);
  std::shared_ptr<QKModelObjectTrail> trailModel = QKModelObjectTrail::create();
  trailModel->setPosition(Vec2(-30.0f, 20.0f));
  set<QKAttributeFloat>(*trailModel, "Speed", 0.0f);  // no drift: the points stay where they start
  std::shared_ptr<QKModelAnimation> look = QKModelAnimation::create();
  look->addChild(trailModel, true);

  field->camera()->setPosition(Vec2(-3000.0f, -50.0f));
  engine::Node* kite = engine::Node::create();
  kite->setPosition(Vec2(3400.0f, 300.0f));
  field->camera()->addChild(kite);
  QKPAnimationObject* animation = QKPAnimationObject::create(look);
  kite->addChild(animation);
  animation->setVisible(true);
  auto* trail = dynamic_cast<QKPObjectAssetTrail*>(animation->nodeAt(0));
  ASSERT_NE(trail, nullptr);
  ASSERT_EQ(trail->gameField(), field->camera());
  for (int i = 0; i < 3; ++i) animation->update(1.0f / 60.0f);

  const Vec2 place(3370.0f, 320.0f);  // the kite's place plus the trail's in the animation
  EXPECT_EQ(trail->pointCount(), 2);
  for (int i = 0; i < trail->pointCount(); ++i) {
    EXPECT_NEAR(trail->pointAt(i).x, place.x, 1e-2f) << i;
    EXPECT_NEAR(trail->pointAt(i).y, place.y, 1e-2f) << i;
  }
  // Moved on, it grows from there.
  kite->setPosition(Vec2(3500.0f, 300.0f));
  animation->update(1.0f / 60.0f);
  animation->update(1.0f / 60.0f);
  EXPECT_EQ(trail->pointCount(), 2 + 12);  // 100 px at a segment of 300 / 40, less one
  EXPECT_NEAR(trail->pointAt(trail->pointCount() - 1).x, place.x, 1e-2f);
}

}  // namespace
