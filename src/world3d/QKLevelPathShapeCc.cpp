/*
 * Turns one segment of a level section into a drawable node and, on request, a static collision
 * body. Both create calls end in build, which picks the shape kind, has buildGeometry sweep a ring
 * of vertices along the segment's curve, and makes the mesh from the result. The same triangles,
 * scaled down, feed createCollisionBody, so what is drawn and what is hit agree. The node owns the
 * body while the world only refers to it. The world is therefore remembered, and leavePhysicsWorld
 * must run before that world is destroyed.
 */
#include "world3d/QKLevelPathShapeCc.h"

#include <algorithm>

#include "app/util/QKMathHelpers.h"
#include "engine/3d/Mesh.h"
#include "engine/renderer/GLProgram.h"
#include "models/entities/QKModelLevelPaths.h"
#include "world3d/QKScenePhysics.h"
#include "world3d/QKScreenScene3D.h"

namespace {

// Scene positions are divided by this for the body: 500 scene units become 10 physics units.
constexpr float kLevelPathPhysicsScale = 50.0f;
constexpr float kLevelPathTextureRate = 0.0013f;  // v per scene unit of the segment
constexpr float kLevelPathWidthScale = 100.0f;
constexpr float kLevelPathBodyFriction = 0.5f;
constexpr float kLevelPathBodyRestitution = 0.5f;

// Steps along every segment of a section: 18 per 1000 units of the whole section, at least 3.
unsigned int levelPathSteps(float sectionLength) {
  // The result counts rings, not the gaps between them, and is truncated: a length of 250 gives
  // 4.5, so 4 rings. The floor of 3 also keeps the later divisions by steps - 1 away from zero.
  const float steps = sectionLength / 1000.0f * 18.0f;
  return steps > 3.0f ? static_cast<unsigned int>(steps) : 3u;
}

void appendLevelPathVertex(std::vector<float>& out, const engine::Vec3& p, const engine::Vec3& n, float u, float v) {
  // This order is the vertex layout that build declares in kLevelPathAttribs; change both
  // together.
  out.insert(out.end(), {p.x, p.y, p.z, n.x, n.y, n.z, u, v});
}

// One step's triangles per shape, as offsets from the ring's first vertex.
constexpr unsigned int kLevelPathStripTriangles[] = {0, 1, 3, 0, 3, 2};
// Offsets 0 to 7 are this ring and 8 to 15 the next. The pairs 0-1, 2-3, 4-5 and 6-7 each span one
// wall, two triangles per wall.
constexpr unsigned int kLevelPathCubeTriangles[] = {0,  1, 9, 0,  9,  8, 2,  3, 11, 2,  11, 10,
                                                    13, 5, 4, 12, 13, 4, 15, 7, 6,  14, 15, 6};

}  // namespace

int QKLevelPathShapeCc::shapeKindFor(const QKScenePathSection& section, std::size_t segmentIndex,
                                     const QKModelLevelPath& model) {
  // The index is not checked here; build tests it before calling.
  const int kind = section.segments[segmentIndex].shape;
  return kind == kPathShapeInherited ? model.shapeKind() : kind;
}

QKLevelPathGeometry QKLevelPathShapeCc::buildGeometry(const QKScenePathSection& section, std::size_t segmentIndex,
                                                      int kind) {
  QKLevelPathGeometry geometry;
  const bool cube = kind == kPathShapeCubeInside || kind == kPathShapeCubeOutside;
  if (!cube && kind != kPathShapeStrip) return geometry;
  // Segment i lies between frames i and i + 1, so a section of 3 segments needs 4 frames.
  if (segmentIndex >= section.segments.size() || segmentIndex + 1 >= section.frames.size()) return geometry;

  const unsigned int ring = cube ? 8 : 2;
  const unsigned int steps = levelPathSteps(section.length);
  const engine::Vec3* p = &section.controlPoints[segmentIndex * 4];
  const engine::Mat4& frameA = section.frames[segmentIndex];
  const engine::Mat4& frameB = section.frames[segmentIndex + 1];
  engine::Vec3 scaleA, scaleB;
  frameA.decompose(&scaleA, nullptr, nullptr);
  frameB.decompose(&scaleB, nullptr, nullptr);
  // Texture v grows with the curve's length so the image is not stretched: a curve of 1000 units
  // runs from 0 to 1.3.
  const float vScale = bezierLength(p[0], p[1], p[2], p[3]) * kLevelPathTextureRate;

  std::vector<engine::Vec3> centres(steps);
  for (unsigned int j = 0; j < steps; ++j) {
    // Dividing by steps - 1 makes the last ring land exactly on t = 1, the curve's end point.
    centres[j] = bezierPoint3D(static_cast<float>(j) / static_cast<float>(steps - 1), p[0], p[1], p[2], p[3]);
  }
  geometry.rings = steps;
  geometry.vertices.reserve(static_cast<std::size_t>(steps) * ring * QKLevelPathGeometry::kFloatsPerVertex);
  // The sign puts the box above or below the track surface. With +1 the counter-clockwise side of
  // every wall faces into the box; with -1 the box is mirrored and the same index pattern faces
  // outwards.
  const float sign = kind == kPathShapeCubeInside ? 1.0f : -1.0f;
  for (unsigned int j = 0; j < steps; ++j) {
    const float t = static_cast<float>(j) / static_cast<float>(steps - 1);
    engine::Vec3 d;
    // In all three cases d points backwards along the curve. A case with the opposite direction
    // would flip side and cross the strip over itself. The end rings use the control points, as
    // the last one has no next centre.
    if (j == 0) {
      d = p[0] - p[1];
    } else if (j == steps - 1) {
      d = p[2] - p[3];
    } else {
      d = centres[j] - centres[j + 1];
    }
    // The easing is flat at both ends, so the width has no kink where segments share a frame.
    // Scales of 1 and 3 give 2 at the middle.
    const float e = easeInOutQuad(t);
    const float width = (1.0f - e) * scaleA.x + e * scaleB.x;
    const float height = (1.0f - e) * scaleA.y + e * scaleB.y;
    // The interpolated translation of the two frames is used as the up direction here, not as a
    // position.
    const engine::Vec3 up = interpolateTranslation(t, frameA, frameB);
    // This is half the track: at width 1 it is 100 units long, and the edges at plus and minus
    // side lie 200 apart.
    const engine::Vec3 side = d.cross(up).getNormalized() * width * kLevelPathWidthScale;
    const engine::Vec3 lift = up.getNormalized() * height * kLevelPathWidthScale * sign;
    const engine::Vec3 n = side.cross(d);
    const engine::Vec3& c = centres[j];
    const float v = t * vScale;
    std::vector<float>& out = geometry.vertices;
    if (!cube) {
      appendLevelPathVertex(out, c + side, n, 0.0f, v);
      appendLevelPathVertex(out, c - side, n, 1.0f, v);
      continue;
    }
    // Each corner is stored twice because the two walls meeting there need separate vertices. The
    // walls take a quarter of u each, in the order base, first side, far wall, second side.
    appendLevelPathVertex(out, c + side, n, 0.0f, v);
    appendLevelPathVertex(out, c - side, n, 0.25f, v);
    appendLevelPathVertex(out, c + lift + side, n, 0.25f, v);
    appendLevelPathVertex(out, c + side, n, 0.5f, v);
    appendLevelPathVertex(out, c + lift + side, -n, 0.5f, v);
    appendLevelPathVertex(out, c + lift - side, -n, 0.75f, v);
    appendLevelPathVertex(out, c + lift - side, -n, 0.75f, v);
    appendLevelPathVertex(out, c - side, -n, 1.0f, v);
  }

  const unsigned int* pattern = cube ? kLevelPathCubeTriangles : kLevelPathStripTriangles;
  const std::size_t patternSize = cube ? std::size(kLevelPathCubeTriangles) : std::size(kLevelPathStripTriangles);
  geometry.indices.reserve((steps - 1) * patternSize);
  // Rings are joined in pairs, so 3 rings give 2 bands: 12 indices for a strip, 48 for a cube.
  for (unsigned int k = 0; k + 1 < steps; ++k) {
    const unsigned int b = k * ring;
    for (std::size_t i = 0; i < patternSize; ++i) geometry.indices.push_back(b + pattern[i]);
  }
  return geometry;
}

QKLevelPathShapeCc* QKLevelPathShapeCc::create(QKScreenScene3D* scene, const std::shared_ptr<QKModelLevelPath>& model,
                                               const QKScenePathSection& section, std::size_t segmentIndex) {
  // Without a scene or its physics the world is null, and the shape is only drawn.
  QKScenePhysics* physics = scene != nullptr ? scenePhysicsOf(scene->physicsWorld()) : nullptr;
  return create(physics != nullptr ? &physics->dynamicsWorld() : nullptr, model, section, segmentIndex);
}

QKLevelPathShapeCc* QKLevelPathShapeCc::create(QKDiscreteDynamicsWorld* world,
                                               const std::shared_ptr<QKModelLevelPath>& model,
                                               const QKScenePathSection& section, std::size_t segmentIndex) {
  auto* shape = new QKLevelPathShapeCc();
  // The result is not passed on: a bad index yields a node without mesh or body, not null.
  shape->build(world, model, section, segmentIndex);
  shape->autorelease();
  return shape;
}

bool QKLevelPathShapeCc::build(QKDiscreteDynamicsWorld* world, const std::shared_ptr<QKModelLevelPath>& model,
                               const QKScenePathSection& section, std::size_t segmentIndex) {
  collisionRecord_.levelPathShape = this;
  if (!model || segmentIndex >= section.segments.size()) return false;
  const QKLevelPathGeometry geometry =
      buildGeometry(section, segmentIndex, shapeKindFor(section, segmentIndex, *model));
  // A kind that draws nothing is a valid outcome, with neither mesh nor body.
  if (geometry.vertices.empty()) return true;

  static const std::vector<engine::MeshVertexAttrib> kLevelPathAttribs = {
      {3, GL_FLOAT, engine::GLProgram::VERTEX_ATTRIB_POSITION, 12},
      {3, GL_FLOAT, engine::GLProgram::VERTEX_ATTRIB_NORMAL, 12},
      {2, GL_FLOAT, engine::GLProgram::VERTEX_ATTRIB_TEX_COORD, 8}};
  engine::Mesh* mesh = engine::Mesh::create(geometry.vertices, QKLevelPathGeometry::kFloatsPerVertex, geometry.indices,
                                            kLevelPathAttribs);
  if (mesh != nullptr) addMesh(mesh);
  setBlendFunc(engine::BlendFunc::DISABLE);

  if (model->physics() && world != nullptr) {
    std::vector<btVector3> points;
    points.reserve(geometry.indices.size());
    // The indices are unrolled into three points per triangle, the form createCollisionBody reads.
    for (unsigned int index : geometry.indices) {
      const engine::Vec3 v = geometry.position(index) * (1.0f / kLevelPathPhysicsScale);
      points.emplace_back(v.x, v.y, v.z);
    }
    createCollisionBody(points, world);
  }
  setLightMask(1);
  return true;
}

void QKLevelPathShapeCc::createCollisionBody(const std::vector<btVector3>& points, QKDiscreteDynamicsWorld* world) {
  // A node has at most one body; a second call changes nothing.
  if (world == nullptr || body_ != nullptr) return;
  triangles_ = std::make_unique<btTriangleMesh>(true, false);
  for (std::size_t i = 0; i + 2 < points.size(); i += 3) {
    triangles_->addTriangle(points[i], points[i + 1], points[i + 2], false);
  }
  if (triangles_->getNumTriangles() == 0) {
    triangles_.reset();
    return;
  }
  // The tree shape refers to triangles_ and the body to shape_. The members are declared in that
  // order so that destruction runs body first.
  shape_ = std::make_unique<btBvhTriangleMeshShape>(triangles_.get(), true, true);
  // Zero mass makes the body static, and the node itself serves as its motion state.
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, this, shape_.get(), btVector3(0, 0, 0));
  info.m_friction = kLevelPathBodyFriction;
  info.m_restitution = kLevelPathBodyRestitution;
  body_ = std::make_unique<btRigidBody>(info);
  body_->setUserPointer(&collisionRecord_);
  world->addRigidBody(body_.get(), kPhysicsLevelPathGroup, kPhysicsLevelPathMask);
  world_ = world;
}

void QKLevelPathShapeCc::leavePhysicsWorld() {
  // Clearing world_ afterwards makes a second call, including the destructor's, do nothing.
  if (body_ != nullptr && world_ != nullptr) world_->removeRigidBody(body_.get());
  world_ = nullptr;
}

QKLevelPathShapeCc::~QKLevelPathShapeCc() { leavePhysicsWorld(); }
