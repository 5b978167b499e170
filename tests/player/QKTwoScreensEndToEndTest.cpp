// The real player on the game the qkpack README writes by hand (samples/two-screens): a menu of
// two buttons from an atlas, each with a label; SHOW opens a second screen with a title and a
// picture, QUIT ends the game.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "player/PlayerEndToEnd.h"
#include "player/PlayerTestSupport.h"

namespace {
namespace twoscreens {

// The atlas's colours (samples/two-screens/make_media.py) and the font's.
const Rgb kGreen{40, 160, 60};
const Rgb kRed{190, 50, 40};
const Rgb kBlue{40, 80, 200};
const Rgb kWhite{255, 255, 255};

// Inside the buttons' and the picture's frames, away from their labels and borders.
constexpr Place kShowButton{470, 400};
constexpr Place kQuitButton{470, 240};
constexpr Place kPicture{520, 250};

class TwoScreensEndToEnd : public PlayerEndToEnd {
 protected:
  // The sample as its README lays it out: the built packs, its atlas, the sample game's font.
  void startTheSample() {
    const std::filesystem::path sample = std::filesystem::path(QK_SAMPLE_GAME_DIR) / "../two-screens";
    const std::filesystem::path game = makeGame(QKJson::parse(PlayerGame::readText(sample / "game.json")));
    std::filesystem::copy(sample / "media", game,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    startPlayer(game);
  }
  // The white pixels of the labels in a band of the window.
  int whiteIn(int left, int bottom, int width, int height) const {
    return pixelsNear(*xvfb_, left, bottom, width, height, kWhite);
  }
};

TEST_F(TwoScreensEndToEnd, ShowOpensTheSecondScreenWithItsTitleAndPicture) {
  startTheSample();
  ASSERT_TRUE(waitFor(kShowButton, kGreen).has_value());
  ASSERT_TRUE(waitFor(kQuitButton, kRed).has_value());
  EXPECT_GE(whiteIn(518, 385, 100, 30), 100) << "SHOW on its button";
  EXPECT_GE(whiteIn(518, 225, 100, 30), 100) << "QUIT on its button";
  EXPECT_EQ(pixelsNear(*xvfb_, 0, 0, 1136, 640, kBlue), 0) << "no picture on the menu";

  click(kShowButton);
  ASSERT_TRUE(waitFor(kPicture, kBlue).has_value());
  // "SECOND SCREEN" about 300 points wide at the top, and the menu's buttons gone.
  EXPECT_GE(whiteIn(400, 540, 336, 40), 300) << player_->standardError();
  EXPECT_EQ(pixelsNear(*xvfb_, 0, 0, 1136, 640, kGreen), 0);
  EXPECT_EQ(pixelsNear(*xvfb_, 0, 0, 1136, 640, kRed), 0);
  endPlayer();
}

TEST_F(TwoScreensEndToEnd, QuitEndsTheGameWithZero) {
  startTheSample();
  ASSERT_TRUE(waitFor(kQuitButton, kRed).has_value());
  click(kQuitButton);
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "QUIT did not end the game";
  EXPECT_EQ(*code, 0) << player_->standardError();
  player_.reset();
}

}  // namespace twoscreens
}  // namespace
