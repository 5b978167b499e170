#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/2d/Action.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/EngineTestSupport.h"
#include "engine/SceneTestSupport.h"
#include "engine/base/TrackedRef.h"
#include "engine/core/Scheduler.h"
#include "engine/math/MathTestSupport.h"
#include "engine/platform/QuitSignals.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Renderer.h"

namespace {

using engine::Node;
using engine::RefPtr;
using engine::Scene;
using engine::Sprite;

struct ZOrderCase {
  const char* name;
  // Steps: "a3" adds child a at local z 3; "a=3" changes a's local z to 3; "~a" removes a;
  // "|" draws a frame (which sorts the children).
  std::vector<std::string> steps;
  std::string childOrder;
  std::string drawOrder;  // P is the parent
};

class ZOrder : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<ZOrderCase> {};

TEST_P(ZOrder, SortsStablyAndDrawsNegativesBeforeTheParent) {
  const ZOrderCase& c = GetParam();
  auto texture = enginetest::whiteTexture();
  enginetest::SpriteNames names;
  RefPtr<Scene> scene(Scene::create());
  Sprite* parent = names.make('P', texture.get());
  scene->addChild(parent);
  std::map<char, Sprite*> children;
  for (const std::string& step : c.steps) {
    char name = step[0];
    if (step == "|") {
      enginetest::drawOneFrame(scene.get());
    } else if (name == '~') {
      parent->removeChild(children.at(step[1]));
      children.erase(step[1]);
    } else if (step[1] == '=') {
      children[name]->setLocalZOrder(std::stoi(step.substr(2)));
    } else {
      children[name] = names.make(name, texture.get());
      parent->addChild(children[name], std::stoi(step.substr(1)));
    }
  }
  enginetest::drawOneFrame(scene.get());
  std::string order;
  for (Node* child : parent->getChildren()) {
    for (const auto& [name, sprite] : children) {
      if (sprite == child) order += name;
    }
  }
  EXPECT_EQ(order, c.childOrder);
  EXPECT_EQ(names.drawn(), c.drawOrder);
}

const ZOrderCase kZOrderCases[] = {
    {"EqualZKeepsInsertionOrder", {"a0", "b0", "c0"}, "abc", "Pabc"},
    {"NegativesBeforeTheParent", {"a1", "b-1", "c0", "d-2"}, "dbca", "dbPca"},
    {"ReorderMovesBehindEquals", {"a0", "b0", "c0", "a=0"}, "bca", "Pbca"},
    {"ReorderToNegative", {"a0", "b0", "b=-1"}, "ba", "bPa"},
    {"ManyEqualStayStable", {"a5", "b5", "c5", "d5", "e5"}, "abcde", "Pabcde"},
    {"TiesAmongNegativesAndPositives", {"a3", "b-3", "c3", "d0", "e-3"}, "bedac", "bePdac"},
    // After a draw: the same z given again keeps a child that is last of its z where it is, and
    // moves one that is not behind its equals, also after a change the draw has not sorted yet
    // and across the gap a removed child leaves.
    {"SameZLastOfItsEqualsStays", {"a0", "b0", "c1", "|", "b=0"}, "abc", "Pabc"},
    {"SameZBeforeAnEqualMovesBehind", {"a0", "b0", "c1", "|", "a=0"}, "bac", "Pbac"},
    {"SameZAfterAStayBeforeTheStayer", {"a0", "b0", "|", "b=0", "a=0"}, "ba", "Pba"},
    {"SameZAfterAChange", {"a0", "b1", "c2", "|", "a=3", "b=1", "c=2"}, "bca", "Pbca"},
    {"SameZBeforeAGapAndAnEqual", {"a0", "b0", "c0", "|", "~b", "a=0"}, "ca", "Pca"},
};

INSTANTIATE_TEST_SUITE_P(Children, ZOrder, ::testing::ValuesIn(kZOrderCases), mathtest::CaseName());

// Counts what the engine calls.
class TrackingNode : public Node {
 public:
  static TrackingNode* create() {
    auto* node = new TrackingNode();
    node->autorelease();
    return node;
  }
  void onEnter() override {
    ++enters;
    Node::onEnter();
    if (addChildOnEnter) addChild(TrackingNode::create());
  }
  void onExit() override {
    ++exits;
    Node::onExit();
  }
  void update(float) override { ++updates; }
  int enters = 0;
  int exits = 0;
  int updates = 0;
  bool addChildOnEnter = false;
};

class NodeTree : public enginetest::HeadlessEngineTest {};

TEST_F(NodeTree, EnterAndExitFollowTheRunningScene) {
  RefPtr<Scene> scene(Scene::create());
  RefPtr<TrackingNode> before(TrackingNode::create());
  scene->addChild(before.get());
  EXPECT_EQ(before->enters, 0);
  director()->runWithScene(scene.get());
  EXPECT_EQ(before->enters, 0) << "the scene starts at the next frame";
  frames(1);
  EXPECT_EQ(before->enters, 1);
  EXPECT_TRUE(before->isRunning());

  RefPtr<TrackingNode> later(TrackingNode::create());
  scene->addChild(later.get());
  EXPECT_EQ(later->enters, 1) << "a child added to a running parent enters at once";
  later->removeFromParent();
  EXPECT_EQ(later->exits, 1);
  EXPECT_FALSE(later->isRunning());
  EXPECT_EQ(later->getParent(), nullptr);
}

TEST_F(NodeTree, ChildrenAddedDuringEnterEnterOnce) {
  RefPtr<Scene> scene(Scene::create());
  RefPtr<TrackingNode> node(TrackingNode::create());
  node->addChildOnEnter = true;
  scene->addChild(node.get());
  director()->runWithScene(scene.get());
  frames(1);
  ASSERT_EQ(node->getChildrenCount(), 1u);
  auto* added = static_cast<TrackingNode*>(node->getChildren()[0]);
  EXPECT_EQ(added->enters, 1);
  EXPECT_TRUE(added->isRunning());
}

TEST_F(NodeTree, WalkingByIndexWhileAddingReachesEveryChild) {
  RefPtr<Node> parent(Node::create());
  parent->addChild(Node::create(), 5);
  parent->addChild(Node::create(), -5);
  int visited = 0;
  for (std::size_t i = 0; i < parent->getChildrenCount(); ++i) {
    ++visited;
    // Lower z than everything: appended now, placed first only when drawn.
    if (parent->getChildrenCount() < 6) parent->addChild(Node::create(), -100);
  }
  EXPECT_EQ(visited, 6);
}

TEST_F(NodeTree, UpdatesRunOnlyWhileInTheRunningScene) {
  RefPtr<Scene> scene(Scene::create());
  RefPtr<TrackingNode> node(TrackingNode::create());
  node->scheduleUpdate();
  frames(3);
  EXPECT_EQ(node->updates, 0) << "not in a running scene";
  scene->addChild(node.get());
  director()->runWithScene(scene.get());
  frames(3);
  EXPECT_EQ(node->updates, 2) << "the first frame runs its updates before the scene starts";
  node->removeFromParentAndCleanup(false);
  frames(3);
  EXPECT_EQ(node->updates, 2);
  scene->addChild(node.get());
  frames(1);
  EXPECT_EQ(node->updates, 3) << "without clean-up the schedule resumes";
}

TEST_F(NodeTree, CleanupStopsActionsAndSchedulesOfTheSubtree) {
  RefPtr<Scene> scene(Scene::create());
  director()->runWithScene(scene.get());
  frames(1);
  RefPtr<TrackingNode> parent(TrackingNode::create());
  RefPtr<TrackingNode> child(TrackingNode::create());
  parent->addChild(child.get());
  scene->addChild(parent.get());
  child->scheduleUpdate();
  child->runAction(engine::FadeOut::create(10.0f));
  frames(1);
  EXPECT_EQ(child->getNumberOfRunningActions(), 1u);
  parent->removeFromParent();
  EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
  EXPECT_FALSE(director()->getScheduler()->isUpdateScheduled(child.get()));
}

TEST_F(NodeTree, RemovingAChildReleasesItAndTheUserObjectGoesWithTheNode) {
  std::atomic<int> alive{0};
  {
    RefPtr<Node> parent(Node::create());
    Node* child = Node::create();
    child->setUserObject(enginetest::TrackedRef::create(alive));
    parent->addChild(child);
    director()->runFrame(enginetest::kFrame);  // drains the pool: the parent holds the child
    EXPECT_EQ(alive.load(), 1);
    EXPECT_EQ(child->getReferenceCount(), 1u);
    parent->removeChild(child);
    EXPECT_EQ(alive.load(), 0);
  }
}

// A child whose release removes a later sibling from the same parent, as a component removes
// the nodes it put into the scene.
class SiblingRemover : public Node {
 public:
  RefPtr<Node> sibling;
  ~SiblingRemover() override {
    if (sibling) sibling->removeFromParent();
  }
};

TEST_F(NodeTree, RemovingEveryChildToleratesAReleaseRemovingASibling) {
  std::atomic<int> alive{0};
  RefPtr<Node> parent(Node::create());
  auto* remover = new SiblingRemover();
  Node* sibling = Node::create();
  sibling->setUserObject(enginetest::TrackedRef::create(alive));
  remover->sibling = sibling;
  parent->addChild(remover);
  remover->release();
  parent->addChild(sibling);
  director()->runFrame(enginetest::kFrame);
  parent->removeAllChildren();
  EXPECT_TRUE(parent->getChildren().empty());
  EXPECT_EQ(alive.load(), 0);
}

TEST_F(NodeTree, ChildWithAParentIsRefused) {
  RefPtr<Node> first(Node::create());
  RefPtr<Node> second(Node::create());
  RefPtr<Node> child(Node::create());
  first->addChild(child.get());
  second->addChild(child.get());
  EXPECT_EQ(child->getParent(), first.get());
  EXPECT_EQ(second->getChildrenCount(), 0u);
}

TEST_F(NodeTree, GetChildByTagFindsTheFirst) {
  RefPtr<Node> parent(Node::create());
  Node* first = Node::create();
  parent->addChild(first, 0, 7);
  parent->addChild(Node::create(), 0, 7);
  EXPECT_EQ(parent->getChildByTag(7), first);
  EXPECT_EQ(parent->getChildByTag(8), nullptr);
  parent->removeChildByTag(7);
  EXPECT_EQ(parent->getChildrenCount(), 1u);
}

struct CascadeCase {
  const char* name;
  bool cascade;
  std::uint8_t parentOpacity;
  std::uint8_t childOpacity;
  std::uint8_t displayed;
};

class OpacityCascade : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<CascadeCase> {};

TEST_P(OpacityCascade, ReachesChildrenOnlyWhenPassedOn) {
  const CascadeCase& c = GetParam();
  RefPtr<Node> parent(Node::create());
  parent->setCascadeOpacityEnabled(c.cascade);
  auto texture = enginetest::whiteTexture();
  Sprite* child = Sprite::createWithTexture(texture.get());
  parent->addChild(child);
  parent->setOpacity(c.parentOpacity);
  child->setOpacity(c.childOpacity);
  EXPECT_EQ(child->getDisplayedOpacity(), c.displayed);
  // The sprite's premultiplied tint carries the displayed opacity into its colour.
  EXPECT_EQ(child->getQuad().tl.colors.a, c.displayed);
  EXPECT_EQ(child->getQuad().tl.colors.r, c.displayed);
}

INSTANTIATE_TEST_SUITE_P(Opacity, OpacityCascade,
                         ::testing::Values(CascadeCase{"OffKeepsOwn", false, 100, 200, 200},
                                           CascadeCase{"OnMultiplies", true, 128, 255, 128},
                                           CascadeCase{"OnBothHalf", true, 128, 128, 64},
                                           CascadeCase{"OnTransparentParent", true, 0, 255, 0}),
                         mathtest::CaseName());

TEST_F(NodeTree, CascadeReachesGrandchildrenAndSwitchingItOffRestores) {
  RefPtr<Node> root(Node::create());
  Node* middle = Node::create();
  Node* leaf = Node::create();
  root->addChild(middle);
  middle->addChild(leaf);
  root->setCascadeColorEnabled(true);
  middle->setCascadeColorEnabled(true);
  root->setColor(engine::Color3B(128, 255, 0));
  EXPECT_EQ(leaf->getDisplayedColor(), engine::Color3B(128, 255, 0));
  root->setCascadeColorEnabled(false);
  EXPECT_EQ(leaf->getDisplayedColor(), engine::Color3B::WHITE);
}

TEST_F(NodeTree, CameraMaskReachesChildrenOnlyWhenAsked) {
  RefPtr<Node> parent(Node::create());
  Node* child = Node::create();
  parent->addChild(child);
  EXPECT_EQ(child->getCameraMask(), 1);
  parent->setCameraMask(4, false);
  EXPECT_EQ(child->getCameraMask(), 1);
  parent->setCameraMask(2);
  EXPECT_EQ(child->getCameraMask(), 2);
}

TEST_F(NodeTree, InvisibleSubtreeIsNotDrawn) {
  auto texture = enginetest::whiteTexture();
  enginetest::SpriteNames names;
  RefPtr<Scene> scene(Scene::create());
  Sprite* a = names.make('a', texture.get());
  Sprite* b = names.make('b', texture.get());
  a->addChild(b);
  scene->addChild(a);
  scene->addChild(names.make('c', texture.get()));
  a->setVisible(false);
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(names.drawn(), "c");
}

// A sprite that counts the sprites of its kind drawn, and asks the program to quit at the given
// one.
class QuittingSprite : public Sprite {
 public:
  static QuittingSprite* create(engine::Texture2D* texture) {
    auto* sprite = new QuittingSprite();
    sprite->initWithTexture(texture, engine::Rect(engine::Vec2::ZERO, texture->getContentSize()), false);
    sprite->autorelease();
    return sprite;
  }
  void draw(engine::Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override {
    if (++drawn == quitAt) engine::requestQuit();
    Sprite::draw(renderer, transform, flags);
  }
  static inline int drawn = 0;
  static inline int quitAt = 0;
};

// A node that draws its children through a group command of its own, as a render texture does:
// their commands make a queue of their own inside the frame's.
class GroupedNode : public Node {
 public:
  static GroupedNode* create() {
    auto* node = new GroupedNode();
    node->init();
    node->autorelease();
    return node;
  }
  void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t parentFlags) override {
    if (queueId_ == 0) queueId_ = renderer->createRenderQueue();
    command_.init(getGlobalZOrder(), queueId_);
    renderer->addCommand(&command_);
    renderer->pushGroup(queueId_);
    Node::visit(renderer, parentTransform, parentFlags);
    renderer->popGroup();
  }

 private:
  engine::GroupCommand command_;
  int queueId_ = 0;
};

// How the frame's 4,000 sprites hang under the scene.
enum class Grouping { kNone, kNodes, kGroupCommands };

struct QuitCutCase {
  const char* name;
  Grouping grouping;
  int groups;  // of sprites under the scene, each a child of it; the sprites' parent is the scene when none
};

class QuitCut : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<QuitCutCase> {};

// Once a quit has come the frame is never shown: neither the walk of a scene of thousands of
// entities nor the queue of their commands is taken to the end, however the entities are grouped
// (the count of 256 is the frame's, not a list's). The request is for the whole process, so each
// case runs in a process of its own.
TEST_P(QuitCut, AQuitCutsTheFrameInProgressShort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const QuitCutCase& c = GetParam();
  constexpr int kSprites = 4000;
  const auto scene = [&]() {
    RefPtr<Scene> made(Scene::create());
    auto texture = enginetest::whiteTexture();
    const int groups = c.grouping == Grouping::kNone ? 1 : c.groups;
    for (int g = 0; g < groups; ++g) {
      Node* parent = made.get();
      if (c.grouping != Grouping::kNone) {
        parent = c.grouping == Grouping::kNodes ? Node::create() : GroupedNode::create();
        made->addChild(parent);
      }
      for (int i = 0; i < kSprites / groups; ++i) parent->addChild(QuittingSprite::create(texture.get()));
    }
    return made;
  };
  // The quit comes while the scene is walked: the walk stops within 256 items.
  EXPECT_EXIT(
      {
        RefPtr<Scene> walked = scene();
        QuittingSprite::quitAt = 100;
        renderer()->beginFrame(engine::Size(64, 64));
        walked->visit(renderer(), engine::Mat4::IDENTITY, 0);
        std::fprintf(stderr, "walked %d of %d\n", QuittingSprite::drawn, kSprites);
        _exit(QuittingSprite::drawn >= 100 && QuittingSprite::drawn <= 256 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // The quit comes once every command is queued: the queue is left within 256 commands.
  EXPECT_EXIT(
      {
        RefPtr<Scene> queued = scene();
        renderer()->beginFrame(engine::Size(64, 64));
        queued->visit(renderer(), engine::Mat4::IDENTITY, 0);
        engine::requestQuit();
        renderer()->render();
        const std::size_t drawn = renderer()->getCommandLog().size();
        std::fprintf(stderr, "drew %zu of %d\n", drawn, kSprites);
        _exit(QuittingSprite::drawn == kSprites && drawn > 0 && drawn <= 256 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

const QuitCutCase kQuitCutCases[] = {
    {"OneListOf4000", Grouping::kNone, 1},
    {"FortyNodesOf100", Grouping::kNodes, 40},
    {"FortyGroupCommandsOf100", Grouping::kGroupCommands, 40},
};

INSTANTIATE_TEST_SUITE_P(Frames, QuitCut, ::testing::ValuesIn(kQuitCutCases), mathtest::CaseName());

class MeshQuitCut : public enginetest::HeadlessEngineTest {};

// A mesh's draw may take long by itself (in a scene's first frame the GL driver makes the code of
// its shaders, which a software renderer on a busy machine takes seconds over): once a quit has
// come, not one more mesh of the frame is drawn, however few the frame has.
TEST_F(MeshQuitCut, NoMeshIsDrawnOnceTheQuitHasCome) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::vector<std::unique_ptr<engine::MeshCommand>> meshes;
        renderer()->beginFrame(engine::Size(64, 64));
        for (int i = 0; i < 8; ++i) {
          auto& mesh = meshes.emplace_back(std::make_unique<engine::MeshCommand>());
          mesh->init(0.0f, nullptr, 0, 0, GL_TRIANGLES, GL_UNSIGNED_INT, 3, engine::Mat4::IDENTITY);
          renderer()->addCommand(mesh.get());
        }
        engine::requestQuit();
        renderer()->clearCommandLog();
        renderer()->render();
        const std::size_t drawn = renderer()->getCommandLog().size();
        std::fprintf(stderr, "drew %zu of 8 meshes\n", drawn);
        _exit(drawn == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// Children a..f of one parent; `removals` names the children removed one by one, with a read
// of the list after each removal when `readBetween` is set.
struct RemovalCase {
  const char* name;
  std::string removals;
  bool readBetween;
  std::string remaining;
};

class ChildRemoval : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(ChildRemoval, LeavesTheOthersInOrderAndFindable) {
  const RemovalCase& c = GetParam();
  auto texture = enginetest::whiteTexture();
  enginetest::SpriteNames names;
  RefPtr<Scene> scene(Scene::create());
  Node* parent = Node::create();
  scene->addChild(parent);
  // Held here too, so that a removed child can still be asked for its parent.
  std::map<char, RefPtr<Sprite>> children;
  for (char name : std::string("abcdef")) {
    children[name].reset(names.make(name, texture.get()));
    parent->addChild(children[name].get());
  }
  for (char name : c.removals) {
    parent->removeChild(children[name].get());
    if (c.readBetween) {
      EXPECT_EQ(parent->getChildren().size(), parent->getChildrenCount());
    }
  }
  EXPECT_EQ(parent->getChildrenCount(), c.remaining.size());
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(names.drawn(), c.remaining);
  // Every child left can still be removed by itself, whatever gaps and sorts came before.
  for (char name : c.remaining) {
    parent->removeChild(children[name].get());
    EXPECT_EQ(children[name]->getParent(), nullptr);
  }
  EXPECT_TRUE(parent->getChildren().empty());
}

const RemovalCase kRemovalCases[] = {
    {"FromTheFront", "abc", false, "def"},
    {"FromTheFrontReadingBetween", "abc", true, "def"},
    {"FromTheBack", "fed", true, "abc"},
    {"EveryOther", "bdf", false, "ace"},
    {"EveryOtherReadingBetween", "fbd", true, "ace"},
    {"All", "cafebd", false, ""},
};

INSTANTIATE_TEST_SUITE_P(Children, ChildRemoval, ::testing::ValuesIn(kRemovalCases), mathtest::CaseName());

TEST_F(NodeTree, RemovingAndReorderingMixKeepTheZOrder) {
  auto texture = enginetest::whiteTexture();
  enginetest::SpriteNames names;
  RefPtr<Scene> scene(Scene::create());
  Node* parent = Node::create();
  scene->addChild(parent);
  Sprite* a = names.make('a', texture.get());
  Sprite* b = names.make('b', texture.get());
  Sprite* c = names.make('c', texture.get());
  Sprite* d = names.make('d', texture.get());
  parent->addChild(a, 3);
  parent->addChild(b, 1);
  parent->addChild(c, 2);
  parent->addChild(d, 0);
  parent->removeChild(b);
  d->setLocalZOrder(5);
  parent->addChild(names.make('e', texture.get()), 2);
  parent->removeChild(a);
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(names.drawn(), "ced");
  parent->removeChild(d);
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(names.drawn(), "ce");
}

// A camera for flag 2 sees a node below parents it does not draw, and follows mask changes
// deep in the tree from one frame to the next.
TEST_F(NodeTree, CameraDrawsMatchingNodesUnderParentsItSkips) {
  auto texture = enginetest::whiteTexture();
  enginetest::SpriteNames names;
  RefPtr<Scene> scene(Scene::create());
  engine::Camera* camera = engine::Camera::createOrthographic(1136, 640, -1000, 1000);
  camera->setCameraFlag(engine::CameraFlag::USER1);
  camera->setDepth(10);
  scene->addChild(camera);
  Sprite* outer = names.make('o', texture.get());
  Sprite* middle = names.make('m', texture.get());
  Sprite* inner = names.make('i', texture.get());
  scene->addChild(outer);
  outer->addChild(middle);
  middle->addChild(inner);
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(names.drawn(), "omi");
  inner->setCameraMask(2);
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(names.drawn(), "omi") << "the default camera draws o and m, the second camera i";
  inner->setCameraMask(1);
  middle->addChild(names.make('n', texture.get()));
  middle->getChildren().back()->setCameraMask(2);
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(names.drawn(), "omin");
  middle->removeChild(middle->getChildren().back());
  enginetest::drawOneFrame(scene.get());
  EXPECT_EQ(names.drawn(), "omi");
}

}  // namespace
