// A section's path: borders ordered by index, joined by Bezier segments through the section
// space, each segment with the shape of the border at its end.
#include <gtest/gtest.h>

#include "models/QKModelLevelSection.h"
#include "models/entities/QKModelLevelPaths.h"
#include "world3d/QKScenePathSection.h"

namespace {

// Turns short border specs into section models, passes them to buildSectionGeometry and compares
// the control points, segments, samples, frames and lengths with values worked out by hand. The
// specs are in model units and the results in scene units, which are 50 times finer: -10 becomes
// -500. The section space and the path rotation are arguments of the build, so a test can vary
// them without touching the model. A separate table checks how shape texts are read.
struct SectionPathBorder {
  engine::Vec3 position;
  int index;
  const char* shape;
  engine::Vec3 rotation = engine::Vec3::ZERO;
  engine::Vec3 scale = engine::Vec3(1, 1, 1);
};

// Borders are added in list order, not index order, so a test can hand them over shuffled and
// leave the sorting to the build.
std::shared_ptr<QKModelLevelSection> sectionPathModel(const std::vector<SectionPathBorder>& borders) {
  auto section = QKModelLevelSection::create();
  for (const SectionPathBorder& spec : borders) {
    auto border = QKModelLevelBorder::create();
    border->findAttributeOfType<QKAttributeVector3D>("Position")->setValue(spec.position, true);
    border->findAttributeOfType<QKAttributeVector3D>("Rotation")->setValue(spec.rotation, true);
    border->findAttributeOfType<QKAttributeVector3D>("Scale")->setValue(spec.scale, true);
    border->findAttributeOfType<QKAttributeInt>("Border Index")->setValue(spec.index, true);
    border->findAttributeOfType<QKAttributeStringList>("Draw Shape")->setValue(spec.shape, true);
    section->addChild(border, true);
  }
  return section;
}

// The tolerance is absolute and per component; at coordinates around 1000 a float still resolves
// steps of about 0.00006, well below it.
void expectSectionPathNear(const engine::Vec3& actual, const engine::Vec3& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
  EXPECT_NEAR(actual.z, expected.z, 1e-3f);
}

TEST(SectionPathShapes, DrawShapeTextsMapToKinds) {
  const struct {
    const char* text;
    QKPathShapeKind kind;
  } cases[] = {{"kInherited", kPathShapeInherited},
               {"kStrip", kPathShapeStrip},
               {"kNone", kPathShapeNone},
               {"kCubeInside", kPathShapeCubeInside},
               {"kCubeOutside", kPathShapeCubeOutside},
               {"kCylinder", kPathShapeCylinder},
               {"kcylinder", kPathShapeStrip},
               {"", kPathShapeStrip}};
  // Matching is exact: "kcylinder" differs from a known text in case alone and falls back to the
  // strip kind.
  for (const auto& c : cases) EXPECT_EQ(pathShapeKindOf(c.text), c.kind) << c.text;
}

TEST(SectionPathBuilder, ChainsBordersByIndexWithHandlesAlongMinusZ) {
  // Listed out of order: the index decides. Border 1 lies 10 model units (500) down -z.
  auto model = sectionPathModel({{engine::Vec3(0, 0, -20), 2, "kNone"},
                                 {engine::Vec3(0, 0, 0), 0, "kCylinder"},
                                 {engine::Vec3(0, 0, -10), 1, "kCubeInside"}});
  const QKScenePathSection section = buildSectionGeometry(model, engine::Mat4::IDENTITY, engine::Vec3::ZERO);
  // The size checks are assertions because the lines below index into these lists.
  ASSERT_EQ(section.segments.size(), 2u);
  ASSERT_EQ(section.controlPoints.size(), 8u);
  // 22 samples for two segments come to 11 apiece, while frames go with the borders: three of
  // them.
  EXPECT_EQ(section.samples.size(), 22u);
  EXPECT_EQ(section.frames.size(), 3u);
  expectSectionPathNear(section.controlPoints[0], engine::Vec3(0, 0, 0));
  // The handles sit a third of the border distance from their ends: 500 / 3 = 166.7 from the
  // start, and 500 - 166.7 = 333.3 for the second one.
  expectSectionPathNear(section.controlPoints[1], engine::Vec3(0, 0, -500.0f / 3));
  expectSectionPathNear(section.controlPoints[2], engine::Vec3(0, 0, -1000.0f / 3));
  expectSectionPathNear(section.controlPoints[3], engine::Vec3(0, 0, -500));
  // The shared border is stored twice, as the end of one segment and the start of the next, which
  // makes 2 * 4 = 8 points and not 7.
  expectSectionPathNear(section.controlPoints[4], section.controlPoints[3]);
  // A segment takes the shape of the border at its end; the first border's is never used.
  EXPECT_EQ(section.segments[0].shape, kPathShapeCubeInside);
  EXPECT_EQ(section.segments[1].shape, kPathShapeNone);
  EXPECT_NEAR(section.segments[0].length, 500.0f, 0.01f);
  EXPECT_NEAR(section.length, 1000.0f, 0.02f);
  expectSectionPathNear(section.frames[2].getTranslation(), engine::Vec3(0, 0, -1000));
}

TEST(SectionPathBuilder, PlacesBordersThroughTheSectionSpaceAndTurnsThemInPlace) {
  // The translation is already in scene units: 100 stays 100, while the border at -2 model units
  // lands at -100.
  engine::Mat4 space = engine::Mat4::createTranslation(100, 0, 0);
  auto model = sectionPathModel({{engine::Vec3(0, 0, 0), 0, "kStrip"}, {engine::Vec3(0, 0, -2), 1, "kStrip"}});
  // The path rotation turns each border about its own position: 90 degrees about y makes the
  // handles leave sideways while the end points stay.
  const QKScenePathSection section = buildSectionGeometry(model, space, engine::Vec3(0, 90, 0));
  ASSERT_EQ(section.controlPoints.size(), 4u);
  expectSectionPathNear(section.controlPoints[0], engine::Vec3(100, 0, 0));
  expectSectionPathNear(section.controlPoints[3], engine::Vec3(100, 0, -100));
  EXPECT_NEAR(section.controlPoints[1].z, 0.0f, 1e-3f);
  // Either side is accepted, so the test fixes the handle's length (100 / 3) but not the direction
  // of a positive turn.
  EXPECT_NEAR(std::abs(section.controlPoints[1].x - 100.0f), 100.0f / 3, 1e-3f);
}

TEST(SectionPathBuilder, DegenerateBorderSetsGiveNoSegment) {
  const struct {
    const char* name;
    std::vector<SectionPathBorder> borders;
    std::size_t frames;
  } cases[] = {
      {"no border", {}, 0},
      {"one border", {{engine::Vec3(1, 2, 3), 0, "kStrip"}}, 1},
      {"coinciding borders", {{engine::Vec3(1, 2, 3), 0, "kStrip"}, {engine::Vec3(1, 2, 3), 1, "kStrip"}}, 1},
  };
  for (const auto& c : cases) {
    const QKScenePathSection section =
        buildSectionGeometry(sectionPathModel(c.borders), engine::Mat4::IDENTITY, engine::Vec3::ZERO);
    EXPECT_TRUE(section.segments.empty()) << c.name;
    EXPECT_TRUE(section.controlPoints.empty()) << c.name;
    EXPECT_TRUE(section.samples.empty()) << c.name;
    EXPECT_EQ(section.length, 0.0f) << c.name;
    // Of two coinciding borders the second adds neither a segment nor a frame, so one frame is
    // left.
    EXPECT_EQ(section.frames.size(), c.frames) << c.name;
  }
}

TEST(SectionPathBuilder, BorderScaleStretchesTheHandles) {
  auto model = sectionPathModel({{engine::Vec3(0, 0, 0), 0, "kStrip", engine::Vec3::ZERO, engine::Vec3(1, 1, 2)},
                                 {engine::Vec3(0, 0, -3), 1, "kStrip"}});
  const QKScenePathSection section = buildSectionGeometry(model, engine::Mat4::IDENTITY, engine::Vec3::ZERO);
  ASSERT_EQ(section.controlPoints.size(), 4u);
  // The distance is 3 * 50 = 150, a third of it is 50, and the z scale of 2 doubles that to 100.
  expectSectionPathNear(section.controlPoints[1], engine::Vec3(0, 0, -100));
  // The end border keeps scale 1, so its handle reaches back 50 from -150 and meets the first one
  // at -100.
  expectSectionPathNear(section.controlPoints[2], engine::Vec3(0, 0, -100));
}

}  // namespace
