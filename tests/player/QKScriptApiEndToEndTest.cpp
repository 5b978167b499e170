// The script API through the real player: the sample game opening straight into its arena, whose
// player entity runs a script of the table in place of its own. Each script goes wrong in its
// own way; the player stays up, writes the error line that names the script, and ends with 0 on
// SIGTERM. And a script's settings kept from one run of the player to the next.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "player/PaceDeadline.h"
#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"
#include "qkpack/QKPackCommands.h"
#include "support/HostileNatives.h"

namespace scriptapitest {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The sample's start screen, the arena scene, the script of the arena's player entity, and the
// ids of the script components the tests give the arena itself.
constexpr int kStartScreen = 2;
constexpr int kArena = 1400;
constexpr int kArenaBrain = 1407;
constexpr int kFirstArenaProbe = 1990;
constexpr int kArenaProbes = 8;

// Where a script of the table runs: in place of the arena player's own script, or in components
// of the arena scene itself (which no entity's removal takes away), several of them, so that a
// call that ends a hook without an exception costs one of several calls into scripts a frame.
enum class ScriptPlace { kArenaPlayer, kArenaScene };

// The pattern of the beginning of the script's error lines.
std::string errorLinePattern(ScriptPlace place) {
  return place == ScriptPlace::kArenaPlayer
             ? R"(JS Error \[asset: Arena player, component: Arena brain, line: [0-9]+\] - )"
             : R"(JS Error \[scene: Arena, component: Probe, line: [0-9]+\] - )";
}

// The sample game, whose start screen loads the arena, with the script in its place.
QKJson arenaGame(const std::string& script, ScriptPlace place = ScriptPlace::kArenaPlayer) {
  QKJson description = PlayerGame::sampleDescription();
  for (QKJson& model : description["models"]) {
    if (model["id"] == kStartScreen) model["connections"]["Load"] = QKJson::array({QKJson::array({kArena, "Load"})});
    if (place == ScriptPlace::kArenaPlayer && model["id"] == kArenaBrain) model["entries"]["script"] = script;
    if (place == ScriptPlace::kArenaScene && model["id"] == kArena) {
      for (int i = 0; i < kArenaProbes; ++i) model["children"].push_back(kFirstArenaProbe + i);
    }
  }
  for (int i = 0; place == ScriptPlace::kArenaScene && i < kArenaProbes; ++i) {
    description["models"].push_back({{"id", kFirstArenaProbe + i},
                                     {"class", "QKModelComponentScript"},
                                     {"attributes", {{"Name", "Probe"}}},
                                     {"entries", {{"script", script}}}});
  }
  return description;
}

class ScriptApiEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = caseFolder(std::filesystem::path(QK_TEST_BINARY_DIR) / "end-to-end");
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "home");
  }
  void TearDown() override {
    if (player_) {
      player_->terminate();
      player_->wait(60s);
    }
  }

  // The player beside a game of the description (loose packs), the sample's media and the
  // start-up scripts.
  std::filesystem::path makeGame(const QKJson& description) {
    const std::filesystem::path game = folder_ / "game";
    QKPackBuildOptions options;
    options.folder = true;
    layOutPlayerGame(game, description, options);
    return game;
  }

  // On SDL's offscreen driver: nothing here is read from the screen.
  void startPlayer(const std::filesystem::path& game) {
    std::vector<std::string> environment = baseEnvironment(folder_ / "home");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("SDL_VIDEODRIVER=offscreen");
    player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment, folder_);
    ASSERT_TRUE(player_->started());
  }

  // Reads the player's standard error until it matches, the player ends or the time is up.
  bool waitForLog(const std::regex& pattern, std::chrono::seconds timeout, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
    const PaceDeadline deadline(timeout, file, line);
    while (deadline.pending()) {
      if (std::regex_search(player_->standardError(), pattern)) return true;
      if (player_->wait(0ms)) return std::regex_search(player_->standardError(), pattern);
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // SIGTERM, as the desktop's close does: the player ends with 0.
  void endPlayer() {
    ASSERT_FALSE(player_->wait(0ms).has_value()) << "the player ended by itself\n" << player_->standardError();
    player_->terminate();
    const std::optional<int> code = player_->wait(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0) << player_->standardError();
    player_.reset();
  }

  std::filesystem::path folder_;
  std::unique_ptr<Program> player_;
};

struct ScriptApiCase {
  const char* name;
  ScriptPlace place;
  std::string script;
  // What the script's error line says after its beginning.
  const char* error;
  // How long the script may take to get there (the hostile calls run a few hundred a frame).
  std::chrono::seconds time;
};

class ScriptApiCases : public ScriptApiEndToEnd, public ::testing::WithParamInterface<ScriptApiCase> {};

TEST_P(ScriptApiCases, ThePlayerStaysUpLogsTheScriptsErrorAndEndsWithZero) {
  const ScriptApiCase& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(startPlayer(makeGame(arenaGame(row.script, row.place))));
  EXPECT_TRUE(waitForLog(std::regex(errorLinePattern(row.place) + row.error), row.time)) << player_->standardError();
  endPlayer();
}

// The lighter hostile calls, a few hundred a frame from each of the scene's own components: their
// state is kept on the global object, so the calls go on where they were when a call restarts the
// scene. Once through, the script throws once, uncaught.
std::string hostileNativesScript() {
  return "globalThis.hostileLight = true;\n" + std::string(hostiletest::kHostileNativesScript) +
         "function start() {\n"
         "  var arena = component.scene();\n"
         "  hostileNatives.seed([component, arena, component.ui(), arena.camera(), arena.path(), "
         "arena.physicsWorld()]);\n"
         "  hostileNatives.seed(arena.find('Arena coin'));\n"
         "}\n"
         "function update(dt) {\n"
         "  if (!hostileNatives.run(300) || globalThis.hostileReported) return;\n"
         "  globalThis.hostileReported = true;\n"
         "  log('hostile calls ' + hostileNatives.state.calls + ' in ' + hostileNatives.classNames().length +"
         " ' classes');\n"
         "  throw new Error('every native survived');\n"
         "}\n";
}

const ScriptApiCase kScriptApiCases[] = {
    {"HostileNatives", ScriptPlace::kArenaScene, hostileNativesScript(), "Error: every native survived", 400s},
    // Its removal hook touches the entity that goes: once removed by remove(), then at every
    // component's end when the scene restarts, and when the player ends.
    {"RemovalHookTouchesItsEntity", ScriptPlace::kArenaPlayer,
     "var frames = 0;\n"
     "function update(dt) {\n"
     "  if (++frames != 5) return;\n"
     "  if (!globalThis.restarted) { globalThis.restarted = true; component.scene().restart(); }\n"
     "  else component.entity().remove();\n"
     "}\n"
     "function onRemove() {\n"
     "  var e = component.entity();\n"
     "  var boxes = [e.localAABB(), e.worldAABB(), e.transformedAABB(), e.worldOBB(), e.transformedOBB()];\n"
     "  e.setGlobalDepth(3);\n"
     "  log('removed with ' + e.components().length + ' components, ' + boxes.length + ' boxes, ' +\n"
     "      e.component('Arena brain'));\n"
     "  globalThis.removals = (globalThis.removals || 0) + 1;\n"
     "  if (globalThis.removals == 2) throw new Error('removed twice');\n"
     "}\n",
     "Error: removed twice", 120s},
    // A vector read through a getter that throws: the script's own exception reaches it.
    {"ThrowingGetterReachesTheScript", ScriptPlace::kArenaPlayer,
     "function start() {\n"
     "  var o = {get x() { throw new Error('the getter threw'); }, y: 0, z: 0};\n"
     "  component.scene().rayTest(o, o);\n"
     "}\n",
     "Error: the getter threw", 120s},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptApiCases, ::testing::ValuesIn(kScriptApiCases),
                         [](const ::testing::TestParamInfo<ScriptApiCase>& info) { return info.param.name; });

// The script counts the player's runs in its settings, which the save data keeps: the second run
// reads what the first saved.
TEST_F(ScriptApiEndToEnd, AScriptsSettingsSurviveARestartOfThePlayer) {
  const std::filesystem::path game =
      makeGame(arenaGame("function start() {\n"
                         "  log('runs before ' + (Settings.runs || 0));\n"
                         "  Settings.runs = (Settings.runs || 0) + 1;\n"
                         "  System.save();\n"
                         "}\n"));
  for (const char* seen : {"JS Log: runs before 0", "JS Log: runs before 1"}) {
    ASSERT_NO_FATAL_FAILURE(startPlayer(game));
    EXPECT_TRUE(waitForLog(std::regex("save: \\{\"runs\":[0-9]+\\}"), 270s)) << player_->standardError();
    EXPECT_NE(player_->standardError().find(seen), std::string::npos) << player_->standardError();
    EXPECT_EQ(player_->standardError().find("save JS error"), std::string::npos) << player_->standardError();
    ASSERT_NO_FATAL_FAILURE(endPlayer());
  }
}

}  // namespace
}  // namespace scriptapitest
