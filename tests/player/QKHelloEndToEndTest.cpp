// The real player on the smallest game of the README (samples/hello/hello.json): a loading
// screen that leads to a screen with one label, drawn in the sample's font.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "player/PlayerEndToEnd.h"
#include "player/PlayerTestSupport.h"

namespace {

using HelloEndToEnd = PlayerEndToEnd;

TEST_F(HelloEndToEnd, TheSmallestGameShowsItsGreetingInTheMiddleOfTheWindow) {
  const QKJson description =
      QKJson::parse(PlayerGame::readText(std::filesystem::path(QK_SAMPLE_GAME_DIR) / "../hello/hello.json"));
  startPlayer(makeGame(description));
  // The font's glyphs are white; the screen has no background, so the window is black around
  // them. "HELLO" is about 150 points wide at the middle of the window, and nothing else is drawn.
  const Rgb white{255, 255, 255};
  int greeting = 0;
  for (PaceDeadline deadline(60s); deadline.pending() && greeting < 200;) {
    std::this_thread::sleep_for(100ms);
    greeting = pixelsNear(*xvfb_, 418, 290, 300, 60, white);
  }
  EXPECT_GE(greeting, 200) << player_->standardError();
  EXPECT_EQ(pixelsNear(*xvfb_, 0, 0, 1136, 200, white), 0) << "only the greeting is drawn";
  endPlayer();
}

}  // namespace
