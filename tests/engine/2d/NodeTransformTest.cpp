/*
 * Checks how a node's position, anchor, rotation, scale and extra matrix combine into its
 * transform, and that points and angles can be read back from it. Tables of cases drive the
 * parameterised tests: each row is applied to a fresh node and the result is compared with values
 * worked out by hand or by a separate formula. The plain fixture covers single behaviours, such as
 * chaining through a parent or taking an extra matrix away. Positive rotation turns clockwise with
 * y pointing up, and the expected numbers throughout rest on that.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/2d/Node.h"
#include "engine/EngineTestSupport.h"
#include "engine/math/MathTestSupport.h"

namespace {

using engine::Mat4;
using engine::Node;
using engine::Quaternion;
using engine::RefPtr;
using engine::Size;
using engine::Vec2;
using engine::Vec3;

// The case table fills this by position, so the order of the fields is part of its format. A row
// may stop early, and the trailing fields then keep the defaults given here.
struct NodeSetup {
  Vec3 position;
  Size contentSize;
  Vec2 anchor;
  float rotation = 0.0f;
  Vec2 scale{1.0f, 1.0f};
  bool ignoreAnchor = false;
  bool hasAdditional = false;
  Mat4 additional = Mat4::IDENTITY;
};

void apply(Node* node, const NodeSetup& setup) {
  node->setContentSize(setup.contentSize);
  node->setAnchorPoint(setup.anchor);
  node->setPosition3D(setup.position);
  node->setRotation(setup.rotation);
  node->setScale(setup.scale.x, setup.scale.y);
  node->setIgnoreAnchorPointForPosition(setup.ignoreAnchor);
  // Without the flag the setter is not called at all, so ordinary rows test a node that never had
  // an extra matrix, not one holding an identity.
  if (setup.hasAdditional) node->setAdditionalTransform(setup.additional);
}

struct TransformCase {
  const char* name;
  NodeSetup node;
  Vec2 localPoint;
  Vec2 parentPoint;
};

class NodeToParent : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(NodeToParent, PlacesLocalPoints) {
  const TransformCase& c = GetParam();
  // The root keeps its default transform, so the world space of the conversions coincides with the
  // node's parent space and the table can give parent coordinates.
  RefPtr<Node> root(Node::create());
  RefPtr<Node> node(Node::create());
  root->addChild(node.get());
  apply(node.get(), c.node);
  EXPECT_TRUE(mathtest::near(node->convertToWorldSpace(c.localPoint), c.parentPoint, 1e-3f));
  // And back.
  EXPECT_TRUE(mathtest::near(node->convertToNodeSpace(c.parentPoint), c.localPoint, 1e-3f));
}

// A point goes through the additional matrix, then has the anchor subtracted, is scaled, rotated
// and moved to the position. In the last row (5, 5) becomes (15, 15), less the anchor (5, 5) is
// (10, 10), and doubled is (20, 20); subtracting the anchor first would give (0, 0). An ignored
// anchor is added back at the end: (0, 0) less (10, 10), turned by 180 degrees, is (10, 10), and
// adding the anchor gives (20, 20).
const TransformCase kTransformCases[] = {
    {"AnchorSitsAtThePosition", {{200, 100, 0}, {100, 50}, {0.5f, 0.5f}}, {50, 25}, {200, 100}},
    {"AnchorCornerOfContent", {{200, 100, 0}, {100, 50}, {0.5f, 0.5f}}, {0, 0}, {150, 75}},
    {"RotationIsClockwise", {{0, 0, 0}, {100, 0}, {0, 0}, 90.0f}, {10, 0}, {0, -10}},
    {"RotationTurnsAboutTheAnchor", {{100, 100, 0}, {20, 20}, {0.5f, 0.5f}, 90.0f}, {20, 10}, {100, 90}},
    {"ScaleIsAboutTheAnchor", {{0, 0, 0}, {10, 10}, {0.5f, 0.5f}, 0.0f, {2, 2}}, {0, 0}, {-10, -10}},
    {"ScaleThenRotate", {{0, 0, 0}, {0, 0}, {0, 0}, 90.0f, {2, 1}}, {1, 0}, {0, -2}},
    {"IgnoredAnchorPlacesTheCorner", {{5, 5, 0}, {20, 20}, {0.5f, 0.5f}, 0.0f, {1, 1}, true}, {0, 0}, {5, 5}},
    {"IgnoredAnchorStillTurnsAboutIt", {{0, 0, 0}, {20, 20}, {0.5f, 0.5f}, 180.0f, {1, 1}, true}, {0, 0}, {20, 20}},
    {"AdditionalActsInTheNodeSpace",
     {{100, 0, 0}, {0, 0}, {0, 0}, 90.0f, {1, 1}, false, true, Mat4::createTranslation(10, 0, 0)},
     {0, 0},
     {100, -10}},
    {"AdditionalAfterTheAnchor",
     {{0, 0, 0}, {10, 10}, {0.5f, 0.5f}, 0.0f, {2, 2}, false, true, Mat4::createScale(3, 3, 1)},
     {5, 5},
     {20, 20}},
};

INSTANTIATE_TEST_SUITE_P(Transforms, NodeToParent, ::testing::ValuesIn(kTransformCases), mathtest::CaseName());

class NodeTransforms : public enginetest::HeadlessEngineTest {};

TEST_F(NodeTransforms, ChainsThroughParents) {
  RefPtr<Node> parent(Node::create());
  parent->setPosition(100, 100);
  parent->setRotation(90);
  parent->setScale(2);
  RefPtr<Node> child(Node::create());
  child->setPosition(10, 0);
  parent->addChild(child.get());
  // The child's origin is (10, 0) in the parent, (20, 0) after the scale, (0, -20) after the
  // clockwise quarter turn and (100, 80) after the move.
  EXPECT_TRUE(mathtest::near(child->convertToWorldSpace(Vec2::ZERO), Vec2(100, 80), 1e-3f));
  Mat4 toParent = child->getNodeToParentTransform(parent.get());
  // Asking for the transform up to the direct parent must give the same matrix as asking without
  // an ancestor.
  EXPECT_TRUE(mathtest::near(toParent, child->getNodeToParentTransform()));
}

struct AffineCase {
  const char* name;
  float rotation;
  float scaleX;
  float scaleY;
};

class AffineDecomposition : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<AffineCase> {};

// The 2D world reads a node's rotation back as atan(−b / a) and its x scale as
// ±√(a² + b²) from the affine (a, b, c, d): a = sx·cos r, b = −sx·sin r, c = sy·sin r,
// d = sy·cos r.
TEST_P(AffineDecomposition, MatchesTheConventionTheGameReadsBack) {
  const AffineCase& c = GetParam();
  RefPtr<Node> node(Node::create());
  node->setRotation(c.rotation);
  node->setScale(c.scaleX, c.scaleY);
  const Mat4& m = node->getNodeToParentTransform();
  float r = engine::degreesToRadians(c.rotation);
  // The matrix is stored by columns: elements 0 and 1 are the image of the x axis, 4 and 5 that of
  // the y axis.
  float a = m.m[0], b = m.m[1], cc = m.m[4], d = m.m[5];
  EXPECT_NEAR(a, c.scaleX * std::cos(r), 1e-5f);
  EXPECT_NEAR(b, -c.scaleX * std::sin(r), 1e-5f);
  EXPECT_NEAR(cc, c.scaleY * std::sin(r), 1e-5f);
  EXPECT_NEAR(d, c.scaleY * std::cos(r), 1e-5f);
  // The x scale cancels in b / a, so a mirrored node still gives its angle, but the division
  // breaks down where the cosine is near zero. The arctangent only covers -90 to 90 degrees, so
  // the expected angle is reduced by half turns: 120 reads back as -60.
  if (std::fabs(std::cos(r)) > 1e-3f) {
    EXPECT_NEAR(engine::radiansToDegrees(std::atan(-b / a)), std::remainder(c.rotation, 180.0f), 1e-3f);
  }
  // The root loses the sign, so a scale of -1 reads back as 1.
  EXPECT_NEAR(std::sqrt(a * a + b * b), std::fabs(c.scaleX), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Conventions, AffineDecomposition,
                         ::testing::Values(AffineCase{"Plain", 0, 1, 1}, AffineCase{"Rotated30", 30, 1, 1},
                                           AffineCase{"RotatedMinus45Scaled", -45, 2, 0.5f},
                                           AffineCase{"Rotated120", 120, 1.5f, 1.5f},
                                           AffineCase{"MirroredX", 10, -1, 1}),
                         mathtest::CaseName());

// The game's own Euler conversion: q(z axis, −z) · q(y axis, y) · q(x axis, x), from the
// half angles.
Quaternion gameEulerToQuaternion(const Vec3& degrees) {
  float hx = engine::degreesToRadians(degrees.x) / 2;
  float hy = engine::degreesToRadians(degrees.y) / 2;
  // Negated because a node's positive z angle is clockwise, while a quaternion turns
  // counterclockwise about +z.
  float hz = -engine::degreesToRadians(degrees.z) / 2;
  return {std::cos(hy) * std::sin(hx) * std::cos(hz) - std::sin(hy) * std::cos(hx) * std::sin(hz),
          std::sin(hy) * std::cos(hx) * std::cos(hz) + std::cos(hy) * std::sin(hx) * std::sin(hz),
          std::cos(hy) * std::cos(hx) * std::sin(hz) - std::sin(hy) * std::sin(hx) * std::cos(hz),
          std::sin(hy) * std::sin(hx) * std::sin(hz) + std::cos(hy) * std::cos(hx) * std::cos(hz)};
}

struct EulerCase {
  const char* name;
  Vec3 degrees;
};

class NodeRotation3D : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<EulerCase> {};

TEST_P(NodeRotation3D, MatchesTheGameEulerConversionAndReadsBack) {
  RefPtr<Node> node(Node::create());
  node->setRotation3D(GetParam().degrees);
  EXPECT_TRUE(mathtest::sameRotation(node->getRotationQuat(), gameEulerToQuaternion(GetParam().degrees)));
  // A second node is given only the quaternion, so its angles have to be derived from it and
  // cannot be the degrees stored in the first.
  RefPtr<Node> other(Node::create());
  other->setRotationQuat(node->getRotationQuat());
  EXPECT_TRUE(mathtest::near(other->getRotation3D(), GetParam().degrees, 1e-3f));
}

// The y angles stay inside 90 degrees either way, since at that limit x and z turn about the same
// axis and no longer have a unique answer. The 80 degree row comes close to it.
INSTANTIATE_TEST_SUITE_P(Angles, NodeRotation3D,
                         ::testing::Values(EulerCase{"ZOnly", {0, 0, 30}}, EulerCase{"XOnly", {-62, 0, 0}},
                                           EulerCase{"YOnly", {0, 45, 0}}, EulerCase{"AllThree", {10, -20, 75}},
                                           EulerCase{"NearLimit", {5, 80, -130}}),
                         mathtest::CaseName());

TEST_F(NodeTransforms, RotationKeepsTheOtherEulerAngles) {
  RefPtr<Node> node(Node::create());
  node->setRotation3D(Vec3(10, 20, 30));
  // The single-angle setter replaces z alone; x and y must survive it.
  node->setRotation(45);
  EXPECT_TRUE(mathtest::near(node->getRotation3D(), Vec3(10, 20, 45)));
  EXPECT_FLOAT_EQ(node->getRotation(), 45);
}

TEST_F(NodeTransforms, BoundingBoxHoldsTheTurnedContent) {
  RefPtr<Node> node(Node::create());
  node->setContentSize(Size(20, 10));
  node->setAnchorPoint(Vec2(0.5f, 0.5f));
  node->setPosition(100, 100);
  node->setRotation(90);
  // The 20 by 10 content turns about its centre at (100, 100) and becomes 10 wide and 20 high, so
  // the box starts at (100 - 5, 100 - 10).
  EXPECT_TRUE(mathtest::near(node->getBoundingBox(), engine::Rect(95, 90, 10, 20), 1e-3f));
}

TEST_F(NodeTransforms, PositionZIsTheTranslationDepth) {
  RefPtr<Node> node(Node::create());
  node->setPosition3D(Vec3(1, 2, 3));
  EXPECT_TRUE(mathtest::near(node->getNodeToParentTransform().getTranslation(), Vec3(1, 2, 3)));
  // Changing the depth must leave x and y as they were.
  node->setPositionZ(-10);
  EXPECT_TRUE(mathtest::near(node->getPosition3D(), Vec3(1, 2, -10)));
}

TEST_F(NodeTransforms, AdditionalTransformCanBeRemoved) {
  RefPtr<Node> node(Node::create());
  node->setAdditionalTransform(Mat4::createTranslation(5, 5, 0));
  EXPECT_TRUE(mathtest::near(node->convertToWorldSpace(Vec2::ZERO), Vec2(5, 5)));
  // A null pointer takes the extra matrix away, and the node's origin returns to (0, 0), which
  // also shows that the cached result of the earlier conversion is not reused.
  node->setAdditionalTransform(nullptr);
  EXPECT_TRUE(mathtest::near(node->convertToWorldSpace(Vec2::ZERO), Vec2(0, 0)));
}

}  // namespace
