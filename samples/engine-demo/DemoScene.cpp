/*
 * Fills one scene in steps, each helper creating its nodes, placing them in design points and
 * handing them to the scene. A node is tied to a camera by putting the camera's flag into the
 * node's mask; nodes given no mask stay with the default camera. After building, two things change
 * the picture: the spinner's scheduled update and the button's callback, which rewrites the
 * counter label.
 */
#include "DemoScene.h"

#include <cstdint>
#include <memory>
#include <string>

#include "engine/2d/Camera.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/2d/Sprite.h"
#include "engine/director/Director.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"

namespace demo {
namespace {

using engine::Camera;
using engine::CameraFlag;
using engine::Sprite;
using engine::Vec2;
using engine::Vec3;

constexpr unsigned short maskOf(CameraFlag flag) { return static_cast<unsigned short>(flag); }

// Turns at a steady rate: the frame time moves it, so a frame of dt 0 shows it unturned.
class Spinner : public Sprite {
 public:
  static Spinner* create() {
    auto* spinner = new Spinner();
    spinner->init();
    spinner->setSpriteFrame("card");
    spinner->autorelease();
    return spinner;
  }
  // Runs once per frame after scheduleUpdate; a frame of 1/60 s adds 0.75 degrees.
  void update(float dt) override { setRotation(getRotation() + 45.0f * dt); }
};

void addTiles(engine::Scene* scene) {
  const char* tiles[] = {"tile_red", "tile_green", "tile_blue", "tile_yellow"};
  float x = 200.0f;
  for (const char* name : tiles) {
    Sprite* tile = Sprite::createWithSpriteFrameName(name);
    tile->setPosition(x, 500.0f);
    // The 32-point frames become 64 points wide, which leaves gaps of 36 at the 100-point step.
    tile->setScale(2.0f);
    scene->addChild(tile);
    x += 100.0f;
  }
}

void addSpinner(engine::Scene* scene) {
  Spinner* spinner = Spinner::create();
  spinner->setPosition(568.0f, 300.0f);
  spinner->setScale(3.0f);
  // 40 points right of the card's centre in its own space: 120 on screen.
  Sprite* arrow = Sprite::createWithSpriteFrameName("arrow");
  // A child's position counts from its parent's lower-left corner: the card's centre is (16, 16),
  // so 56 - 16 = 40, times the parent's scale of 3.
  arrow->setPosition(56.0f, 16.0f);
  arrow->setRotation(90.0f);
  arrow->setScale(0.5f);
  spinner->addChild(arrow);
  scene->addChild(spinner);
  spinner->scheduleUpdate();
}

void addPerspectiveView(engine::Scene* scene) {
  Camera* camera = Camera::createPerspective(60.0f, kDesignWidth / kDesignHeight, 1.0f, 2000.0f);
  camera->setCameraFlag(CameraFlag::USER1);
  camera->setDepth(50);
  camera->setPosition3D(Vec3(0.0f, 0.0f, 500.0f));
  scene->addChild(camera);

  Sprite* card = Sprite::createWithSpriteFrameName("card");
  // At distance 500 a 60 degree view shows about 289 points above and below the centre, so a point
  // is drawn about 320 / 289 = 1.11 times larger: x = -350 lands near 568 - 388 = 180 on screen.
  card->setPosition3D(Vec3(-350.0f, -180.0f, 0.0f));
  card->setRotation3D(Vec3(0.0f, 40.0f, 0.0f));
  card->setScale(4.0f);
  card->setCameraMask(maskOf(CameraFlag::USER1));
  scene->addChild(card);
}

void addInterface(engine::Scene* scene) {
  Camera* camera = Camera::createOrthographic(1.0f, 1.0f, -1000.0f, 1000.0f);
  // Replaces the 1 × 1 projection with explicit edges, so with the camera left at the origin,
  // scene coordinates are design points counted from the lower-left corner.
  camera->initOrthographic(0.0f, kDesignWidth, 0.0f, kDesignHeight, -1000.0f, 1000.0f);
  camera->setCameraFlag(CameraFlag::USER2);
  camera->setDepth(100);
  scene->addChild(camera);

  Sprite* bar = Sprite::createWithSpriteFrameName("hud");
  // Anchored by its top-left corner, the bar hangs down from the top edge.
  bar->setAnchorPoint(Vec2(0.0f, 1.0f));
  bar->setPosition(0.0f, kDesignHeight);
  // The frame is 8 points wide, so a scale of 1136 / 8 = 142 spans the whole width.
  bar->setScale(kDesignWidth / 8.0f, 4.0f);
  bar->setColor(engine::Color3B(255, 220, 0));
  bar->setCameraMask(maskOf(CameraFlag::USER2));
  scene->addChild(bar);

  Sprite* badge = Sprite::createWithSpriteFrameName("card");
  badge->setPosition(1000.0f, 100.0f);
  badge->setScale(2.0f);
  badge->setCameraMask(maskOf(CameraFlag::USER2));
  scene->addChild(badge);
}

// A button that counts its clicks into a label, as interface screens are built: the
// button alone in a menu at the origin, drawn by the interface camera.
void addClickCounter(engine::Scene* scene) {
  engine::LabelBMFont* counter = engine::LabelBMFont::create("CLICKS: 0", "demo_font.fnt");
  if (counter == nullptr) return;  // the font is missing; the font cache logged it
  // Anchored at its left edge, the text grows to the right when the count gains a digit.
  counter->setAnchorPoint(Vec2(0.0f, 0.5f));
  counter->setPosition(kCounterX, kButtonY);

  auto* button = engine::MenuItemSprite::create(Sprite::createWithSpriteFrameName("tile_green"),
                                                Sprite::createWithSpriteFrameName("tile_yellow"));
  button->setPosition(kButtonX, kButtonY);
  button->setScale(2.0f);
  // The count is shared because the callback may be copied; every copy then raises the same
  // number.
  auto clicks = std::make_shared<int>(0);
  // The label is captured as a bare pointer, so the callback may run only while the scene keeps
  // the label.
  button->setCallback([counter, clicks](engine::Ref*) { counter->setString("CLICKS: " + std::to_string(++*clicks)); });
  engine::Menu* menu = engine::Menu::create(true);
  // With anchor and position at zero, the button's position inside the menu equals its position in
  // the scene.
  menu->setAnchorPoint(Vec2::ZERO);
  menu->setPosition(Vec2::ZERO);
  menu->addChild(button);

  scene->addChild(menu);
  scene->addChild(counter);
  // The button gets no mask of its own and relies on the menu's, so this comes after the button
  // has been added.
  menu->setCameraMask(maskOf(CameraFlag::USER2));
  counter->setCameraMask(maskOf(CameraFlag::USER2));
}

}  // namespace

engine::Scene* createDemoScene() {
  engine::Director::getInstance()->setClearColor(engine::Color4F(0.1f, 0.1f, 0.2f, 1.0f));
  engine::Scene* scene = engine::Scene::create();
  addTiles(scene);
  addSpinner(scene);
  addPerspectiveView(scene);
  addInterface(scene);
  addClickCounter(scene);
  return scene;
}

}  // namespace demo
