/*
 * Checks the order in which the renderer draws queued commands and how many batches it makes of
 * sprites. Some tests queue bare commands, others draw a small scene for one frame. The renderer's
 * command log is then turned back into letters through a map from command address to name, or its
 * batch and vertex counters are read. A layout string describes a scene, one character per child.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/2d/RenderTexture.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/EngineTestSupport.h"
#include "engine/SceneTestSupport.h"
#include "engine/math/MathTestSupport.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Renderer.h"

namespace {

using engine::CustomCommand;
using engine::RefPtr;
using engine::Renderer;

// The letter only identifies the command in the result; the other values go to the command's
// setters unchanged.
struct CommandSpec {
  char name;
  float globalOrder;
  bool is3D;
  bool transparent;
  float depth;
};

struct OrderCase {
  const char* name;
  std::vector<CommandSpec> queued;  // in queue order
  std::string drawn;
};

class RenderOrder : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(RenderOrder, DrawsTheBucketsInOrder) {
  // The renderer is given raw pointers, so the commands have to live here until render() is done.
  // Holding them by unique_ptr keeps their addresses fixed while the vector grows, and those
  // addresses are also the keys of the map.
  std::vector<std::unique_ptr<CustomCommand>> commands;
  std::map<const engine::RenderCommand*, char> names;
  for (const CommandSpec& spec : GetParam().queued) {
    auto& command = commands.emplace_back(std::make_unique<CustomCommand>());
    command->init(spec.globalOrder);
    command->set3D(spec.is3D);
    command->setTransparent(spec.transparent);
    command->setDepth(spec.depth);
    names[command.get()] = spec.name;
    renderer()->addCommand(command.get());
  }
  // Empties the log so that it holds this render() alone.
  renderer()->clearCommandLog();
  renderer()->render();
  std::string drawn;
  // A command missing from the map would add a zero character and so fail the comparison.
  for (const engine::RenderCommand* command : renderer()->getCommandLog()) drawn += names[command];
  EXPECT_EQ(drawn, GetParam().drawn);
}

// In "OpaqueThenTransparentThenTwoD" all orders are 0: the opaque 3D command c comes first, then
// the transparent b, then the 2D commands a and d as queued, giving "cbad". In
// "TransparentFarthestFirst" b and d tie at depth 9 and keep their queue order, before c at 4 and
// a at 1.
const OrderCase kOrderCases[] = {
    {"GlobalOrderFirst", {{'a', 1, false, false, 0}, {'b', -1, false, false, 0}, {'c', 0, false, false, 0}}, "bca"},
    {"EqualOrdersKeepQueueOrder",
     {{'a', 2, false, false, 0}, {'b', 1, false, false, 0}, {'c', 2, false, false, 0}, {'d', 1, false, false, 0}},
     "bdac"},
    {"OpaqueThenTransparentThenTwoD",
     {{'a', 0, false, false, 0}, {'b', 0, true, true, 5}, {'c', 0, true, false, 0}, {'d', 0, false, false, 0}},
     "cbad"},
    {"TransparentFarthestFirst",
     {{'a', 0, true, true, 1}, {'b', 0, true, true, 9}, {'c', 0, true, true, 4}, {'d', 0, true, true, 9}},
     "bdca"},
    {"OpaqueKeepQueueOrder", {{'a', 0, true, false, 9}, {'b', 0, true, false, 1}}, "ab"},
    {"NonZeroOrderOutranksThreeD",
     {{'a', 0, true, false, 0}, {'b', -0.5f, false, false, 0}, {'c', 1, true, true, 0}},
     "bac"},
};

INSTANTIATE_TEST_SUITE_P(Queues, RenderOrder, ::testing::ValuesIn(kOrderCases), mathtest::CaseName());

class RenderBatching : public enginetest::HeadlessEngineTest {
 protected:
  // Sprites named by their letter; upper case uses the second texture.
  engine::Scene* sceneOf(const std::string& layout) {
    // The fixture keeps the scene, so the returned pointer holds until the next call replaces it
    // or the test ends.
    scene_.reset(engine::Scene::create());
    first_ = enginetest::whiteTexture();
    // A second texture object, made the same way as the first: batches are told apart by which
    // texture is used, not by what it shows.
    second_ = enginetest::whiteTexture();
    for (char c : layout) {
      if (c == '|') {
        scene_->addChild(CustomDrawer::create());
        continue;
      }
      engine::Sprite* sprite =
          names_.make(c, std::isupper(static_cast<unsigned char>(c)) ? second_.get() : first_.get());
      scene_->addChild(sprite);
    }
    return scene_.get();
  }

  // Queues a custom command: it must end the batch before it.
  class CustomDrawer : public engine::Node {
   public:
    static CustomDrawer* create() {
      auto* node = new CustomDrawer();
      node->autorelease();
      return node;
    }
    void draw(Renderer* renderer, const engine::Mat4& transform, std::uint32_t flags) override {
      // Global order 0 keeps the command among sprites left at the default order, so it stays
      // between its neighbours.
      command_.init(0, transform, flags);
      renderer->addCommand(&command_);
    }
    // The renderer keeps a pointer until it renders, so the command is a member and not a local of
    // draw().
    CustomCommand command_;
  };

  RefPtr<engine::Scene> scene_;
  RefPtr<engine::Texture2D> first_;
  RefPtr<engine::Texture2D> second_;
  enginetest::SpriteNames names_;
};

struct BatchCase {
  const char* name;
  std::string layout;
  std::size_t batches;
};

class BatchCount : public RenderBatching, public ::testing::WithParamInterface<BatchCase> {};

// A sprite adds four vertices and a '|' none: "ab|cd" has five characters, one of them a bar, so 4
// × (5 - 1) = 16 vertices.
TEST_P(BatchCount, MergesNeighboursOfOneMaterial) {
  enginetest::drawOneFrame(sceneOf(GetParam().layout));
  EXPECT_EQ(renderer()->getDrawnBatches(), GetParam().batches);
  EXPECT_EQ(renderer()->getDrawnVertices(),
            4 * (GetParam().layout.size() - std::count(GetParam().layout.begin(), GetParam().layout.end(), '|')));
}

// A batch ends where the texture changes or a custom command stands: "abCDef" runs ab, CD, ef and
// makes three, while "ab|cd" makes two although its sprites share one texture.
INSTANTIATE_TEST_SUITE_P(Layouts, BatchCount,
                         ::testing::Values(BatchCase{"OneTexture", "abcdef", 1}, BatchCase{"Alternating", "aBcDe", 5},
                                           BatchCase{"Runs", "abCDef", 3},
                                           BatchCase{"CustomCommandSplits", "ab|cd", 2}),
                         mathtest::CaseName());

// All three sprites share a texture; c alone differs in its blend function, so a and b form one
// batch and c another.
TEST_F(RenderBatching, BlendingSplitsABatch) {
  engine::Scene* scene = sceneOf("abc");
  // Child 0 is the scene's default camera.
  static_cast<engine::Sprite*>(scene->getChildren()[3])->setBlendFunc(engine::BlendFunc::ADDITIVE);
  enginetest::drawOneFrame(scene);
  EXPECT_EQ(renderer()->getDrawnBatches(), 2u);
}

// In scene order the textures alternate and would need three batches. Drawing B first leaves a and
// b side by side, which makes two.
TEST_F(RenderBatching, GlobalZBringsATextureTogether) {
  engine::Scene* scene = sceneOf("aBb");
  scene->getChildren()[2]->setGlobalZOrder(-1);  // B (child 0 is the camera)
  enginetest::drawOneFrame(scene);
  EXPECT_EQ(names_.drawn(), "Bab");
  EXPECT_EQ(renderer()->getDrawnBatches(), 2u);
}

// The sprites could all merge, so only the capacity splits them: one full batch and one with the
// remaining ten.
TEST_F(RenderBatching, ManyQuadsSplitAtTheBatchCapacity) {
  std::string layout(Renderer::kMaxQuadsPerBatch + 10, 'a');
  enginetest::drawOneFrame(sceneOf(layout));
  EXPECT_EQ(renderer()->getDrawnBatches(), 2u);
}

// The scene drawn a second time into a render texture, as a mirror does: the same sprite
// is queued twice in one pass and each queue entry keeps its own transform.
class RecapturingNode : public engine::Node {
 public:
  static RecapturingNode* create(engine::Node* content, engine::RenderTexture* target) {
    auto* node = new RecapturingNode();
    // Both pointers are kept without a reference, so the caller must keep the content and the
    // target alive as long as this node is drawn.
    node->content_ = content;
    node->target_ = target;
    node->autorelease();
    return node;
  }
  void visit(Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t flags) override {
    Node::visit(renderer, parentTransform, flags);
    target_->beginWithClear(0, 0, 0, 0);
    // What is queued between begin and end goes to the target's group. The content gets a fresh
    // translation by 100 instead of the parent's transform, so its two entries can be told apart.
    content_->visit(renderer, engine::Mat4::createTranslation(100, 0, 0), flags);
    target_->end();
  }

 private:
  engine::Node* content_ = nullptr;
  engine::RenderTexture* target_ = nullptr;
};

TEST_F(RenderBatching, NodeVisitedTwiceInAPassKeepsBothTransforms) {
  RefPtr<engine::Scene> scene(engine::Scene::create());
  auto texture = enginetest::whiteTexture();
  engine::Sprite* sprite = names_.make('s', texture.get());
  sprite->setPosition(10, 0);
  scene->addChild(sprite);
  RefPtr<engine::RenderTexture> target(engine::RenderTexture::create(64, 64));
  // Added after the sprite, so the sprite's ordinary quad is queued before the recaptured one.
  scene->addChild(RecapturingNode::create(sprite, target.get()));
  enginetest::drawOneFrame(scene.get());

  std::vector<float> translations;
  std::vector<engine::RenderCommand::Type> types;
  for (const engine::RenderCommand* command : renderer()->getCommandLog()) {
    types.push_back(command->getType());
    // The type is checked first because the cast is valid for quad commands only. Element 12 is
    // the x translation: 10 - 0.5 = 9.5 for the scene, and 100 more for the texture.
    if (command->getType() == engine::RenderCommand::Type::QUAD) {
      translations.push_back(static_cast<const engine::QuadCommand*>(command)->getModelView().m[12]);
    }
  }
  using Type = engine::RenderCommand::Type;
  // The texture's begin, its group, the recaptured sprite inside the group, the end.
  EXPECT_EQ(types, (std::vector<Type>{Type::QUAD, Type::CUSTOM, Type::GROUP, Type::QUAD, Type::CUSTOM}));
  // The 1 × 1 sprite's anchor is its centre: its corner lies half a point left of 10.
  EXPECT_EQ(translations, (std::vector<float>{9.5f, 109.5f}));
}

}  // namespace

namespace {

// Opaque draws: 'm'..'z' are meshes at the depth given, '|' custom commands (both 3D and
// opaque at global order 0).
struct OpaqueCase {
  const char* name;
  std::vector<std::pair<char, float>> queued;
  bool only2D;
  std::string drawn;
};

class OpaqueOrder : public enginetest::HeadlessEngineTest, public ::testing::WithParamInterface<OpaqueCase> {};

TEST_P(OpaqueOrder, NearestFirstBetweenCustomCommands) {
  const OpaqueCase& c = GetParam();
  std::vector<std::unique_ptr<CustomCommand>> customs;
  std::vector<std::unique_ptr<engine::MeshCommand>> meshes;
  std::map<const engine::RenderCommand*, char> names;
  // The flag is on only while commands are queued and off again before render(), so its effect
  // must already be settled at queue time.
  renderer()->set2DOnly(c.only2D);
  for (const auto& [name, depth] : c.queued) {
    engine::RenderCommand* command;
    if (name == '|') {
      auto& custom = customs.emplace_back(std::make_unique<CustomCommand>());
      custom->init(0);
      command = custom.get();
    } else {
      auto& mesh = meshes.emplace_back(std::make_unique<engine::MeshCommand>());
      // Null and zero arguments are enough here, since only the order in the log is checked.
      mesh->init(0, nullptr, 0, 0, GL_TRIANGLES, GL_UNSIGNED_INT, 3, engine::Mat4::IDENTITY);
      command = mesh.get();
    }
    // Custom commands and meshes alike are marked 3D, so they compete in the same opaque queue.
    command->set3D(true);
    command->setDepth(depth);
    names[command] = name;
    renderer()->addCommand(command);
  }
  renderer()->set2DOnly(false);
  renderer()->clearCommandLog();
  renderer()->render();
  std::string drawn;
  for (const engine::RenderCommand* command : renderer()->getCommandLog()) drawn += names[command];
  EXPECT_EQ(drawn, c.drawn);
}

// In "CustomCommandsStayInPlace" the bars cut the queue into stretches sorted on their own: m at
// 30 and n at 10 become "nm", o at 20 and p at 1 become "po". Although p is nearer than n, it does
// not cross the bar.
const OpaqueCase kOpaqueCases[] = {
    {"NearestFirst", {{'m', 30}, {'n', 10}, {'o', 20}}, false, "nom"},
    {"EqualDepthsKeepQueueOrder", {{'m', 5}, {'n', 5}, {'o', 1}}, false, "omn"},
    {"CustomCommandsStayInPlace",
     {{'m', 30}, {'n', 10}, {'|', 0}, {'o', 20}, {'p', 1}, {'|', 0}, {'q', 0}},
     false,
     "nm|po|q"},
    {"TwoDOnlyKeepsQueueOrder", {{'m', 30}, {'n', 10}, {'o', 20}}, true, "mno"},
};

INSTANTIATE_TEST_SUITE_P(Meshes, OpaqueOrder, ::testing::ValuesIn(kOpaqueCases), mathtest::CaseName());

}  // namespace
