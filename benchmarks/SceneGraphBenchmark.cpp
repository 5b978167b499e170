// The scene graph at the sizes big levels reach, headless (no GL: the cost measured is the
// engine's own bookkeeping):
//   - 8,000 siblings whose local z all change every frame, sorted again;
//   - replacing a running scene of 8,000 nodes, each with an action and an update;
//   - removing 20,000 children one by one, from the front and from the back;
//   - a mouse click (button down and up: a touch and two mouse events) over a scene of
//     5,000 nodes with a menu and listeners registered with nodes, with the heap
//     allocations counted per click.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/2d/Action.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/RefPtr.h"
#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerMouse.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/platform/GLView.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

// Every heap allocation of the program is counted. (GCC's mismatch check cannot see that the
// replaced new and delete below pair malloc with free.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using engine::Director;
using engine::Node;
using engine::RefPtr;
using engine::Scene;

void drainPool() { engine::PoolManager::getInstance()->getCurrentPool()->clear(); }

// A node that counts its updates (so that each has a scheduled update).
class Busy : public Node {
 public:
  static Busy* create() {
    auto* node = new Busy();
    node->autorelease();
    return node;
  }
  void update(float) override { ++updates; }
  int updates = 0;
};

void BM_ResortSiblings(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  RefPtr<Node> parent(Node::create());
  for (int i = 0; i < count; ++i) parent->addChild(Node::create(), i);
  drainPool();
  const std::vector<Node*> children = parent->getChildren();
  int frame = 0;
  for (auto _ : state) {
    // Depth by height, as a scrolling world does it: every z changes each frame.
    ++frame;
    for (int i = 0; i < count; ++i) children[i]->setLocalZOrder((i * 7919 + frame * 31) % 1000);
    parent->sortAllChildren();
    benchmark::DoNotOptimize(parent->getChildren().front());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_ReplaceScene(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Director* director = Director::getInstance();
  for (auto _ : state) {
    state.PauseTiming();
    RefPtr<Scene> old(Scene::create());
    for (int i = 0; i < count; ++i) {
      Busy* node = Busy::create();
      old->addChild(node);
      node->scheduleUpdate();
      node->runAction(engine::RepeatForever::create(engine::FadeTo::create(1.0f, 0)));
    }
    director->replaceScene(old.get());
    director->runFrame(1.0f / 60.0f);
    RefPtr<Scene> next(Scene::create());
    old.reset();
    drainPool();
    state.ResumeTiming();
    // The switch (exit, clean-up and release of the old scene) happens in this frame.
    director->replaceScene(next.get());
    director->runFrame(1.0f / 60.0f);
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void removeOneByOne(benchmark::State& state, bool fromTheFront) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    RefPtr<Node> parent(Node::create());
    for (int i = 0; i < count; ++i) parent->addChild(Node::create());
    drainPool();
    std::vector<Node*> children = parent->getChildren();
    state.ResumeTiming();
    if (fromTheFront) {
      for (Node* child : children) parent->removeChild(child);
    } else {
      for (auto child = children.rbegin(); child != children.rend(); ++child) parent->removeChild(*child);
    }
    benchmark::DoNotOptimize(parent->getChildrenCount());
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_RemoveChildrenFromTheFront(benchmark::State& state) { removeOneByOne(state, true); }
void BM_RemoveChildrenFromTheBack(benchmark::State& state) { removeOneByOne(state, false); }

void BM_ClickOverALargeScene(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Director* director = Director::getInstance();
  RefPtr<Scene> scene(Scene::create());
  // Rows of nodes three deep, a menu with a button, and node listeners spread over the tree.
  engine::EventDispatcher* dispatcher = director->getEventDispatcher();
  std::vector<engine::EventListener*> listeners;
  Node* row = nullptr;
  for (int i = 0; i < count; ++i) {
    if (i % 50 == 0) {
      row = Node::create();
      scene->addChild(row, i % 7);
    }
    Node* node = Node::create();
    row->addChild(node, i % 5);
    if (i % 500 == 0) {
      auto* listener = engine::EventListenerTouchOneByOne::create();
      listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return false; };
      dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
      auto* mouse = engine::EventListenerMouse::create();
      dispatcher->addEventListenerWithSceneGraphPriority(mouse, node);
      listeners.insert(listeners.end(), {listener, mouse});
    }
  }
  engine::Menu* menu = engine::Menu::create(true);
  engine::MenuItem* item = engine::MenuItem::create();
  item->setContentSize(engine::Size(200, 100));
  item->setPosition(568, 320);
  menu->addChild(item);
  scene->addChild(menu);
  director->replaceScene(scene.get());
  director->runFrame(1.0f / 60.0f);
  drainPool();
  // One click first, so that lists grown once are not counted.
  dispatcher->onMouseButton(engine::MouseButton::LEFT, true, engine::Vec2(568, 320));
  dispatcher->onMouseButton(engine::MouseButton::LEFT, false, engine::Vec2(568, 320));
  std::size_t before = allocations.load();
  for (auto _ : state) {
    dispatcher->onMouseButton(engine::MouseButton::LEFT, true, engine::Vec2(568, 320));
    dispatcher->onMouseButton(engine::MouseButton::LEFT, false, engine::Vec2(568, 320));
  }
  state.counters["allocations_per_click"] =
      static_cast<double>(allocations.load() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  // Listeners go before their nodes.
  for (engine::EventListener* listener : listeners) dispatcher->removeEventListener(listener);
  director->replaceScene(Scene::create());
  director->runFrame(1.0f / 60.0f);
  scene.reset();
  drainPool();
}

BENCHMARK(BM_ResortSiblings)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceScene)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveChildrenFromTheFront)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveChildrenFromTheBack)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickOverALargeScene)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  engine::GLView* view = engine::GLView::createHeadless("benchmark", engine::Size(1136, 640));
  view->setDesignResolutionSize(1136, 640, engine::ResolutionPolicy::NO_BORDER);
  Director::getInstance()->setOpenGLView(view);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  drainPool();
  Director::destroyInstance();
  return 0;
}
