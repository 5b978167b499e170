/*
 * Lays level sections end to end and walks an anchor along them. sectionSpace_ holds where the
 * next section attaches, so sections are added in playing order. Each update moves travelled_,
 * finds the anchor, appends a section when the path ahead runs short, turns the anchor and drops
 * the oldest record once it is far behind. Distances count from the start of the path and are not
 * rebased, while currentIndex_ shifts with sections_.
 */
#include "world3d/QKScenePath.h"

#include <algorithm>
#include <limits>

#include "app/util/QKMathHelpers.h"
#include "base/QKDebugLog.h"
#include "engine/base/Random.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLevelPaths.h"
#include "screens/QKPScreenManager.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKSceneFrame.h"

QKScenePath* QKScenePath::create(QKScenePathHost host,
                                 std::vector<std::shared_ptr<QKModelLevelSection>> sectionModels) {
  auto* path = new QKScenePath(std::move(host), std::move(sectionModels));
  path->autorelease();
  return path;
}

QKScenePath::QKScenePath(QKScenePathHost host, std::vector<std::shared_ptr<QKModelLevelSection>> sectionModels)
    : host_(std::move(host)), sectionModels_(std::move(sectionModels)) {
  // The parameter has been moved from, so host_ is read. Without a model the threshold stays 0 and
  // update adds queued sections alone.
  if (host_.model) addingThreshold_ = static_cast<float>(host_.model->addingThreshold());
}

engine::Vec3 QKScenePath::pathRotation() const {
  return host_.model ? host_.model->pathRotation() : engine::Vec3::ZERO;
}

// Resumes at the section the manager has recorded, 0 standing for none; an id that matches no
// model falls back to the first section.
void QKScenePath::start() {
  if (!sections_.empty() || !pendingSections_.empty() || sectionModels_.empty()) return;
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  const std::uint32_t current = manager->currentSection();
  if (current != 0) {
    for (const auto& model : sectionModels_) {
      if (model->id() != current) continue;
      addSection(model, true);
      spawnFirstCharacter();
      return;
    }
  }
  addSection(sectionModels_.front(), true);
  manager->setCurrentSection(sectionModels_.front()->id());
}

// Order matters: the space moves back by the entry border, record and child entities are made
// under the same key, and the space moves on to the exit border. Raising the key earlier would
// part the entities from their record.
void QKScenePath::addSection(const std::shared_ptr<QKModelLevelSection>& model, bool isStart) {
  if (!model) return;
  debugLog("adding level section withID: %d (distance:%f)", static_cast<int>(model->id()),
           static_cast<double>(remainingDistance_));
  if (!model->initSection() && !isStart) advanceSectionSpace(*model, true);
  engine::Node* node = nullptr;
  const float length = buildSectionPath(model, node);
  if (host_.makeChildEntities && node != nullptr) host_.makeChildEntities(model, node, nextSectionKey_);
  advanceSectionSpace(*model, false);
  remainingDistance_ += length;
  ++nextSectionKey_;
}

float QKScenePath::buildSectionPath(const std::shared_ptr<QKModelLevelSection>& model, engine::Node*& node) {
  QKScenePathSection section = buildSectionGeometry(model, sectionSpace_, pathRotation());
  section.key = nextSectionKey_;
  // After a section that starts at 300 and is 200 long, this one starts at 500.
  section.startDistance = sections_.empty() ? 0.0f : sections_.back().startDistance + sections_.back().length;
  node = engine::Node::create();
  // The record's geometry already includes the section space; the node carries it too, so what
  // goes under the node is placed relative to the section.
  node->setAdditionalTransform(sectionSpace_);
  if (host_.node != nullptr) {
    node->setCameraMask(host_.node->getCameraMask(), true);
    host_.node->addChild(node);
  } else {
    addChild(node);
  }
  section.node = node;
  const float length = section.length;
  sections_.push_back(std::move(section));
  return length;
}

// Type 0 is the entry border, 1 the exit. With unturned borders, an exit at z -100 puts the space
// at -100; a next entry at z 50 then moves it to -150, and that entry lands at -150 + 50 = -100,
// on the exit. Scale is left out, or a border's size would stretch the sections after it.
void QKScenePath::advanceSectionSpace(const QKModelLevelSection& model, bool entering) {
  const int wanted = entering ? 0 : 1;
  for (const auto& border : model.childrenOfKind<QKModelLevelBorder>()) {
    if (border->borderType() != wanted) continue;
    const engine::Mat4 transform =
        levelBorderTransform(border->position(), border->rotation(), pathRotation(), border->scale(), false);
    sectionSpace_ = sectionSpace_ * (entering ? transform.getInversed() : transform);
    return;
  }
  debugLog("Error: advancing level section space. Entity not found");
}

void QKScenePath::addSectionByName(const std::string& name, bool queued) {
  for (const auto& model : sectionModels_) {
    // The first model of the name decides: if it is muted, a later one of the same name is not
    // tried.
    if (model->name() != name) continue;
    if (model->muted()) {
      debugLog("[QKScenePath] level section '%s' is muted, adding skipped", name.c_str());
    } else if (queued) {
      pendingSections_.push_back(model);
    } else {
      addSection(model, false);
    }
    return;
  }
}

std::vector<std::shared_ptr<QKModelLevelSection>> QKScenePath::playableSections() const {
  std::vector<std::shared_ptr<QKModelLevelSection>> playable;
  for (const auto& model : sectionModels_) {
    if (!model->muted()) playable.push_back(model);
  }
  return playable;
}

void QKScenePath::addNextSection() {
  if (!pendingSections_.empty()) {
    std::shared_ptr<QKModelLevelSection> next = pendingSections_.front();
    pendingSections_.pop_front();
    addSection(next, false);
    return;
  }
  if (addingThreshold_ == 0.0f) return;
  const std::vector<std::shared_ptr<QKModelLevelSection>> playable = playableSections();
  if (playable.size() < 2) return;
  std::shared_ptr<QKModelGeneralSettings> settings = QKModelGeneralSettings::getInstance();
  if (settings && settings->scenesRandomized()) {
    // Index 0 is left out, so the first playable section is not drawn; with three playable ones
    // the draw is 1 or 2.
    const std::size_t index = engine::RandomHelper::random_int<std::size_t>(1, playable.size() - 1);
    addSection(playable[index], false);
    return;
  }
  if (sections_.empty()) {
    start();
    return;
  }
  const std::shared_ptr<QKModelLevelSection>& last = sections_.back().model;
  auto found = std::find(playable.begin(), playable.end(), last);
  if (found == playable.end() || found + 1 == playable.end()) return;
  addSection(*(found + 1), false);
}

void QKScenePath::update(float dt) {
  const float speed = host_.speed ? host_.speed() : 0.0f;
  // A speed of 2 moves 2 units at a dt of 1/60 and 4 at 1/30.
  travelled_ = speed * dt * 60.0f + travelled_;
  // Measured since the last update, so a jump through setPathPosition also comes off the path
  // ahead.
  remainingDistance_ -= travelled_ - previousTravelled_;
  anchorPosition_ = advanceAnchor(travelled_);
  // With a threshold of 0 a queued section is placed at once; otherwise it waits until the path
  // ahead is shorter than the threshold.
  if (addingThreshold_ == 0.0f ? !pendingSections_.empty() : addingThreshold_ > remainingDistance_) {
    addNextSection();
  }
  if (sections_.empty()) return;
  // Fetched after the append, which may move the records in memory, and not used past the purge.
  const QKScenePathSection& current = sections_[currentIndex_];
  const auto k = static_cast<std::size_t>(current.segmentIndex);
  if (k + 1 < current.frames.size()) {
    const engine::Vec3 up = interpolateTranslation(current.t, current.frames[k], current.frames[k + 1]);
    // The anchor faces along its movement since the last update, so the previous position is
    // replaced afterwards.
    anchorRotation_ = lookAtQuaternion(previousAnchorPosition_, anchorPosition_, up);
  }
  const float deletionThreshold = host_.model ? static_cast<float>(host_.model->deletionThreshold()) : 0.0f;
  // A front section from 0 to 500 with a threshold of 200 goes once travelled_ passes 700.
  if (travelled_ - deletionThreshold > sections_.front().startDistance + sections_.front().length) purgeSections();
  previousAnchorPosition_ = anchorPosition_;
  previousTravelled_ = travelled_;
}

void QKScenePath::purgeSections() {
  if (sections_.empty()) return;
  const int key = sections_.front().key;
  sections_.erase(sections_.begin());
  if (host_.purgeSection) host_.purgeSection(key);
  // Erasing the front shifts the rest down, and the index follows to stay on the same section.
  if (currentIndex_ > 0) --currentIndex_;
}

engine::Plane QKScenePath::groundPlane() const {
  engine::Mat4 space = engine::Mat4::IDENTITY;
  if (!sectionModels_.empty() && sectionModels_.front()->initSection()) {
    for (const auto& border : sectionModels_.front()->childrenOfKind<QKModelLevelBorder>()) {
      if (border->borderType() != 1) continue;
      space = levelBorderTransform(border->position(), border->rotation(), pathRotation(), border->scale(), true);
      break;
    }
  }
  return engine::Plane(space.transformVector(engine::Vec3(0.0f, 1.0f, 0.0f)), anchorPosition_);
}

// Steps on from the stored section and segment by at most one each and never back. If the section
// starts at 500 with segments of 100 and 150 and segment 0 is stored, distance 630 is 130 into it,
// beyond the first 100, so segment 1 is used with t = 30 / 150 = 0.2. Past the chosen segment's
// ends t leaves the range 0 to 1.
bool QKScenePath::anchorSpot(float distance, AnchorSpot& spot) const {
  if (currentIndex_ >= sections_.size()) return false;
  spot.index = currentIndex_;
  const QKScenePathSection* record = &sections_[spot.index];
  if (distance > record->startDistance + record->length && spot.index + 1 < sections_.size()) {
    debugLog("Sector Advanced");
    record = &sections_[++spot.index];
  }
  if (record->segments.empty()) return false;
  std::size_t k = static_cast<std::size_t>(record->segmentIndex);
  float before = 0.0f;
  for (std::size_t i = 0; i < k; ++i) before += record->segments[i].length;
  const float local = distance - record->startDistance;
  if (local - before > record->segments[k].length && k + 1 < record->segments.size()) {
    before += record->segments[k].length;
    ++k;
  }
  spot.segment = k;
  spot.t = (local - before) / record->segments[k].length;
  return true;
}

engine::Vec3 QKScenePath::advanceAnchor(float distance) {
  AnchorSpot spot{};
  if (!anchorSpot(distance, spot)) {
    // anchorSpot may have reached a section without segments; keeping its index lets the next call
    // step on to the one after.
    if (spot.index > currentIndex_) currentIndex_ = spot.index;
    return engine::Vec3::ZERO;
  }
  currentIndex_ = spot.index;
  QKScenePathSection& record = sections_[currentIndex_];
  record.segmentIndex = static_cast<int>(spot.segment);
  record.t = spot.t;
  const engine::Vec3* p = &record.controlPoints[spot.segment * 4];
  return bezierPoint3D(spot.t, p[0], p[1], p[2], p[3]);
}

engine::Vec3 QKScenePath::pathTangent() const {
  AnchorSpot spot{};
  if (!anchorSpot(travelled_, spot)) return engine::Vec3::ZERO;
  const engine::Vec3* p = &sections_[spot.index].controlPoints[spot.segment * 4];
  return bezierTangent3D(spot.t, p[0], p[1], p[2], p[3]);
}

engine::Vec2 QKScenePath::pathSize() const {
  if (currentIndex_ >= sections_.size()) return engine::Vec2(0.0f, 0.0f);
  const QKScenePathSection& record = sections_[currentIndex_];
  const auto k = static_cast<std::size_t>(record.segmentIndex);
  // A section of fewer than two borders has no frame after its segment.
  if (k + 1 >= record.frames.size()) return engine::Vec2(0.0f, 0.0f);
  engine::Vec3 a, b;
  record.frames[k].decompose(&a, nullptr, nullptr);
  record.frames[k + 1].decompose(&b, nullptr, nullptr);
  // t may lie outside 0 to 1, hence the clamp. An e of 0.25 between widths 2 and 4 gives 2.5.
  const float e = easeInOutQuad(std::clamp(record.t, 0.0f, 1.0f));
  return engine::Vec2(a.x * (1.0f - e) + b.x * e, a.y * (1.0f - e) + b.y * e);
}

void QKScenePath::anchorAtPosition(float distance, engine::Vec3& position, engine::Quaternion& rotation,
                                   bool flattenHeight) const {
  for (const QKScenePathSection& record : sections_) {
    // The end is excluded, so a distance on a joint belongs to the later section, and a section
    // without length cannot match; a match thus has a segment and a frame after it.
    if (!(record.startDistance <= distance && distance < record.startDistance + record.length)) continue;
    std::size_t k = 0;
    float segStart = record.startDistance + record.length;
    float walked = record.startDistance;
    for (std::size_t i = 0; i < record.segments.size(); ++i) {
      if (distance >= walked && distance < walked + record.segments[i].length) {
        k = i;
        segStart = walked;
        break;
      }
      walked += record.segments[i].length;
    }
    const float t = (distance - segStart) / record.segments[k].length;
    const engine::Vec3* p = &record.controlPoints[k * 4];
    position = bezierPoint3D(t, p[0], p[1], p[2], p[3]);
    // A point 0.1 earlier in the parameter gives the direction to face, which is level once both
    // heights are equal.
    const engine::Vec3 back = bezierPoint3D(t - 0.1f, p[0], p[1], p[2], p[3]);
    if (flattenHeight) position.y = back.y;
    const engine::Vec3 up = interpolateTranslation(t, record.frames[k], record.frames[k + 1]);
    rotation = lookAtQuaternion(back, position, up);
    return;
  }
}

engine::Quaternion QKScenePath::anchorRotationAt(float distance, bool flattenHeight) const {
  // Seeded with the anchor, whose turn is the answer when no section covers the distance.
  engine::Vec3 position = anchorPosition_;
  engine::Quaternion rotation = anchorRotation_;
  anchorAtPosition(distance, position, rotation, flattenHeight);
  return rotation;
}

float QKScenePath::positionOnPath(const engine::Vec3& position) const {
  float best = std::numeric_limits<float>::max();
  float answer = 0.0f;
  for (const QKScenePathSection& record : sections_) {
    engine::Vec3 nearest;
    const float along = closestPathPoint(record.samples, position, &nearest);
    if (record.samples.empty()) continue;
    const float gap = nearest.distanceSquared(position);
    if (gap < best) {
      best = gap;
      answer = along + record.startDistance;
    }
  }
  return answer;
}

float QKScenePath::pathDistanceOf(const QKEntityCc* entity, bool global) const {
  if (entity == nullptr) return 0.0f;
  const engine::Vec3 p = entity->getNodeToWorldTransform().getTranslation();
  if (global || entity->sectionKey() == 0) return positionOnPath(p);
  // Staying in the entity's own section keeps a nearer stretch of another section from being
  // taken.
  for (const QKScenePathSection& record : sections_) {
    if (record.key == entity->sectionKey()) return closestPathPoint(record.samples, p) + record.startDistance;
  }
  debugLog("[QKScenePath] Warning Sector Not Found");
  return 0.0f;
}

std::string QKScenePath::levelNameOf(int sectionKey) const {
  for (const QKScenePathSection& record : sections_) {
    if (record.key == sectionKey) return record.model ? record.model->name() : std::string();
  }
  return {};
}

int QKScenePath::currentSectionNumber() const {
  return currentIndex_ < sections_.size() ? sections_[currentIndex_].key : 0;
}

// The pointer leads into sections_, so adding or purging a section can invalidate it.
const QKScenePathSection* QKScenePath::findSection(int sectionKey) const {
  for (const QKScenePathSection& record : sections_) {
    if (record.key == sectionKey) return &record;
  }
  debugLog("[QKScenePath] Warning, Sector Not Found");
  return nullptr;
}

// Looks at the direct children of the first section model and makes the first one whose asset is
// exactly an actor, under the host's node. A host without a frame counts as having no characters.
void QKScenePath::spawnFirstCharacter() {
  if (!host_.makeEntityTree || (host_.frame != nullptr && !host_.frame->characters_.empty()) ||
      sectionModels_.empty()) {
    return;
  }
  for (const auto& child : sectionModels_.front()->children()) {
    std::shared_ptr<QKModelEntityAsset> asset = modelCastExact<QKModelEntityAsset>(child);
    if (!asset || !modelCastExact<QKModelAssetActor>(asset->asset())) continue;
    host_.makeEntityTree(asset, host_.node, nextSectionKey_, false);
    return;
  }
}
