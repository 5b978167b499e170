// The sample game's menu through the real player on displays of five shapes. The window is half
// the display; the sample's fixed-width adjustment shows the whole design width and more or less
// of its height, and the objects near an edge keep their distance to it. On every shape each
// button of the menu shows whole, apart from the others, with its text on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "player/PlayerEndToEnd.h"
#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"

// Its own namespace: the unity build puts this file beside the other end-to-end tests.
namespace {
namespace screensizes {

struct Display {
  const char* name;
  int width;
  int height;
};

void PrintTo(const Display& display, std::ostream* out) { *out << display.name; }

const Display kDisplays[] = {
    {"SixteenByNine", 1920, 1080}, {"SixteenByTen", 1920, 1200},    {"FourByThree", 1600, 1200},
    {"FiveByFour", 1280, 1024},    {"TwentyOneByNine", 2560, 1080},
};

// The buttons of the menu by the colour of their face (samples/sample-game/make_media.py): how
// many wear it, the face's size inside the white border in design points, and whether a text
// sits on it (the music button shows its state by its colour alone).
struct Faces {
  const char* buttons;
  Rgb colour;
  int count;
  int width;
  int height;
  bool labelled;
};

const Faces kMenuFaces[] = {
    {"PLAY", kGreen, 1, 312, 72, true},
    {"SPACE, RUNNER and EXTRAS", Rgb{40, 96, 200}, 3, 312, 72, true},
    {"ARCADE, SHOP and ARENA", Rgb{230, 130, 30}, 3, 312, 72, true},
    {"BONUS", kYellow, 1, 312, 72, true},
    {"the music button", kMusicOn, 1, 152, 72, false},
};

const Rgb kWhite{255, 255, 255};

// A picture of the window: its pixels, top row first, RGB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  Rgb at(int x, int y) const {
    const std::size_t i =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return Rgb{pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

// A region of neighbouring pixels of one colour: its bounds (inclusive) and its pixel count.
struct Region {
  int left;
  int top;
  int right;
  int bottom;
  int pixels;

  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  bool meets(const Region& other) const {
    return left <= other.right && other.left <= right && top <= other.bottom && other.top <= bottom;
  }
};

// The regions of pixels near the colour (four neighbours), of at least the given pixels (the
// insides of letters such as "A" and "O" are small regions of a face's colour).
std::vector<Region> regionsOf(const Picture& picture, const Rgb& colour, int minimum) {
  std::vector<char> seen(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), 0);
  std::vector<Region> regions;
  std::vector<std::pair<int, int>> stack;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const std::size_t start =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(x);
      if (seen[start] != 0 || !near(picture.at(x, y), colour)) continue;
      seen[start] = 1;
      Region region{x, y, x, y, 0};
      stack.assign(1, {x, y});
      while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        ++region.pixels;
        region.left = std::min(region.left, px);
        region.right = std::max(region.right, px);
        region.top = std::min(region.top, py);
        region.bottom = std::max(region.bottom, py);
        for (const auto& [nx, ny] :
             {std::pair{px - 1, py}, std::pair{px + 1, py}, std::pair{px, py - 1}, std::pair{px, py + 1}}) {
          if (nx < 0 || ny < 0 || nx >= picture.width || ny >= picture.height) continue;
          const std::size_t next =
              static_cast<std::size_t>(ny) * static_cast<std::size_t>(picture.width) + static_cast<std::size_t>(nx);
          if (seen[next] != 0 || !near(picture.at(nx, ny), colour)) continue;
          seen[next] = 1;
          stack.emplace_back(nx, ny);
        }
      }
      if (region.pixels >= minimum) regions.push_back(region);
    }
  }
  return regions;
}

int whiteIn(const Picture& picture, const Region& region) {
  int count = 0;
  for (int y = region.top; y <= region.bottom; ++y) {
    for (int x = region.left; x <= region.right; ++x) count += near(picture.at(x, y), kWhite) ? 1 : 0;
  }
  return count;
}

class ScreenSizesEndToEnd : public ::testing::TestWithParam<Display> {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(QK_TEST_BINARY_DIR) / "screen-sizes" / GetParam().name;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "home");
    xvfb_ = std::make_unique<XvfbServer>(GetParam().width, GetParam().height, folder_);
  }
  void TearDown() override {
    if (player_) {
      player_->kill();
      player_->wait(std::chrono::seconds(10));
    }
  }

  // The player's window: half the display, in its middle.
  int windowWidth() const { return GetParam().width / 2; }
  int windowHeight() const { return GetParam().height / 2; }
  int windowX() const { return GetParam().width / 2 - windowWidth() / 2; }
  int windowY() const { return GetParam().height / 2 - windowHeight() / 2; }

  Picture window() const {
    return Picture{windowWidth(), windowHeight(),
                   xvfb_->screenshot(windowX(), windowY(), windowWidth(), windowHeight())};
  }

  std::filesystem::path folder_;
  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<Program> player_;
};

TEST_P(ScreenSizesEndToEnd, TheMenusButtonsShowWholeApartWithTheirTextsOnThem) {
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  const std::filesystem::path game = folder_ / "game";
  QKPackBuildOptions options;
  options.folder = true;
  layOutPlayerGame(game, PlayerGame::sampleDescription(), options);
  std::vector<std::string> environment = baseEnvironment(folder_ / "home");
  environment.push_back("SDL_AUDIODRIVER=dummy");
  environment.push_back("SDL_VIDEODRIVER=x11");
  environment.push_back("DISPLAY=" + xvfb_->name());
  player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment, folder_);
  ASSERT_TRUE(player_->started());

  // The menu's background fills the window, to its corners.
  bool menu = false;
  Rgb topLeft;
  Rgb bottomRight;
  for (auto deadline = Clock::now() + 30s; !menu && Clock::now() < deadline && !player_->wait(0ms);
       std::this_thread::sleep_for(20ms)) {
    const Picture picture = window();
    if (picture.pixels.empty()) continue;
    topLeft = picture.at(2, 2);
    bottomRight = picture.at(picture.width - 3, picture.height - 3);
    menu = near(topLeft, kMenu) && near(bottomRight, kMenu);
  }
  ASSERT_TRUE(menu) << "the corners show " << text(topLeft) << " and " << text(bottomRight) << "\n"
                    << player_->standardError();
  std::this_thread::sleep_for(300ms);

  // Design points are window pixels times this: the design width fills the window's.
  const double scale = windowWidth() / 1136.0;
  const Picture picture = window();
  std::vector<Region> all;
  for (const Faces& faces : kMenuFaces) {
    SCOPED_TRACE(faces.buttons);
    const double area = faces.width * scale * faces.height * scale;
    const std::vector<Region> regions = regionsOf(picture, faces.colour, static_cast<int>(area / 4));
    ASSERT_EQ(regions.size(), static_cast<std::size_t>(faces.count)) << "buttons cut in parts, or missing";
    for (const Region& region : regions) {
      SCOPED_TRACE("the face at (" + std::to_string(region.left) + ", " + std::to_string(region.top) + ")");
      // Whole: as large as the design makes it (a face cut by the window's edge or hidden in
      // part by another button is smaller), and only its text on it.
      EXPECT_NEAR(region.width(), faces.width * scale, 4.0);
      EXPECT_NEAR(region.height(), faces.height * scale, 4.0);
      const int white = whiteIn(picture, region);
      EXPECT_GE(region.pixels + white, region.width() * region.height() * 9 / 10);
      if (faces.labelled) {
        EXPECT_GT(white, 40) << "no text on it";
      }
      all.push_back(region);
    }
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      EXPECT_FALSE(all[i].meets(all[j])) << "buttons overlap: the faces at (" << all[i].left << ", " << all[i].top
                                         << ") and (" << all[j].left << ", " << all[j].top << ")";
    }
  }

  player_->terminate();
  const std::optional<int> code = player_->wait(30s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0) << player_->standardError();
}

INSTANTIATE_TEST_SUITE_P(Displays, ScreenSizesEndToEnd, ::testing::ValuesIn(kDisplays),
                         [](const ::testing::TestParamInfo<Display>& info) { return std::string(info.param.name); });

}  // namespace screensizes
}  // namespace
