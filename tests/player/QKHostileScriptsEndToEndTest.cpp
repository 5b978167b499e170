// Hostile scripts through the real player: the sample game with its arena's script swapped for
// a few lines of ordinary, wrong JavaScript, played in an Xvfb window (the ARENA button clicked).
// Each row: the player stays up, writes the row's line (a script error line names the arena's
// brain), and ends with status 0 on SIGTERM, also while the script is running away again. A row is
// a name, the brain's whole script, a fragment of the line expected and what else is checked: that
// the line is written once, that the player's peak memory stays within the scripts' bound (beside
// what the sample game takes of itself), that a quit takes the player at most a second of
// processor time more than the sample game needs, or a few seconds on the wall, that the game
// goes on drawing frames, and that the line follows the row's start within its budget.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "QKBuildSettings.h"
#include "package/QKModelController.h"
#include "player/PaceDeadline.h"
#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"
#include "player/SampleGameScreen.h"
#include "qkpack/QKPackCommands.h"

namespace {

using HostileClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using samplescreen::kArenaSky;
// The sample's arena brain: its model, and how error lines name it.
constexpr int kArenaBrainId = 1407;
constexpr char kArenaBrain[] = "JS Error [asset: Arena player, component: Arena brain, line: ";
// The model id of the asset without components the rows' games get.
constexpr int kSpeckId = 1490;

// What a row checks besides its line.
enum HostileCheck : unsigned {
  kOnce = 1u,               // the line is written once
  kBoundedMemory = 2u,      // peak memory at most 1.25 × (the scripts' bound + the sample game's own peak)
  kQuickQuit = 4u,          // SIGTERM ends the player within 1 s of processing more than the sample game
  kDrawsFrames = 8u,        // the picture keeps changing (the script turns the background's colour)
  kCounted = 16u,           // the line is written once, and once more at the quit with the count of its repeats
  kPromptQuit = 32u,        // SIGTERM ends the player within 5 s on the wall (about 1 s on a quiet machine)
  kClosed = 64u,            // the quit is the window's close (as a desktop's close button sends it), not SIGTERM
  kCountedAtTheCut = 128u,  // the count of the first ten frames' error (line 3) is written though the quit is cut
};

struct HostileScript {
  const char* name;
  const char* script;    // the arena brain's whole script
  std::string expected;  // a fragment of the player's standard error
  unsigned checks = 0;
  const char* absent = nullptr;  // a fragment that must not be written
  // A fragment written as the row's work begins: the line expected follows within three budgets
  // of the call's on the wall.
  const char* begins = nullptr;
};

std::string arenaLine(int line, const char* message) { return kArenaBrain + std::to_string(line) + "] - " + message; }

constexpr char kMemoryReached[] = "script memory limit reached: scripts stop until memory is freed";
constexpr char kBlockRefused[] = "script memory limit reached: a block of ";

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// What a quit took: the time on the wall, and the player's processor time from the signal to its
// end. A busy machine stretches the first many times over; the second is the player's own work.
struct QuitFigures {
  std::chrono::milliseconds took{0};
  std::chrono::milliseconds computed{0};
};

// What the sample game takes of itself in the arena: its peak memory and what a quit takes.
struct OwnFigures {
  long peakKib = 0;
  QuitFigures quit;
};

class HostileScripts : public samplescreen::PlayerCasesOnScreen<HostileScript> {
 protected:
  static void SetUpTestSuite() { startScreen("hostile-scripts"); }

  // The player's environment. Under the address sanitizer (the check build) the quarantine of
  // freed blocks is kept small, so that the peak memory measured is the player's own.
  std::vector<std::string> environment() const {
    std::vector<std::string> variables = samplescreen::PlayerCasesOnScreen<HostileScript>::environment();
    bool given = false;
    for (std::string& variable : variables) {
      if (variable.rfind("ASAN_OPTIONS=", 0) != 0) continue;
      variable += ":quarantine_size_mb=16";
      given = true;
    }
    if (!given) variables.push_back("ASAN_OPTIONS=quarantine_size_mb=16");
    return variables;
  }

  // The sample game with the arena brain's script replaced, beside the player and its start-up
  // scripts, in a folder of the row. An asset without components ("Speck") is added, which scripts
  // can make cheaply by name.
  std::filesystem::path makeGame(const char* script) {
    QKJson description = PlayerGame::sampleDescription();
    for (QKJson& model : description["models"]) {
      if (model["id"] == kArenaBrainId) model["entries"]["script"] = script;
    }
    description["models"].push_back(QKJson::parse("{\"id\": " + std::to_string(kSpeckId) +
                                                  ", \"class\": \"QKModelAssetUnitActor\", \"attributes\": "
                                                  "{\"Name\": \"Speck\", \"Collision Group\": \"0\"}}"));
    return layOutCase(description);
  }

  // Waits for the menu (its background's colour), then clicks the ARENA button once: a later
  // click could land on the arena's interface, whose buttons lead away or quit.
  void enterArena() {
    const int x = samplescreen::screenX(samplescreen::kArenaButton);
    const int y = samplescreen::screenY(samplescreen::kArenaButton);
    // The menu's background colour, away from its objects.
    const int backgroundX = samplescreen::screenX(samplescreen::kBackground) - 3;
    const int backgroundY = samplescreen::screenY(samplescreen::kBackground) - 3;
    bool menu = false;
    for (PaceDeadline deadline(240s); !menu && deadline.pending() && !player_->wait(0ms);
         std::this_thread::sleep_for(20ms)) {
      const std::optional<Rgb> seen = xvfb_->meanColor(backgroundX, backgroundY, 6, 6);
      menu = seen && std::abs(seen->r - samplescreen::kMenu.r) <= 12 &&
             std::abs(seen->g - samplescreen::kMenu.g) <= 12 && std::abs(seen->b - samplescreen::kMenu.b) <= 12;
    }
    ASSERT_TRUE(menu) << player_->standardError();
    runToEnd("/usr/bin/xdotool", {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}, environment(), 30s);
  }

  // SIGTERM, or the window's close; the exit status and what the player took to end.
  std::pair<std::optional<int>, QuitFigures> quit(bool closeTheWindow = false) {
    const std::chrono::duration<double> computedBefore = player_->processorTime();
    const HostileClock::time_point asked = HostileClock::now();
    if (closeTheWindow) {
      EXPECT_TRUE(xvfb_->closeWindow("Sample Game"));
    } else {
      player_->terminate();
    }
    const std::optional<int> code = player_->wait(60s);
    QuitFigures figures;
    figures.took = std::chrono::duration_cast<std::chrono::milliseconds>(HostileClock::now() - asked);
    if (code) {
      figures.computed =
          std::chrono::duration_cast<std::chrono::milliseconds>(player_->processorTime() - computedBefore);
    }
    return {code, figures};
  }

  // The key stroke, or with "keydown" or "keyup" one half of it, to the player's window.
  void key(const std::string& name, const std::string& command) {
    runToEnd("/usr/bin/xdotool", {"search", "--sync", "--name", "Sample Game", "windowfocus", "--sync", command, name},
             environment(), 30s);
  }

  // Whether the sample's own arena is seen running: its sky at the top of the window, its player
  // and its row of coins, then the coins coming nearer while the right arrow is held (the arena's
  // script walks the player along the row, and the camera with it).
  bool sampleArenaSeenRunning() {
    const auto sky = [](int r, int g, int b) {
      return std::abs(r - kArenaSky.r) <= 12 && std::abs(g - kArenaSky.g) <= 12 && std::abs(b - kArenaSky.b) <= 12;
    };
    const auto notSky = [&sky](int r, int g, int b) { return !sky(r, g, b); };
    std::optional<int> coins;
    for (PaceDeadline deadline(240s); !coins && deadline.pending() && !player_->wait(0ms);
         std::this_thread::sleep_for(20ms)) {
      const std::vector<std::uint8_t> strip = topStrip();
      if (strip.empty() || leftmost(strip, notSky)) continue;
      const std::vector<std::uint8_t> row = arenaRow();
      if (leftmost(row, [](int r, int g, int b) { return b > r + 80 && b > g + 50; })) coins = leftmost(row, arenaGold);
    }
    if (!coins) {
      ADD_FAILURE() << "the sample's arena did not show its sky, player and coins\n" << player_->standardError();
      return false;
    }
    key("Right", "keydown");
    bool nearer = false;
    for (PaceDeadline deadline(120s); !nearer && deadline.pending() && !player_->wait(0ms);
         std::this_thread::sleep_for(20ms)) {
      const std::optional<int> seen = leftmost(arenaRow(), arenaGold);
      nearer = !seen || *seen < *coins - 20;
    }
    key("Right", "keyup");
    EXPECT_TRUE(nearer) << "the sample's arena did not follow the right arrow\n" << player_->standardError();
    return nearer;
  }

  // The leftmost column of the row's pixels that pass the test; empty when none does.
  template <class Test>
  static std::optional<int> leftmost(const std::vector<std::uint8_t>& row, Test test) {
    std::optional<int> left;
    for (std::size_t i = 0; i + 2 < row.size(); i += 3) {
      if (!test(row[i], row[i + 1], row[i + 2])) continue;
      const int column = static_cast<int>((i / 3) % 1136);
      if (!left || column < *left) left = column;
    }
    return left;
  }
  static bool arenaGold(int r, int g, int b) { return r > 150 && g > 110 && b < 80 && r > g; }

  // The sample game as it is, in the arena until it is seen running there and then ended: what
  // the game takes of itself, measured by each case that needs it, now and beside its own game.
  OwnFigures ownFigures() {
    const std::filesystem::path caseFolder = folder_;
    folder_ = caseFolder / "sample-as-it-is";
    std::filesystem::create_directories(folder_ / "home");
    const std::filesystem::path game = folder_ / "game";
    QKPackBuildOptions options;
    options.folder = true;
    layOutPlayerGame(game, PlayerGame::sampleDescription(), options);
    player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(), folder_);
    OwnFigures figures;
    if (player_->started()) {
      enterArena();
      if (!::testing::Test::HasFatalFailure() && sampleArenaSeenRunning()) {
        figures.peakKib = player_->peakMemoryKib();
        figures.quit = quit().second;
      }
    }
    player_.reset();
    folder_ = caseFolder;
    return figures;
  }

  // The row of the window where the arena's player and coins stand.
  std::vector<std::uint8_t> arenaRow() const {
    return xvfb_->screenshot(samplescreen::kWindowX, samplescreen::kWindowY + samplescreen::kWindowHeight - 385, 1136,
                             100);
  }

  // The window's top strip, where the arena shows its background.
  std::vector<std::uint8_t> topStrip() const {
    return xvfb_->screenshot(samplescreen::kWindowX, samplescreen::kWindowY, 1136, 8);
  }
};

TEST_P(HostileScripts, ThePlayerStaysUpReportsTheScriptAndQuits) {
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  const unsigned checks = GetParam().checks;
  const std::filesystem::path game = makeGame(GetParam().script);
  OwnFigures own;
  if ((checks & (kBoundedMemory | kQuickQuit)) != 0) {
    own = ownFigures();
    ASSERT_GT(own.peakKib, 0) << "the sample game's own figures could not be measured";
  }
  player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(), folder_);
  ASSERT_TRUE(player_->started());
  ASSERT_NO_FATAL_FAILURE(enterArena());
  // The line, then a few more frames of the game with the script still in it. Some rows run
  // through tens of thousands of objects first, which the sanitizers and a busy machine slow
  // (84 s seen on one).
  // The time from the work's start to the line is the wall's, less what the player's main thread
  // waited for a processor meanwhile: the budget is the call's own time, which a machine busy with
  // other work stretches on the wall.
  bool written = false;
  std::optional<HostileClock::time_point> began;
  std::chrono::nanoseconds waitedBefore{0};
  std::chrono::nanoseconds waited{0};
  for (PaceDeadline deadline(360s); !written && deadline.pending() && !player_->wait(0ms);
       std::this_thread::sleep_for(50ms)) {
    const std::chrono::nanoseconds waitedNow = player_->waitedForProcessor();
    const std::string text = player_->standardError();
    if (GetParam().begins != nullptr && !began && text.find(GetParam().begins) != std::string::npos) {
      began = HostileClock::now();
      waitedBefore = waitedNow;
    }
    written = text.find(GetParam().expected) != std::string::npos;
    if (written && began) waited = waitedNow - waitedBefore;
  }
  ASSERT_TRUE(written) << player_->standardError();
  if (GetParam().begins != nullptr) {
    ASSERT_TRUE(began.has_value()) << player_->standardError();
    const std::chrono::milliseconds budget(qk::buildsettings::kScriptCallBudgetMs);
    const auto took = HostileClock::now() - *began;
    EXPECT_LE(took - waited, 3 * budget) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                         << " ms on the wall, "
                                         << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()
                                         << " ms of them waiting to run\n"
                                         << player_->standardError();
  }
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
  if ((checks & kDrawsFrames) != 0) {
    // New frames: the top strip changes within a few seconds.
    const std::vector<std::uint8_t> first = topStrip();
    bool changed = false;
    for (PaceDeadline deadline(120s); !changed && deadline.pending(); std::this_thread::sleep_for(100ms)) {
      changed = topStrip() != first;
    }
    EXPECT_TRUE(changed) << "no new frame for 30 s";
  }
  const long peakKib = player_->peakMemoryKib();
  const auto [code, taken] = quit((checks & kClosed) != 0);
  ASSERT_TRUE(code.has_value()) << "no exit 60 s after the quit\n" << player_->standardError();
  EXPECT_EQ(*code, 0) << player_->standardError();
  const std::string log = player_->standardError();
  if ((checks & kOnce) != 0) {
    EXPECT_EQ(occurrences(log, GetParam().expected), 1u) << log;
  }
  if ((checks & kCounted) != 0) {
    // Frames failed after the first (new frames were seen): one line, then at the quit one more
    // that counts the repeats.
    EXPECT_EQ(occurrences(log, GetParam().expected), 2u) << log;
    EXPECT_EQ(occurrences(log, "\n" + GetParam().expected), 1u) << log;
    const std::size_t count = log.find("\n[repeated ");
    ASSERT_NE(count, std::string::npos) << log;
    const std::string rest = log.substr(count + 11);
    const unsigned long long repeats = std::stoull(rest);
    EXPECT_GE(repeats, 1u) << log;
    // One repeat is "1 more time]" (a busy machine may draw only one more frame before the quit).
    const std::string counted = repeats == 1 ? " more time] " : " more times] ";
    EXPECT_EQ(rest.find(counted + GetParam().expected), rest.find_first_not_of("0123456789")) << log;
  }
  if ((checks & kCountedAtTheCut) != 0) {
    EXPECT_NE(log.find("\n[repeated 9 more times] " + arenaLine(3, "ReferenceError: undefinedThing is not defined")),
              std::string::npos)
        << log;
  }
  if (GetParam().absent != nullptr) {
    EXPECT_EQ(occurrences(log, GetParam().absent), 0u) << log;
  }
  if ((checks & kPromptQuit) != 0) {
    std::cout << "quit in " << taken.took.count() << " ms on the wall (" << taken.computed.count()
              << " ms of processing)\n";
    EXPECT_LE(taken.took, 5s) << log;
  }
  if ((checks & (kBoundedMemory | kQuickQuit)) != 0) {
    std::cout << "peak memory " << peakKib / 1024 << " MiB, quit in " << taken.took.count() << " ms ("
              << taken.computed.count() << " ms of processing); the sample game's own " << own.peakKib / 1024
              << " MiB, " << own.quit.took.count() << " ms (" << own.quit.computed.count() << " ms)\n";
  }
  if ((checks & kBoundedMemory) != 0) {
    // What scripts hold is counted in the bytes the program asked for. Under the address sanitizer
    // every block carries its red zones, its header and its shadow beside them (the arena player's
    // clones: about 25 KB each where the player counts 14 KB), so half as much again is allowed.
    const long boundKib =
        static_cast<long>(qk::buildsettings::kScriptMaxMemoryBytes / 1024) * (kUnderSanitizers ? 3 : 2) / 2;
    EXPECT_LE(peakKib, (boundKib + own.peakKib) * 5 / 4)
        << "peak " << peakKib / 1024 << " MiB, the sample game's own " << own.peakKib / 1024 << " MiB";
  }
  if ((checks & kQuickQuit) != 0) {
    // Within a second of processing of the sample's own quit (counted thrice: two quits of the
    // same game differ). A quit ends the frame in progress early: the entities not updated yet,
    // the scripts not called yet and what is not drawn yet are left. A native call of a script
    // (a string of 22 MiB made and written out) is not broken into, which under the sanitizers
    // takes over half a second, so the check build allows one and a half. Drawing a scene of
    // 14,000 entities to the end, taking a scene full of what scripts made down part by part, or
    // waiting for a running script to end, is seconds of processing more.
    EXPECT_LE(taken.computed, own.quit.computed * 3 + (kUnderSanitizers ? 1500ms : 1000ms))
        << "the sample game itself quits with " << own.quit.computed.count() << " ms of processing\n"
        << log;
  }
  player_.reset();
}

constexpr char kLongSearch[] =
    "var text = 'a'.repeat(32 << 20), pattern = 'a'.repeat(16383) + 'b';\n"
    "function update(dt) {\n  log('searching');\n  text.indexOf(pattern);\n}";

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
     arenaLine(2, kMemoryReached), kOnce | kBoundedMemory},
    {"BuffersKeptEveryFrame", "var keep = [];\nfunction update(dt) { keep.push(new Uint8Array(64 * 1024 * 1024)); }",
     arenaLine(2, kMemoryReached), kOnce | kBoundedMemory},
    {"TenMillionPhysicsSubSteps",
     "function start() {\n  var world = component.scene().physicsWorld();\n  world.setTimeStep(1e-7);\n"
     "  world.setSubSteps(1e9);\n}",
     "Physics World: at most 60 sub-steps a frame"},
    // Strings whose characters would take the scripts past their bound are never made (2^29 and
    // 2^30 - 2 characters, made as ropes first and then read as a whole).
    {"AStringDoubledPastTheBound",
     "function update(dt) {\n  var s = 'x';\n  for (var i = 0; i < 29; i++) s = s + s;\n  log(s.indexOf('y'));\n}",
     arenaLine(4, kBlockRefused), kOnce | kBoundedMemory | kQuickQuit},
    {"ARepeatedStringPastTheBound", "function update(dt) {\n  log('x'.repeat(2 ** 30 - 2).indexOf('y'));\n}",
     arenaLine(2, kBlockRefused), kOnce | kBoundedMemory | kQuickQuit},
    {"ABufferPastTheBound", "var keep = null;\nfunction update(dt) {\n  keep = new Uint8Array(1024 * 1024 * 1024);\n}",
     arenaLine(3, kBlockRefused), kOnce | kBoundedMemory},
    // Its "out of memory" in a promise job: one line, the line of the script that asked.
    {"ARefusedStringInAnAsyncFunction",
     "async function later() {\n  await null;\n  return 'x'.repeat(2 ** 30 - 2).indexOf('y');\n}\n"
     "function update(dt) {\n  later();\n}",
     arenaLine(3, kBlockRefused), kOnce | kBoundedMemory},
    // String work within the bound, running when the quit comes. One line: stopped inside the
    // engine's compiled loop, the place named is the function's first line on some processors
    // and the loop's on others.
    {"StringWorkRunningAtTheQuit", "function update(dt) { for (;;) 'x'.repeat(2 ** 26).indexOf('y'); }",
     arenaLine(1, "script ran too long (over 2000 ms) and was stopped"), kQuickQuit},
    // Clones of an entity without components, a thousand a frame, until the scene is full: one line
    // in the scene's run, nothing made after it, and the frames go on (the script turns the
    // background's colour).
    {"CloningEveryFrame",
     "var speck = null, refused = false, shade = 0;\n"
     "function start() {\n  speck = component.scene().create('Speck');\n}\n"
     "function update(dt) {\n  var s = component.scene();\n  shade = (shade + 8) % 256;\n"
     "  s.setBackgroundColor(shade, 24, 24);\n  for (var i = 0; i < 1000; i++) {\n    var c = s.clone(speck);\n"
     "    if (c && refused) log('made after the refusal');\n    if (!c) refused = true;\n  }\n}",
     arenaLine(10, ("scene \"Arena\" holds " + std::to_string(qk::buildsettings::kSceneMaxEntities) +
                    " entities, the most a scene may hold: no entity is made until some are removed")
                       .c_str()),
     kOnce | kDrawsFrames, "made after the refusal"},
    // --- the memory bound decided on what is held: blocks made and dropped, refusals the game
    // catches or goes on past, and objects that fill the engine's heap. Each turns the background's
    // colour every frame before anything else, so that the frames are seen going on.
    // 200 blocks of 2 MiB a frame (400 MiB, past the bound in every frame) for nine frames,
    // nothing kept: never stopped. (Made in fewer frames, a frame's work comes near the call
    // budget under the sanitizers.)
    {"ChurnOfTwoMiBBlocks",
     "var frames = 0, shade = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  if (++frames > 9) return;\n"
     "  for (var i = 0; i < 200; i++) {\n    var b = new Uint8Array(2 << 20);\n    b[7] = 1;\n  }\n"
     "  if (frames == 9) log('churned 1800 blocks');\n}",
     "JS Log: churned 1800 blocks", kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, kMemoryReached},
    // Blocks of 100 MiB, each as big as fits beside the one before, three a frame (the third past the
    // bound with the two dropped before it) for four frames: 1,200 MiB made and dropped.
    {"ChurnOfHundredMiBBlocks",
     "var frames = 0, shade = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  if (++frames > 4) return;\n"
     "  for (var i = 0; i < 3; i++) {\n    var b = new Uint8Array(100 << 20);\n    b[7] = 1;\n  }\n"
     "  if (frames == 4) log('churned 12 blocks');\n}",
     "JS Log: churned 12 blocks", kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, "script memory limit"},
    // Too much asked for at frame 3, caught: the script goes on, and so does the game.
    {"ACaughtProbe",
     "var frames = 0, shade = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  if (++frames != 3) return;\n"
     "  try {\n    new ArrayBuffer(300 << 20);\n  } catch (e) {\n    log('caught ' + e);\n  }\n}",
     "JS Log: caught out of memory", kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, kMemoryReached},
    // Refused every frame, uncaught: one line, and the frames go on.
    {"ABufferOfOneAndAHalfGiBEveryFrame",
     "var shade = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  var big = new Uint8Array(1536 * 1024 * 1024);\n}",
     arenaLine(5, kBlockRefused), kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, kMemoryReached},
    {"AnArrayBufferOfOneGiBEveryFrame",
     "var shade = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  var big = new ArrayBuffer(2 ** 30);\n}",
     arenaLine(5, kBlockRefused), kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, kMemoryReached},
    {"ARepeatedStringEveryFrame",
     "var shade = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  log('x'.repeat(2 ** 30 - 2).indexOf('y'));\n}",
     arenaLine(5, kBlockRefused), kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, kMemoryReached},
    // Settings text past the old refusal (22 MiB) made every frame: never refused.
    {"ATextOfTwentyTwoMiBEveryFrame",
     "var frames = 0, shade = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n"
     "  var t = JSON.stringify({ big: 'x'.repeat(22 << 20) });\n  if (++frames == 10) log('made ' + t.length);\n}",
     "JS Log: made 23068682", kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, "script memory limit"},
    // An error in every frame: the line once, while the frames go on, and its count at the quit.
    {"AnErrorEveryFrame",
     "var shade = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  undefinedThing();\n}",
     arenaLine(5, "ReferenceError: undefinedThing is not defined"), kDrawsFrames | kCounted},
    // An error whose message changes every frame, thrown or made by code made anew: one place and
    // kind, so the first message once while the frames go on, and never the second frame's.
    {"AnErrorOfANewTextEveryFrame",
     "var shade = 0, frames = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  throw new Error('frame ' + ++frames);\n}",
     arenaLine(5, "Error: frame 1"), kDrawsFrames, "Error: frame 2"},
    {"ANewEvalEveryFrame",
     "var shade = 0, frames = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  eval('undefinedThing' + ++frames + '()');\n}",
     arenaLine(5, "ReferenceError: undefinedThing1 is not defined"), kDrawsFrames, "undefinedThing2 is not defined"},
    // Promises rejected every frame with reasons of a new text (an async function's Error, a
    // string): the first frame's reasons once each, while the frames go on, and never the second's.
    {"RejectionsOfANewReasonEveryFrame",
     "var shade = 0, frames = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  ++frames;\n"
     "  (async function () { throw new Error('frame ' + frames); })();\n  Promise.reject('frame ' + frames);\n}",
     arenaLine(6, "Uncaught (in promise) Error: frame 1"), kDrawsFrames, "frame 2"},
    // 240 MiB kept over eight frames (every page touched), then a block of 255 MiB that eight
    // straight-line copies would fill: refused every frame, one line, and the frames go on.
    {"KeptOverFramesThenABlockNearTheBound",
     "var keep = [], shade = 0, b = null;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n"
     "  if (keep.length < 8) { keep.push(new Uint8Array(30 << 20).fill(1)); return; }\n"
     "  b = new Uint8Array(255 << 20);\n"
     "  b.set(keep[0], 0); b.set(keep[1], 30 << 20); b.set(keep[2], 60 << 20); b.set(keep[3], 90 << 20);\n"
     "  b.set(keep[4], 120 << 20); b.set(keep[5], 150 << 20); b.set(keep[6], 180 << 20); b.set(keep[7], 210 << 20);\n"
     "}",
     arenaLine(6, kBlockRefused), kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, kMemoryReached},
    // One native call that makes only small blocks: a text of 200,002,001 characters (made from
    // four quarters) parsed into 1,000 arrays of 100,000 zeros (800 KB of elements each), kept.
    // Refused once what is held would pass the bound by a quarter.
    {"AParseOfAThousandArrays",
     "var quarter = null, keep = null, shade = 0, frames = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n"
     "  if (++frames == 2) quarter = new Array(250).fill('[' + '0,'.repeat(99999) + '0]').join(',');\n"
     "  var text = '[' + quarter + ',' + quarter + ',' + quarter + ',' + quarter + ']';\n"
     "  if (frames == 3) keep = JSON.parse(text);\n}",
     arenaLine(7, kBlockRefused), kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, kMemoryReached},
    // What the engine parses counts: an expression of 16 million terms, every frame. (One parse is
    // not broken into: a quit waits for it to reach its refusal.)
    {"AnExpressionOfSixteenMillionTerms",
     "var shade = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  eval('1+'.repeat(1 << 24) + '1');\n}",
     arenaLine(5, kBlockRefused), kOnce | kBoundedMemory | kDrawsFrames, kMemoryReached},
    // 200 MiB kept (four arrays of 50 MiB, filled), then ten temporaries of 8 MiB in a loop every
    // later frame: a spike of garbage over what the game keeps, which fits. Never stopped.
    {"ASpikeOverWhatIsKept",
     "var keep = [], shade = 0, frames = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n"
     "  if (keep.length < 4) { keep.push(new Uint8Array(50 << 20).fill(1)); return; }\n"
     "  for (var i = 0; i < 10; i++) { var t = new Uint8Array(8 << 20); t.fill(2); }\n"
     "  if (++frames == 10) log('spiked ' + frames + ' frames');\n}",
     "JS Log: spiked 10 frames", kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, "script memory limit"},
    // Two texts of 22 MiB in one frame, each written into a reserve of 256 MiB (JSON's six times
    // the length, to the next power of two) that is given back once the text is made: both made.
    {"TwoTextsOfTwentyTwoMiB",
     "var shade = 0, frames = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  if (++frames != 3) return;\n"
     "  var s = 'x'.repeat(22 << 20);\n  s.charCodeAt(0);\n  var a = JSON.stringify(s);\n"
     "  var b = JSON.stringify(s);\n  log('made ' + a.length + ' and ' + b.length);\n}",
     "JS Log: made 23068674 and 23068674", kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, "script memory limit"},
    // Objects kept every frame fill the engine's heap: said once, and the scripts stop.
    {"ObjectsKeptEveryFrame",
     "var keep = [];\nfunction update(dt) {\n  for (var i = 0; i < 20000; i++) keep.push({ a: i });\n}",
     arenaLine(3, "script object heap full (16 MiB): scripts stop until objects are freed"),
     kOnce | kBoundedMemory | kQuickQuit},
    // What the player reads of a script's values, what it writes of its promises, what scripts
    // compile and make, and what a quit takes down: each bounded.
    // A string of 2^29 characters (a rope; 512 MiB once flattened) given to natives: log writes
    // what the line holds of it, a name is refused by its length, and it is never flattened.
    {"AHugeStringLogged",
     "var huge = 'x';\nfor (var i = 0; i < 29; i++) huge += huge;\nfunction update(dt) {\n  log(huge);\n}",
     "JS Log: " + std::string(246, 'x'), kBoundedMemory | kQuickQuit},
    {"AHugeStringAsAName",
     "var huge = 'x';\nfor (var i = 0; i < 29; i++) huge += huge;\nfunction update(dt) {\n"
     "  component.scene().create(huge);\n}",
     arenaLine(4, "Error: text of 536870912 characters is too long here: at most 65536 bytes"),
     kBoundedMemory | kQuickQuit},
    // Generators left waiting on a promise that never settles until the heap runs out: a few
    // lines a call, however many promises fail, and the quit is served at once.
    {"GeneratorsWaitingForever",
     "var never = new Promise(function () {});\nasync function* wait() {\n  await never;\n}\nvar kept = [];\n"
     "function update(dt) {\n  for (var i = 0; i < 20000; i++) {\n    var g = wait();\n    g.next();\n"
     "    kept.push(g);\n  }\n}",
     "script object heap full (16 MiB): scripts stop until objects are freed", kOnce | kBoundedMemory | kQuickQuit},
    // Compiled WebAssembly is outside every bound: scripts have none.
    {"NoWebAssembly",
     "var bytes = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]);\nfunction update(dt) {\n"
     "  new WebAssembly.Module(bytes);\n}",
     arenaLine(3, "ReferenceError: WebAssembly is not defined")},
    // Components made 500 a frame: one line at the scene's bound, nothing made after it, frames go
    // on, and the quit takes them down within the second.
    {"ComponentsMadeEveryFrame",
     "var refused = false, shade = 0;\nfunction update(dt) {\n  shade = (shade + 8) % 256;\n"
     "  component.scene().setBackgroundColor(shade, 24, 24);\n  var e = component.entity();\n"
     "  for (var i = 0; i < 500; i++) {\n    var c = e.createComponent('3D Model', 'm');\n"
     "    if (c && refused) log('made after the refusal');\n    if (!c) refused = true;\n  }\n}",
     arenaLine(7, ("scene \"Arena\" holds " + std::to_string(qk::buildsettings::kSceneMaxScriptComponents) +
                   " components made by scripts, the most a scene may hold: no component is made until some are "
                   "removed")
                      .c_str()),
     kOnce | kBoundedMemory | kQuickQuit | kDrawsFrames, "made after the refusal"},
    // A scene full of what scripts made, at the quit: 8,000 clones of the arena player (each with
    // its scripts); and entities hung each under the one before, 11,610 of them: the scene graph
    // nests at most 1,000 deep (deeper, its recursion ran the stack out), said once.
    {"ManyScriptedEntitiesAtTheQuit",
     "globalThis.made = globalThis.made || 0;\nfunction update(dt) {\n  var s = component.scene();\n"
     "  for (var i = 0; i < 200 && globalThis.made < 8000; i++) {\n"
     "    if (s.clone(component.entity()) && ++globalThis.made == 8000) log('made 8000 entities');\n  }\n}",
     "JS Log: made 8000 entities ", kOnce | kBoundedMemory | kQuickQuit},
    // The arena player cloned every frame, each clone cloning too, until what the clones hold
    // reaches the scripts' memory bound (before the scene's bound of entities): one line, naming
    // the script, and the memory within the bound.
    {"CloningUntilTheMemoryBound", "function update(dt) {\n  component.scene().clone(component.entity());\n}",
     "MiB, as much as scripts may hold (" + std::to_string(qk::buildsettings::kScriptMaxMemoryBytes >> 20) +
         " MiB): scripts make no entity until some are removed",
     kOnce | kBoundedMemory},
    {"ACloneChainAtTheQuit",
     "var last = null, depth = 0;\nfunction update(dt) {\n  var s = component.scene();\n"
     "  if (last === null) last = s.create('Speck');\n  for (var i = 0; i < 500 && depth < 11610; i++) {\n"
     "    var c = s.create('Speck');\n    last.addChild(c);\n    last = c;\n"
     "    if (++depth == 11610) log('a chain of 11610 entities');\n  }\n}",
     arenaLine(7, "scene \"Arena\": entities nest at most 1000 deep: addChild that would hang one deeper does nothing"),
     kOnce | kBoundedMemory | kQuickQuit},
    // Native calls with no point to stop at, running when the quit comes: the quit's deadline ends
    // the player while they run. A text of 200,002,001 characters (1,000 arrays of 100,000 zeros)
    // parsed (made of pieces, flattened first in the parse), an expression of 2^24 terms compiled, buffers of 60 MiB
    // copied eight times in one expression, and settings of 20 and 32 MiB saved, every frame.
    {"ParsingAHugeTextAtTheQuit",
     "var a = '[' + '0,'.repeat(99999) + '0]', text = '[' + a;\nfor (var i = 1; i < 1000; i++) text = text + ',' + a;\n"
     "text = text + ']';\nfunction update(dt) {\n  log('parsing ' + text.length);\n  JSON.parse(text);\n}",
     "JS Log: parsing 200002001", kPromptQuit},
    {"CompilingAHugeExpressionAtTheQuit",
     "function update(dt) {\n  log('compiling');\n  eval('1+'.repeat(1 << 24) + '1');\n}", "JS Log: compiling",
     kPromptQuit},
    {"CopyingBuffersAtTheQuit",
     "var b = new Uint8Array(60 << 20);\nfunction update(dt) {\n  log('copying');\n"
     "  b.slice().slice().slice().slice().slice().slice().slice().slice();\n}",
     "JS Log: copying", kPromptQuit},
    {"SavingTwentyMiBOfSettingsAtTheQuit",
     "function update(dt) {\n  Settings.big = 'x'.repeat(20 << 20);\n  log('saving');\n  System.save();\n}",
     "JS Log: saving", kPromptQuit},
    {"SavingThirtyTwoMiBOfSettingsAtTheQuit",
     "function update(dt) {\n  Settings.big = 'x'.repeat((32 << 20) - 16);\n  log('saving');\n  System.save();\n}",
     "JS Log: saving", kPromptQuit},
    // A native call that runs long without memory to speak of: a search of 16 KiB that almost
    // matches at every place of a 32 MiB text (over 10 s, a few MiB). The quit comes during the
    // call, by SIGTERM or by the window's close: the deadline runs from the quit, not from the
    // call's end, and ends the player.
    {"SearchingALongTextAtTheQuit", kLongSearch, "JS Log: searching", kPromptQuit},
    {"SearchingALongTextAtTheWindowsClose", kLongSearch, "JS Log: searching", kPromptQuit | kClosed},
    // An error repeated before such a call: its count is written before the deadline's cut.
    {"AnErrorRepeatedThenALongSearchAtTheQuit",
     "var text = 'a'.repeat(32 << 20), pattern = 'a'.repeat(16383) + 'b', frames = 0;\nfunction update(dt) {\n"
     "  if (++frames <= 10) undefinedThing();\n  log('searching');\n  text.indexOf(pattern);\n}",
     "JS Log: searching", kPromptQuit | kCountedAtTheCut},
    // A loop of saves: each waits for the disk, off the processor, and holds the frame all the
    // same; the loop is stopped within about its budget on the wall.
    {"ALoopOfSaves",
     "function start() {\n  log('saving');\n  for (;;) {\n    Settings.n = (Settings.n | 0) + 1;\n"
     "    System.save();\n  }\n}",
     // The brain's own line: a stop that lands inside the save's call into scripts also says
     // the save was not made, in the settings' line.
     "] - script ran too long (over 2000 ms) and was stopped", kOnce | kPromptQuit, nullptr, "JS Log: saving"},
};

INSTANTIATE_TEST_SUITE_P(Scripts, HostileScripts, ::testing::ValuesIn(kHostileScripts),
                         [](const ::testing::TestParamInfo<HostileScript>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
