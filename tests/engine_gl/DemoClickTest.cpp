#include <SDL.h>
#include <gtest/gtest.h>

#include "DemoScene.h"
#include "GLEngineTest.h"
#include "engine/2d/SpriteFrameCache.h"

namespace {

using engine::RefPtr;
using engine::Scene;
using gltest::colorNear;
using gltest::Rgb;

constexpr Rgb kGreenTile{40, 200, 60};
constexpr Rgb kYellowTile{240, 220, 40};

// The window is 1136 × 640 pixels for the 1136 × 640 design: a design point (y up) is the
// window pixel (x, 640 − y).
void pushButton(Uint32 type, float x, float y) {
  SDL_Event event{};
  event.type = type;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = static_cast<int>(x);
  event.button.y = static_cast<int>(640.0f - y);
  SDL_PushEvent(&event);
}

class DemoClick : public gltest::GLEngineTest {
 protected:
  // How many pixels of letter `index` of the counter are lit (white), in the last frame.
  int litPixelsOfLetter(int index) const {
    int lit = 0;
    float left = demo::kCounterX + static_cast<float>(index * demo::kCounterLetterWidth);
    for (float y = demo::kButtonY - 18; y < demo::kButtonY + 18; ++y) {
      for (float x = left; x < left + demo::kCounterLetterWidth; ++x) {
        Rgb pixel = at(x, y);
        lit += pixel.r > 200 && pixel.g > 200 && pixel.b > 200;
      }
    }
    return lit;
  }
};

TEST_F(DemoClick, ClickingTheButtonChangesTheLabel) {
  engine::FileUtils::getInstance()->setResourceRoot(QK_DEMO_RESOURCES);
  engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("demo_atlas.plist");
  RefPtr<Scene> scene(demo::createDemoScene());
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  render(scene.get(), 2, 0.0f);
  EXPECT_TRUE(colorNear(at(demo::kButtonX, demo::kButtonY), kGreenTile));
  // "CLICKS: 0": the ninth letter is the 0, 4 × 4 blocks of a 5 × 7 design: 19 lit blocks.
  EXPECT_EQ(litPixelsOfLetter(8), 19 * 16);
  EXPECT_EQ(litPixelsOfLetter(0), 13 * 16) << "C";

  // The frame polls the window: the press selects the button...
  pushButton(SDL_MOUSEBUTTONDOWN, demo::kButtonX + 20, demo::kButtonY - 20);
  render(scene.get(), 1, 0.0f);
  EXPECT_TRUE(colorNear(at(demo::kButtonX, demo::kButtonY), kYellowTile));
  EXPECT_EQ(litPixelsOfLetter(8), 19 * 16);

  // ...and the release activates it: "CLICKS: 1", whose 1 has 10 blocks.
  pushButton(SDL_MOUSEBUTTONUP, demo::kButtonX + 20, demo::kButtonY - 20);
  render(scene.get(), 1, 0.0f);
  EXPECT_TRUE(colorNear(at(demo::kButtonX, demo::kButtonY), kGreenTile));
  EXPECT_EQ(litPixelsOfLetter(8), 10 * 16);
  EXPECT_EQ(litPixelsOfLetter(0), 13 * 16);

  // A click beside the button changes nothing.
  pushButton(SDL_MOUSEBUTTONDOWN, demo::kButtonX - 60, demo::kButtonY);
  pushButton(SDL_MOUSEBUTTONUP, demo::kButtonX - 60, demo::kButtonY);
  render(scene.get(), 1, 0.0f);
  EXPECT_EQ(litPixelsOfLetter(8), 10 * 16);
}

}  // namespace
