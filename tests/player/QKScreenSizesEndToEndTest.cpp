// The sample game through the real player on displays of nine shapes (a small portrait window of
// 360 x 640 and a 32:9 one of 1920 x 540 among them): its menu, its 2D world
// under its HUD, the game-over screen, the trial world and the world beyond it. The window is half the display; the
// sample's fixed-width adjustment shows the whole design width and more or less of its height,
// the objects near an edge keep their distance to it and the levels stand on the window's
// bottom edge. On every shape each button shows whole, apart from the others, with its text on
// it, and no band of the window is left black; a character is chosen by a click where it is
// drawn, and the SPACE scene's pilot stays in view wherever its keys fly it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <utility>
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
    {"FiveByFour", 1280, 1024},    {"TwentyOneByNine", 2560, 1080}, {"WideLaptop", 1366, 768},
    {"Portrait", 1080, 1920},      {"SmallPortrait", 720, 1280},    {"ThirtyTwoByNine", 3840, 1080},
};

// A button by the colour of its face (samples/sample-game/make_media.py: a face inside a white
// border of 4 points of the image), the face's size in design points (the image's scale taken
// in), whether a text sits on it, and of how many letters when the text is checked for a
// window pixel for every column of its font (the font's letters are 5 columns and a gap wide: a
// text drawn narrower loses strokes, as "NEW" read "NEV").
struct Face {
  const char* button;
  Rgb colour;
  double width;
  double height;
  bool labelled;
  int letters = 0;
};

// The face of a 320 x 80 button image drawn at that scale.
constexpr double faceWidth(double scale) { return (320 - 8) * scale; }
constexpr double faceHeight(double scale) { return (80 - 8) * scale; }

const Rgb kBlue{40, 96, 200};
const Rgb kOrange{230, 130, 30};

const Face kMenuFaces[] = {
    {"PLAY", kGreen, 312, 72, true},
    {"SPACE", kBlue, 312, 72, true},
    {"RUNNER", kBlue, 312, 72, true},
    {"EXTRAS", kBlue, 312, 72, true},
    {"ARCADE", kOrange, 312, 72, true},
    {"SHOP", kOrange, 312, 72, true},
    {"ARENA", kOrange, 312, 72, true},
    {"BONUS", kYellow, 312, 72, true},
    // Its note on it; its colour tells whether the music plays.
    {"the music button", kMusicOn, 152, 72, true},
};

// The 2D world with its HUD: the world's own END and NEW GAME, the HUD's BACK, QUIT, JUMP and RUN.
const Face kWorldFaces[] = {
    {"BACK", kRed, faceWidth(0.5), faceHeight(0.5), true, 4},
    {"QUIT", kRed, faceWidth(1.0), faceHeight(0.75), true, 4},
    {"RUN", kRed, faceWidth(0.4), faceHeight(0.6), true, 3},
    {"JUMP", kOrange, faceWidth(0.4), faceHeight(0.6), true, 4},
    {"END", kYellow, faceWidth(0.5), faceHeight(0.5), true, 3},
    {"NEW GAME", kBlue, faceWidth(0.7), faceHeight(0.5), true, 8},
};

// The trial world: its own RESTART, its HUD's BACK and RUN, as large as each other.
const Face kTrialFaces[] = {
    {"RESTART", kYellow, 312, 72, true},
    {"BACK", kRed, 312, 72, true},
    {"RUN", kRed, 312, 72, true},
};

// The world beyond: its HUD's BACK, RUN and JUMP.
const Face kBeyondFaces[] = {
    {"BACK", kRed, 312, 72, true},
    {"RUN", kRed, faceWidth(0.4), faceHeight(0.6), true},
    {"JUMP", kOrange, faceWidth(0.4), faceHeight(0.6), true},
};

// The game-over screen, reached from the world's END: RETRY and MENU.
const Face kGameOverFaces[] = {
    {"RETRY", kGreen, 312, 72, true},
    {"MENU", kRed, 312, 72, true},
};

// The backgrounds that show each screen (make_media.py).
const Rgb kGameOver{110, 30, 60};
const Rgb kExtras{30, 110, 70};
const Rgb kTrial{70, 40, 90};

const Rgb kWhite{255, 255, 255};
// The kite's trail and the band of its flag (make_media.py).
const Rgb kTrail{20, 230, 210};
const Rgb kFlagBand{220, 30, 60};
// The kite's body: a grey a little darker than the white of the texts and the flag.
const Rgb kKiteBody{250, 250, 250};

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

  // A region of the one pixel, or the region grown to take the pixel in.
  static void take(std::optional<Region>& region, int x, int y) {
    if (!region) region = Region{x, y, x, y, 0};
    region->left = std::min(region->left, x);
    region->right = std::max(region->right, x);
    region->top = std::min(region->top, y);
    region->bottom = std::max(region->bottom, y);
    ++region->pixels;
  }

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

// The columns from the leftmost white pixel in the region to the rightmost: the width of its text.
int textWidthIn(const Picture& picture, const Region& region) {
  int left = region.right + 1;
  int right = region.left - 1;
  for (int y = region.top; y <= region.bottom; ++y) {
    for (int x = region.left; x <= region.right; ++x) {
      if (!near(picture.at(x, y), kWhite)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  return right >= left ? right - left + 1 : 0;
}

// The pixels of the colour inside the region's bounds.
int colourIn(const Picture& picture, const Region& region, const Rgb& colour) {
  int count = 0;
  for (int y = region.top; y <= region.bottom; ++y) {
    for (int x = region.left; x <= region.right; ++x) count += near(picture.at(x, y), colour) ? 1 : 0;
  }
  return count;
}

// The region's middle.
struct Point {
  int x;
  int y;
};
Point middleOf(const Region& region) {
  return Point{(region.left + region.right) / 2, (region.top + region.bottom) / 2};
}

// The world's title between the faces of NEW GAME (on its left) and JUMP (on its right), above
// the bottom of END's face: the bounds of the pixels there of the white of its letters, save
// those beside the kite (its body's grey, its trail, the band of its flag, whose white edges are
// the letters' white). Empty when none shows.
std::optional<Region> worldTitleIn(const Picture& picture, const Region& newGame, const Region& jump,
                                   const Region& end) {
  const auto exactly = [](const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  const auto besideTheKite = [&](int x, int y) {
    constexpr int kReach = 8;
    for (int ny = std::max(y - kReach, 0); ny <= std::min(y + kReach, picture.height - 1); ++ny) {
      for (int nx = std::max(x - kReach, 0); nx <= std::min(x + kReach, picture.width - 1); ++nx) {
        const Rgb seen = picture.at(nx, ny);
        if (exactly(seen, kKiteBody) || near(seen, kTrail) || near(seen, kFlagBand)) return true;
      }
    }
    return false;
  };
  // The title is the top line of white there: the rows from the first white one down to the first
  // gap of rows without white (the HUD's white texts below it are not the title).
  constexpr int kGapRows = 6;
  std::optional<Region> title;
  int emptyRows = 0;
  for (int y = 0; y <= end.bottom; ++y) {
    bool white = false;
    for (int x = newGame.right + 8; x < jump.left - 8; ++x) {
      if (exactly(picture.at(x, y), kWhite) && !besideTheKite(x, y)) {
        Region::take(title, x, y);
        white = true;
      }
    }
    emptyRows = white ? 0 : emptyRows + 1;
    if (title && emptyRows >= kGapRows) break;
  }
  return title;
}

// The rows of the picture that are black or nearly so from side to side: a band where nothing
// is drawn.
int blackRows(const Picture& picture) {
  int rows = 0;
  for (int y = 0; y < picture.height; ++y) {
    int black = 0;
    for (int x = 0; x < picture.width; ++x) black += near(picture.at(x, y), Rgb{0, 0, 0}) ? 1 : 0;
    rows += black * 10 >= picture.width * 9 ? 1 : 0;
  }
  return rows;
}

// The rows of the picture with a pixel in its outer three columns on either side darker than the
// background in every channel: the edge of a backdrop drawn faded into the window's black.
int darkEdgeRows(const Picture& picture, const Rgb& background) {
  int rows = 0;
  for (int y = 0; y < picture.height; ++y) {
    bool dark = false;
    for (int x : {0, 1, 2, picture.width - 3, picture.width - 2, picture.width - 1}) {
      const Rgb seen = picture.at(x, y);
      dark =
          dark || (seen.r * 10 < background.r * 9 && seen.g * 10 < background.g * 9 && seen.b * 10 < background.b * 9);
    }
    rows += dark ? 1 : 0;
  }
  return rows;
}

// Whether nothing but the face and its text shows in the face's region: each pixel the face's
// colour, the text's white or a blend of the two (the text's edges drawn smaller than its font).
bool onlyFaceAndTextIn(const Picture& picture, const Region& region, const Rgb& colour) {
  int other = 0;
  for (int y = region.top; y <= region.bottom; ++y) {
    for (int x = region.left; x <= region.right; ++x) {
      const Rgb seen = picture.at(x, y);
      other += seen.r >= colour.r - 12 && seen.g >= colour.g - 12 && seen.b >= colour.b - 12 ? 0 : 1;
    }
  }
  return other * 10 <= region.width() * region.height();
}

// What a screen shows wrong, by its buttons' faces: each face whole (as large as the design
// makes it: a face cut by the window's edge or hidden in part by another button is smaller),
// with its text on it when it has one, apart from the others; and no black band. Empty when
// all is right; the faces found are kept in `found` when it is given.
std::vector<std::string> faultsOf(const Picture& picture, const Face* faces, std::size_t count, double scale,
                                  std::vector<std::pair<Region, std::string>>* found = nullptr) {
  std::vector<std::string> faults;
  std::vector<std::pair<Region, std::string>> all;
  std::vector<bool> done(count, false);
  for (std::size_t i = 0; i < count; ++i) {
    if (done[i]) continue;
    // The faces of one colour: regions are told apart by their size.
    std::vector<const Face*> same;
    for (std::size_t j = i; j < count; ++j) {
      const Rgb& a = faces[j].colour;
      const Rgb& b = faces[i].colour;
      if (a.r != b.r || a.g != b.g || a.b != b.b) continue;
      done[j] = true;
      same.push_back(&faces[j]);
    }
    double smallest = same.front()->width * same.front()->height;
    for (const Face* face : same) smallest = std::min(smallest, face->width * face->height);
    smallest *= scale * scale;
    std::vector<Region> regions = regionsOf(picture, faces[i].colour, static_cast<int>(smallest / 4));
    if (regions.size() != same.size()) {
      std::string names;
      for (const Face* face : same) names += std::string(names.empty() ? "" : ", ") + face->button;
      faults.push_back(std::to_string(regions.size()) + " faces of the colour of " + names + " where " +
                       std::to_string(same.size()) + " were expected: buttons cut in parts, or missing");
      continue;
    }
    // Each face takes the region nearest its size.
    std::vector<bool> taken(regions.size(), false);
    for (const Face* face : same) {
      const double width = face->width * scale;
      const double height = face->height * scale;
      std::optional<std::size_t> best;
      double bestMiss = 0;
      for (std::size_t k = 0; k < regions.size(); ++k) {
        const double miss = std::abs(regions[k].width() - width) + std::abs(regions[k].height() - height);
        if (!taken[k] && (!best || miss < bestMiss)) {
          best = k;
          bestMiss = miss;
        }
      }
      taken[*best] = true;
      const Region& region = regions[*best];
      const std::string where = std::string(face->button) + " (the face at " + std::to_string(region.left) + ", " +
                                std::to_string(region.top) + ")";
      if (std::abs(region.width() - width) > 4.0 || std::abs(region.height() - height) > 4.0) {
        faults.push_back(where + ": " + std::to_string(region.width()) + " x " + std::to_string(region.height()) +
                         " where the design makes it " + std::to_string(static_cast<int>(width)) + " x " +
                         std::to_string(static_cast<int>(height)));
      } else if (!onlyFaceAndTextIn(picture, region, face->colour)) {
        faults.push_back(where + ": something else over it");
      }
      if (face->labelled && whiteIn(picture, region) <= 40) faults.push_back(where + ": no text on it");
      if (const int columns = face->letters * 6 - 1; face->letters > 0 && textWidthIn(picture, region) < columns) {
        faults.push_back(where + ": its text " + std::to_string(textWidthIn(picture, region)) +
                         " pixels wide, narrower than its font's " + std::to_string(columns) + " columns");
      }
      all.emplace_back(region, face->button);
    }
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = i + 1; j < all.size(); ++j) {
      if (all[i].first.meets(all[j].first)) faults.push_back(all[i].second + " and " + all[j].second + " overlap");
    }
  }
  const int black = blackRows(picture);
  if (black > 0) faults.push_back(std::to_string(black) + " rows of the window black from side to side");
  if (found != nullptr) *found = std::move(all);
  return faults;
}

// The bounds of a title's white: the white pixels away from every face and the white border
// round it (4 points of the button's image). Empty when none shows.
std::optional<Region> titleIn(const Picture& picture, const std::vector<std::pair<Region, std::string>>& faces,
                              double scale) {
  const int border = static_cast<int>(std::ceil(4 * scale)) + 2;
  std::optional<Region> title;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (!near(picture.at(x, y), Rgb{255, 255, 255})) continue;
      const bool byAFace = std::any_of(faces.begin(), faces.end(), [&](const auto& face) {
        return x >= face.first.left - border && x <= face.first.right + border && y >= face.first.top - border &&
               y <= face.first.bottom + border;
      });
      if (!byAFace) Region::take(title, x, y);
    }
  }
  return title;
}

class ScreenSizesEndToEnd : public ::testing::TestWithParam<Display> {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(QK_TEST_BINARY_DIR) / "screen-sizes" /
              (std::string(GetParam().name) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
  // Design points are window pixels times this: the design width fills the window's.
  double scale() const { return windowWidth() / 1136.0; }

  Picture window() const {
    return Picture{windowWidth(), windowHeight(),
                   xvfb_->screenshot(windowX(), windowY(), windowWidth(), windowHeight())};
  }

  // The player on the sample game, on the display.
  void startSample() {
    ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
    const std::filesystem::path game = folder_ / "game";
    QKPackBuildOptions options;
    options.folder = true;
    layOutPlayerGame(game, PlayerGame::sampleDescription(), options);
    player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(), folder_);
    ASSERT_TRUE(player_->started());
  }
  std::vector<std::string> environment() const { return screenEnvironment(folder_ / "home", xvfb_->name()); }
  void xdotool(const std::vector<std::string>& arguments) {
    EXPECT_EQ(runToEnd("/usr/bin/xdotool", arguments, environment(), 30s), 0)
        << "xdotool (scripts/setup.sh installs it)";
  }
  // A click at a point of the window (pixels from its top-left corner).
  void click(const Point& point) {
    xdotool({"mousemove", std::to_string(windowX() + point.x), std::to_string(windowY() + point.y), "click", "1"});
  }
  void key(const std::string& name, const std::string& command) {
    xdotool({"search", "--sync", "--name", "Sample Game", "windowfocus", "--sync", command, name});
  }

  // Waits until the colour, the screen's background, fills a third of the window (its objects and
  // the level take the rest: at 32:9 the menu's nine buttons take three fifths); the sanitized
  // player loads the sample slowly on a busy machine.
  void waitForBackground(const Rgb& colour, const char* screen) {
    int share = 0;
    for (PaceDeadline deadline(150s); share < 33 && deadline.pending() && !player_->wait(0ms);
         std::this_thread::sleep_for(20ms)) {
      const Picture picture = window();
      if (picture.pixels.empty()) continue;
      int seen = 0;
      int all = 0;
      for (int y = 0; y < picture.height; y += 4) {
        for (int x = 0; x < picture.width; x += 4, ++all) seen += near(picture.at(x, y), colour) ? 1 : 0;
      }
      share = seen * 100 / all;
    }
    ASSERT_GE(share, 33) << screen << ": " << share << " % of the window shows " << text(colour) << "\n"
                         << player_->standardError();
  }
  // Polls the window until the screen shows its buttons right, for some seconds; then reports
  // what the last picture shows wrong.
  template <std::size_t N>
  void expectFits(const Face (&faces)[N], const char* screen) {
    std::vector<std::string> faults;
    for (PaceDeadline deadline(60s); deadline.pending(); std::this_thread::sleep_for(100ms)) {
      faults = faultsOf(window(), faces, N, scale());
      if (faults.empty()) return;
    }
    for (const std::string& fault : faults) ADD_FAILURE() << screen << ": " << fault;
  }

  // The middle of the face of the colour nearest the window's middle, or of the one furthest to
  // the right.
  enum class Pick { kMiddle, kRight };
  std::optional<Point> faceOf(const Rgb& colour, Pick pick) const {
    const Picture picture = window();
    const std::vector<Region> regions = regionsOf(picture, colour, static_cast<int>(312 * scale() * 72 * scale() / 4));
    std::optional<Point> best;
    int bestScore = 0;
    for (const Region& region : regions) {
      const Point middle = middleOf(region);
      const int score = pick == Pick::kRight ? middle.x : -std::abs(middle.x - picture.width / 2);
      if (!best || score > bestScore) {
        best = middle;
        bestScore = score;
      }
    }
    return best;
  }

  // Clicks the button of the face picked, then waits for the screen it leads to.
  void pressFace(const Rgb& face, Pick pick, const Rgb& background, const char* screen) {
    const std::optional<Point> button = faceOf(face, pick);
    ASSERT_TRUE(button.has_value()) << "no button of the face leading to " << screen;
    click(*button);
    ASSERT_NO_FATAL_FAILURE(waitForBackground(background, screen));
  }

  // The sample's 2D world, entered from the menu's ARCADE (the orange button in its middle).
  void enterTheWorld() {
    ASSERT_NO_FATAL_FAILURE(startSample());
    ASSERT_NO_FATAL_FAILURE(waitForBackground(kMenu, "the menu"));
    ASSERT_NO_FATAL_FAILURE(pressFace(kOrange, Pick::kMiddle, kWorld, "the world"));
  }

  void endPlayer() {
    player_->terminate();
    const std::optional<int> code = player_->wait(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << player_->standardError();
  }

  std::filesystem::path folder_;
  std::unique_ptr<XvfbServer> xvfb_;
  std::unique_ptr<Program> player_;
};

// The menu's buttons, and its title "SAMPLE GAME" above them: whole (eleven letters of 24 points
// and the font's 28 points high, none hidden by a button) and apart from every button and its
// border.
TEST_P(ScreenSizesEndToEnd, TheMenusButtonsShowWholeApartWithTheirTextsOnThemAndClearOfTheTitle) {
  ASSERT_NO_FATAL_FAILURE(startSample());
  // The menu's background fills the window, to its corners.
  ASSERT_NO_FATAL_FAILURE(waitForBackground(kMenu, "the menu"));
  expectFits(kMenuFaces, "the menu");

  std::vector<std::pair<Region, std::string>> faces;
  std::optional<Region> title;
  for (PaceDeadline deadline(60s); !title && deadline.pending(); std::this_thread::sleep_for(100ms)) {
    const Picture picture = window();
    if (faultsOf(picture, kMenuFaces, std::size(kMenuFaces), scale(), &faces).empty()) {
      title = titleIn(picture, faces, scale());
    }
  }
  ASSERT_TRUE(title.has_value()) << "no title beside the menu's buttons";
  EXPECT_GE(title->width(), (11 * 24 - 4) * scale() - 4) << "the title is " << title->width() << " pixels wide";
  EXPECT_GE(title->height(), 28 * scale() - 3) << "the title is " << title->height() << " pixels high";
  EXPECT_GT(title->top, 0) << "the title is cut by the window's top edge";
  const int border = static_cast<int>(std::ceil(4 * scale())) + 2;
  for (const auto& [face, button] : faces) {
    const Region bordered{face.left - border, face.top - border, face.right + border, face.bottom + border, 0};
    EXPECT_FALSE(title->meets(bordered)) << button << " (the face at " << face.left << ", " << face.top
                                         << ") meets the title at " << title->left << ", " << title->top;
  }
  endPlayer();
}

// The 2D world under its HUD. The kite that flies to and fro in the level, its trail and flag
// behind it, keeps clear of the buttons, which are drawn over the level, and of the world's
// title: watched for a flight there and back (its trail seen to turn twice), none of them shows
// beside a face or the title.
TEST_P(ScreenSizesEndToEnd, TheWorldAndItsHudShowTheirButtonsWholeApartWithTheirTexts) {
  ASSERT_NO_FATAL_FAILURE(enterTheWorld());
  expectFits(kWorldFaces, "the world");
  EXPECT_EQ(darkEdgeRows(window(), kWorld), 0) << "a dark line down the window's side";

  // The faces' bounds in a picture that shows them all whole, and the title's: the same in two
  // pictures in a row (what moves, the kite or a camera still settling, is not the title).
  std::vector<std::pair<Region, const char*>> bounds;
  std::optional<Region> lastTitle;
  for (PaceDeadline deadline(60s); bounds.empty() && deadline.pending(); std::this_thread::sleep_for(100ms)) {
    const Picture picture = window();
    if (!faultsOf(picture, kWorldFaces, std::size(kWorldFaces), scale()).empty()) continue;
    for (const Face& face : kWorldFaces) {
      const int minimum = static_cast<int>(face.width * face.height * scale() * scale() / 4);
      for (const Region& region : regionsOf(picture, face.colour, minimum)) bounds.emplace_back(region, face.button);
    }
    const auto face = [&bounds](const char* button) {
      return std::find_if(bounds.begin(), bounds.end(), [button](const auto& b) { return b.second == button; })->first;
    };
    const std::optional<Region> title = worldTitleIn(picture, face("NEW GAME"), face("JUMP"), face("END"));
    const bool settled = title && lastTitle && title->left == lastTitle->left && title->top == lastTitle->top &&
                         title->right == lastTitle->right && title->bottom == lastTitle->bottom;
    lastTitle = title;
    if (!settled) {
      bounds.clear();
      continue;
    }
    // "WORLD": five letters of five columns and a gap.
    EXPECT_GE(title->width(), 5 * 6 - 1) << "the title " << title->width() << " pixels wide";
    bounds.emplace_back(*title, "the title");
  }
  ASSERT_FALSE(bounds.empty()) << "the world's buttons and its title are never seen whole and still";
  const Region& titleBounds = bounds.back().first;
  std::vector<std::string> covered;
  int turns = 0;
  std::optional<int> lastX;
  int direction = 0;
  for (PaceDeadline deadline(300s); covered.empty() && turns < 2 && deadline.pending();
       std::this_thread::sleep_for(50ms)) {
    const Picture picture = window();
    for (const auto& [face, button] : bounds) {
      // A few pixels round the face too: the kite flies behind the buttons, and shows beside them.
      const Region region{std::max(face.left - 4, 0), std::max(face.top - 4, 0),
                          std::min(face.right + 4, picture.width - 1), std::min(face.bottom + 4, picture.height - 1),
                          0};
      if (colourIn(picture, region, kTrail) + colourIn(picture, region, kFlagBand) > 0) {
        covered.push_back(std::string("the kite flies over ") + button);
      }
    }
    // The trail's mean x: it moves with the kite, and jumps to its other side as the kite turns.
    long sum = 0;
    long count = 0;
    for (int y = 0; y < picture.height; y += 2) {
      for (int x = 0; x < picture.width; ++x) {
        if (!near(picture.at(x, y), kTrail)) continue;
        sum += x;
        ++count;
      }
    }
    if (count == 0) continue;
    const int trailX = static_cast<int>(sum / count);
    if (lastX && std::abs(trailX - *lastX) >= 6) {
      const int now = trailX > *lastX ? 1 : -1;
      turns += direction != 0 && now != direction ? 1 : 0;
      direction = now;
    }
    if (!lastX || std::abs(trailX - *lastX) >= 6) lastX = trailX;
  }
  for (const std::string& fault : covered) {
    ADD_FAILURE() << "the world: " << fault << " (the title " << titleBounds.left << ", " << titleBounds.top << " to "
                  << titleBounds.right << ", " << titleBounds.bottom << ")";
  }
  EXPECT_TRUE(!covered.empty() || turns >= 2) << "the kite is not seen to fly there and back";
  endPlayer();
}

// The game-over screen, through the world's own END (its yellow button, top right): its buttons,
// and its title (the white nearest the window's top) clear of the window's top edge.
TEST_P(ScreenSizesEndToEnd, TheGameOverScreenShowsItsButtonsWholeAndItsTitleClearOfTheTop) {
  ASSERT_NO_FATAL_FAILURE(enterTheWorld());
  std::optional<Point> end;
  for (PaceDeadline deadline(60s); !end && deadline.pending(); std::this_thread::sleep_for(100ms)) {
    const std::vector<Region> faces =
        regionsOf(window(), kYellow, static_cast<int>(faceWidth(0.5) * faceHeight(0.5) * scale() * scale() / 2));
    if (faces.size() == 1) end = middleOf(faces.front());
  }
  ASSERT_TRUE(end.has_value()) << "no END button in the world";
  click(*end);
  ASSERT_NO_FATAL_FAILURE(waitForBackground(kGameOver, "the game over"));
  expectFits(kGameOverFaces, "the game over");

  const Picture picture = window();
  int top = picture.height;
  for (int y = 0; y < picture.height && top == picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (near(picture.at(x, y), kWhite)) {
        top = y;
        break;
      }
    }
  }
  EXPECT_GE(top, 16) << "the title stands " << top << " px from the window's top edge";
  endPlayer();
}

// The trial world, from the menu's EXTRAS (its blue button furthest right) and the extras'
// TRIAL (their blue button); its hero run on to the world beyond.
TEST_P(ScreenSizesEndToEnd, TheTrialAndTheWorldBeyondShowTheirButtonsWholeApartWithTheirTexts) {
  ASSERT_NO_FATAL_FAILURE(startSample());
  ASSERT_NO_FATAL_FAILURE(waitForBackground(kMenu, "the menu"));
  ASSERT_NO_FATAL_FAILURE(pressFace(kBlue, Pick::kRight, kExtras, "the extras"));
  ASSERT_NO_FATAL_FAILURE(pressFace(kBlue, Pick::kMiddle, kTrial, "the trial"));
  expectFits(kTrialFaces, "the trial");

  key("Right", "keydown");
  waitForBackground(kWorld, "the world beyond");
  key("Right", "keyup");
  expectFits(kBeyondFaces, "the world beyond");
  endPlayer();
}

// The character screen (PLAY) chooses each of the sample's two characters by a click where it
// is drawn: the one clicked beside the middle comes to the middle, as the save data's choice.
// Hero is chosen at first; Runner is clicked, and the screen shown again keeps Runner in the
// middle; then Hero is clicked.
TEST_P(ScreenSizesEndToEnd, EachCharacterIsChosenByAClickWhereItIsDrawn) {
  ASSERT_NO_FATAL_FAILURE(startSample());
  ASSERT_NO_FATAL_FAILURE(waitForBackground(kMenu, "the menu"));
  ASSERT_NO_FATAL_FAILURE(pressFace(kGreen, Pick::kMiddle, kSecond, "the character screen"));
  // The middle of a character's figure (31 x 47 design points) as it shows; empty while none does.
  const auto figureOf = [this](const Rgb& look) -> std::optional<Point> {
    const std::vector<Region> figures = regionsOf(window(), look, static_cast<int>(31 * 47 * scale() * scale() / 4));
    if (figures.size() != 1) return std::nullopt;
    return middleOf(figures.front());
  };
  const auto centred = [&](const Rgb& look) {
    const std::optional<Point> figure = figureOf(look);
    return figure.has_value() && std::abs(figure->x - windowWidth() / 2) <= 3;
  };
  const auto waitUntilCentred = [&](const Rgb& look) {
    for (PaceDeadline deadline(60s); deadline.pending() && !player_->wait(0ms); std::this_thread::sleep_for(50ms)) {
      if (centred(look)) return true;
    }
    return centred(look);
  };
  // Clicks the character where it shows; whether it came to the middle.
  const auto choose = [&](const Rgb& look) {
    std::optional<Point> figure;
    for (PaceDeadline deadline(60s); !figure && deadline.pending(); std::this_thread::sleep_for(50ms)) {
      figure = figureOf(look);
    }
    if (!figure) return false;
    click(*figure);
    return waitUntilCentred(look);
  };
  ASSERT_TRUE(waitUntilCentred(kCharacter)) << "Hero is not in the middle at first";
  ASSERT_TRUE(choose(kRunnerLook)) << "a click on Runner where it shows did not bring it to the middle";
  ASSERT_NO_FATAL_FAILURE(pressFace(kRed, Pick::kMiddle, kMenu, "the menu"));
  ASSERT_NO_FATAL_FAILURE(pressFace(kGreen, Pick::kMiddle, kSecond, "the character screen"));
  EXPECT_TRUE(waitUntilCentred(kRunnerLook)) << "Runner is not the choice the screen shows again";
  EXPECT_TRUE(choose(kCharacter)) << "a click on Hero where it shows did not bring it to the middle";
  endPlayer();
}

// The SPACE scene's pilot, a magenta box whose arrow keys fly it to either side up to a limit
// (the script logs the steps it has taken, "pilot at X Y"), shows whole at its start and at the
// right end of its flight, the end further from the middle (it starts right of the middle, and
// the view is as wide on either side): the scene's camera keeps the height of its view on every
// shape, so that a portrait window shows less of the scene's width.
TEST_P(ScreenSizesEndToEnd, TheSpacePilotShowsWholeAtTheEndOfItsFlight) {
  ASSERT_NO_FATAL_FAILURE(startSample());
  ASSERT_NO_FATAL_FAILURE(waitForBackground(kMenu, "the menu"));
  const std::optional<Point> space = faceOf(kBlue, Pick::kMiddle);
  ASSERT_TRUE(space.has_value()) << "no SPACE button";
  click(*space);
  // The lit magenta of the pilot's body: its middle, bounds and pixels; empty while none shows.
  struct Sighting {
    Point middle;
    Region bounds;
  };
  const auto pilot = [this]() -> std::optional<Sighting> {
    const Picture picture = window();
    std::optional<Region> bounds;
    long sumX = 0;
    long sumY = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const Rgb seen = picture.at(x, y);
        if (seen.r < 2 * seen.g + 40 || seen.b < 2 * seen.g + 40) continue;
        Region::take(bounds, x, y);
        sumX += x;
        sumY += y;
      }
    }
    if (!bounds || bounds->pixels < 40) return std::nullopt;
    return Sighting{{static_cast<int>(sumX / bounds->pixels), static_cast<int>(sumY / bounds->pixels)}, *bounds};
  };
  // Whole: clear of the window's edges, with most of the pixels it shows at its start.
  const auto whole = [this](const Sighting& seen, int pixels) {
    return seen.bounds.left > 1 && seen.bounds.top > 1 && seen.bounds.right < windowWidth() - 2 &&
           seen.bounds.bottom < windowHeight() - 2 && seen.bounds.pixels * 10 >= pixels * 6;
  };
  std::optional<Sighting> start;
  for (PaceDeadline deadline(150s); deadline.pending() && !player_->wait(0ms); std::this_thread::sleep_for(50ms)) {
    start = pilot();
    if (start && whole(*start, start->bounds.pixels)) break;
    start.reset();
  }
  ASSERT_TRUE(start.has_value()) << "the pilot is not seen\n" << player_->standardError();
  // The script's steps to the side, as its last line says.
  const auto steps = [this]() -> std::optional<int> {
    static const std::regex kAt("JS Log: pilot at (-?[0-9]+) ");
    const std::string output = player_->standardError();
    std::optional<int> last;
    for (auto match = std::sregex_iterator(output.begin(), output.end(), kAt); match != std::sregex_iterator();
         ++match) {
      last = std::stoi((*match)[1]);
    }
    return last;
  };
  // The right arrow held until the script is at its limit (1.5 units, 30 steps of a twentieth).
  key("Right", "keydown");
  bool there = false;
  for (PaceDeadline deadline(60s); !there && deadline.pending() && !player_->wait(0ms);
       std::this_thread::sleep_for(20ms)) {
    const std::optional<int> at = steps();
    there = at.has_value() && *at >= 30;
  }
  key("Right", "keyup");
  ASSERT_TRUE(there) << "the pilot's script never reached its limit\n" << player_->standardError();
  std::optional<Sighting> seen;
  bool shown = false;
  for (PaceDeadline deadline(60s); !shown && deadline.pending(); std::this_thread::sleep_for(50ms)) {
    seen = pilot();
    shown = seen && whole(*seen, start->bounds.pixels) && seen->middle.x - start->middle.x >= 20;
  }
  EXPECT_TRUE(shown) << "the pilot is not seen whole at its end: "
                     << (seen ? "its bounds " + std::to_string(seen->bounds.left) + ".." +
                                    std::to_string(seen->bounds.right) + " of " + std::to_string(windowWidth()) + ", " +
                                    std::to_string(seen->bounds.pixels) + " pixels of " +
                                    std::to_string(start->bounds.pixels)
                              : std::string("not seen"));
  endPlayer();
}

INSTANTIATE_TEST_SUITE_P(Displays, ScreenSizesEndToEnd, ::testing::ValuesIn(kDisplays),
                         [](const ::testing::TestParamInfo<Display>& info) { return std::string(info.param.name); });

}  // namespace screensizes
}  // namespace
