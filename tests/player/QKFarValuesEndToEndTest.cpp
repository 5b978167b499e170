// Far values played by the real player on the sample: a checkpoint record of the save data that
// would place the hero, the camera or the sections beyond what the 2D world holds (or that the
// world cannot use otherwise: a value unreadable or missing, a section it does not have) is set aside
// with one line naming its key while the rest of the save loads, and the world is entered and
// played from its start; an object of the package placed that far is refused with one line
// naming its model, and the world plays on without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "player/PlayerEndToEnd.h"

namespace {

// The line that sets the far record aside.
const char kSetAside[] = "PQK_Checkpoints record \"world1\" beyond what the world holds";

std::size_t timesSaid(const std::string& text, const std::string& fragment) {
  std::size_t found = 0;
  for (std::size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++found;
  return found;
}

class FarValuesEndToEnd : public PlayerEndToEnd {
 protected:
  // The hero's x on the window at its standing height; empty while it is not there.
  std::optional<int> heroX() const { return runStripColumn(*xvfb_, kCharacterPlace.y, kCharacter); }
  // Enters the sample's 2D world and waits for the hero to stand there.
  void enterWorldAndSeeTheHero() {
    ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
    click(kArcadeButton);
    ASSERT_TRUE(waitFor(kBackground, kWorld).has_value());
    ASSERT_TRUE(eventually([this] { return heroX().has_value(); }, 60s)) << player_->standardError();
  }
};

class FarCheckpointEndToEnd : public FarValuesEndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(FarCheckpointEndToEnd, IsSetAsideByItsKeyAndTheWorldIsEnteredFromItsStart) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  std::filesystem::create_directories(storePath().parent_path());
  std::ofstream(storePath()) << "<userDefault><entry key=\"QKP_muteBackgroundSound\" value=\"true\"/>"
                             << "<entry key=\"PQK_Checkpoints\" value=\"world1:" << GetParam() << "\"/></userDefault>";
  startPlayer(game);
  // The rest of the save loads: the music stays muted.
  ASSERT_TRUE(waitFor(kMusicButton, kMusicMuted).has_value());
  ASSERT_NO_FATAL_FAILURE(enterWorldAndSeeTheHero());
  // The hero stands where the world starts, not at a checkpoint.
  EXPECT_NEAR(*heroX(), 568, 30);
  const std::string log = player_->standardError();
  EXPECT_EQ(timesSaid(log, kSetAside), 1u) << log;
  EXPECT_EQ(timesSaid(log, "Restore Camera Positon"), 0u) << log;
  ASSERT_NO_FATAL_FAILURE(endPlayer());
}

INSTANTIATE_TEST_SUITE_P(FarRecords, FarCheckpointEndToEnd,
                         ::testing::Values("1e20 1e20 0 0 0 -1", "3e38 3e38 0 0 0 -1", "600 73 -1e20 3e38 0 -1",
                                           "600 73 0 0 3e38 2",
                                           // Unreadable, cut short, or of a section the world does not have.
                                           "100 inf 0 0 0 -1", "200 73 0", "200 73 0 0 0 5"));

TEST_F(FarValuesEndToEnd, AnObjectOfThePackagePlacedBeyondTheWorldIsRefusedByItsModelAndTheWorldPlaysOn) {
  QKJson description = PlayerGame::sampleDescription();
  bool spoilt = false;
  for (QKJson& model : description["models"]) {
    const auto attributes = model.find("attributes");
    if (attributes == model.end() || attributes->value("Name", std::string()) != "Ground enemy") continue;
    model["attributes"]["Position"] = QKJson::array({3e38, -3e38});
    spoilt = true;
  }
  ASSERT_TRUE(spoilt);
  startPlayer(makeGame(description, false));
  ASSERT_NO_FATAL_FAILURE(enterWorldAndSeeTheHero());
  // The hero runs on past where the enemy would have stood.
  key("Right", "keydown");
  const bool ran = eventually(
      [this] {
        const std::optional<int> hero = heroX();
        return hero.has_value() && (timesSaid(player_->standardError(), "Restore Camera Positon") > 0 || *hero > 700);
      },
      60s);
  key("Right", "keyup");
  EXPECT_TRUE(ran) << player_->standardError();
  const std::string log = player_->standardError();
  EXPECT_EQ(timesSaid(log, "the model \"Ground enemy\""), 1u) << log;
  EXPECT_NE(log.find("its position lies beyond"), std::string::npos) << log;
  ASSERT_NO_FATAL_FAILURE(endPlayer());
}

}  // namespace
