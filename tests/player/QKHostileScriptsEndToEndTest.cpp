// Hostile scripts through the real player: the sample game with its arena's script swapped for
// one line of ordinary, wrong JavaScript, played in an Xvfb window (the ARENA button clicked).
// Each row: the player stays up, writes the row's line (a script error line names the arena's
// brain), and ends with status 0 on SIGTERM, also while the script is running away again. A row is
// a name, the brain's whole script and a fragment of the line expected.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "package/QKModelController.h"
#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"
#include "player/SampleGameScreen.h"
#include "qkpack/QKPackCommands.h"

namespace {

using HostileClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The menu's ARENA button.
constexpr int kHostileArenaX = 190;
constexpr int kHostileArenaY = 340;
// The menu's background colour, away from its objects.
constexpr int kHostileMenuX = 50;
constexpr int kHostileMenuY = 590;
// The sample's arena brain: its model, and how error lines name it.
constexpr int kArenaBrainId = 1407;
constexpr char kArenaBrain[] = "JS Error [asset: Arena player, component: Arena brain, line: ";

struct HostileScript {
  const char* name;
  const char* script;    // the arena brain's whole script
  std::string expected;  // a fragment of the player's standard error
};

std::string arenaLine(int line, const char* message) { return kArenaBrain + std::to_string(line) + "] - " + message; }

class HostileScripts : public samplescreen::PlayerCasesOnScreen<HostileScript> {
 protected:
  static void SetUpTestSuite() { startScreen("hostile-scripts"); }

  // The sample game with the arena brain's script replaced, beside the player and its start-up
  // scripts, in a folder of the row.
  std::filesystem::path makeGame(const char* script) {
    QKJson description = PlayerGame::sampleDescription();
    for (QKJson& model : description["models"]) {
      if (model["id"] == kArenaBrainId) model["entries"]["script"] = script;
    }
    return layOutCase(description);
  }

  // Waits for the menu (its background's colour), then clicks the ARENA button once: a later
  // click could land on the arena's interface, whose buttons lead away or quit.
  void enterArena() {
    const int x = samplescreen::kWindowX + kHostileArenaX;
    const int y = samplescreen::kWindowY + samplescreen::kWindowHeight - kHostileArenaY;
    const int backgroundX = samplescreen::kWindowX + kHostileMenuX - 3;
    const int backgroundY = samplescreen::kWindowY + samplescreen::kWindowHeight - kHostileMenuY - 3;
    bool menu = false;
    for (auto deadline = HostileClock::now() + 60s; !menu && HostileClock::now() < deadline && !player_->wait(0ms);
         std::this_thread::sleep_for(20ms)) {
      const std::optional<Rgb> seen = xvfb_->meanColor(backgroundX, backgroundY, 6, 6);
      menu = seen && std::abs(seen->r - samplescreen::kMenu.r) <= 12 &&
             std::abs(seen->g - samplescreen::kMenu.g) <= 12 && std::abs(seen->b - samplescreen::kMenu.b) <= 12;
    }
    ASSERT_TRUE(menu) << player_->standardError();
    runToEnd("/usr/bin/xdotool", {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}, environment(), 10s);
  }
};

TEST_P(HostileScripts, ThePlayerStaysUpReportsTheScriptAndQuits) {
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  const std::filesystem::path game = makeGame(GetParam().script);
  player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(), folder_);
  ASSERT_TRUE(player_->started());
  ASSERT_NO_FATAL_FAILURE(enterArena());
  // The line, then a few more frames of the game with the script still in it.
  bool written = false;
  for (auto deadline = HostileClock::now() + 60s; !written && HostileClock::now() < deadline && !player_->wait(0ms);
       std::this_thread::sleep_for(50ms)) {
    written = player_->standardError().find(GetParam().expected) != std::string::npos;
  }
  ASSERT_TRUE(written) << player_->standardError();
  // A script error line names the script: its asset and component.
  const std::string output = player_->standardError();
  const std::size_t found = output.find(GetParam().expected);
  const std::size_t lineStart = output.rfind('\n', found) == std::string::npos ? 0 : output.rfind('\n', found) + 1;
  const std::string line = output.substr(lineStart, output.find('\n', found) - lineStart);
  if (line.find("script") != std::string::npos || line.find("JS Error") != std::string::npos) {
    EXPECT_EQ(line.rfind(kArenaBrain, 0), 0u) << line;
  }
  std::this_thread::sleep_for(500ms);
  ASSERT_FALSE(player_->wait(0ms).has_value()) << player_->standardError();
  player_->terminate();
  const std::optional<int> code = player_->wait(30s);
  ASSERT_TRUE(code.has_value()) << "no exit 30 s after SIGTERM\n" << player_->standardError();
  EXPECT_EQ(*code, 0) << player_->standardError();
  player_.reset();
}

const HostileScript kHostileScripts[] = {
    {"APromiseAtTopLevel", "Promise.resolve(1).then(function (v) { log('then ' + v); null.x; });",
     arenaLine(1, "Uncaught (in promise) TypeError: null has no properties")},
    {"AnAsyncFunctionCalledFromUpdate",
     "async function later() { await null; null.y; }\nfunction update(dt) { later(); }",
     arenaLine(1, "Uncaught (in promise) TypeError: null has no properties")},
    {"ARunawayUpdate", "function update(dt) {\n  while (true) {}\n}",
     arenaLine(2, "script ran too long (over 2000 ms) and was stopped")},
    {"ARunawayTopLevel", "for (;;) {}", arenaLine(1, "script ran too long (over 2000 ms) and was stopped")},
    {"ArraysKeptEveryFrame", "var keep = [];\nfunction update(dt) { keep.push(new Array(1000000).fill(1)); }",
     "] - script memory limit reached: scripts stop until memory is freed"},
    {"BuffersKeptEveryFrame", "var keep = [];\nfunction update(dt) { keep.push(new Uint8Array(64 * 1024 * 1024)); }",
     "] - script memory limit reached: scripts stop until memory is freed"},
    {"TenMillionPhysicsSubSteps",
     "function start() {\n  var world = component.scene().physicsWorld();\n  world.setTimeStep(1e-7);\n"
     "  world.setSubSteps(1e9);\n}",
     "Physics World: at most 60 sub-steps a frame"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, HostileScripts, ::testing::ValuesIn(kHostileScripts),
                         [](const ::testing::TestParamInfo<HostileScript>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
