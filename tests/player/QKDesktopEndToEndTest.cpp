// The desktop around the real player: started with standard descriptors closed, or with its log
// into a pipe whose reader has gone or has stopped reading, it plays and ends on SIGTERM with 0;
// SIGHUP ends it as SIGTERM does; without a display, or where its window cannot be made, it says
// so in one line and ends with 1.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "player/PlayerEndToEnd.h"

// Its own namespace: the unity build puts this file beside the other end-to-end tests.
namespace {
namespace desktop {

class DesktopEndToEnd : public PlayerEndToEnd {
 protected:
  // The environment of a player that a desktop starts: no SDL_VIDEODRIVER, so the player finds
  // its display as it does for a person; the X display of the tests unless told otherwise.
  std::vector<std::string> desktopEnvironment(const std::vector<std::string>& variables) const {
    std::vector<std::string> environment = baseEnvironment(folder_ / "home");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    for (std::string& variable : environment) {
      // The sanitizers' list of what they were told to ignore is no line of the player's.
      if (variable.rfind("LSAN_OPTIONS=", 0) == 0) variable += ":print_suppressions=0";
    }
    environment.insert(environment.end(), variables.begin(), variables.end());
    return environment;
  }
  // What one of the running player's descriptors is: "/dev/null", "pipe:[N]", "socket:[N]", a file.
  std::string descriptorTarget(int descriptor) const {
    std::error_code error;
    return std::filesystem::read_symlink(
               "/proc/" + std::to_string(player_->pid()) + "/fd/" + std::to_string(descriptor), error)
        .string();
  }
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// --- standard descriptors ---------------------------------------------------------------------

struct StartUp {
  const char* name;
  StandardStreams streams;
  // The launcher, or the player program it starts, started directly.
  const char* program = "qkplayer";
};

const StartUp kStartUps[] = {
    {"InputClosed", {Stream::kClosed, Stream::kDefault, Stream::kDefault}},
    {"OutputClosed", {Stream::kDefault, Stream::kClosed, Stream::kDefault}},
    {"ErrorClosed", {Stream::kDefault, Stream::kDefault, Stream::kClosed}},
    {"AllThreeClosed", {Stream::kClosed, Stream::kClosed, Stream::kClosed}},
    {"AllThreeClosedForThePlayerProgramItself", {Stream::kClosed, Stream::kClosed, Stream::kClosed}, "qkplayer-bin"},
    {"ErrorIntoAPipeWithoutReader", {Stream::kDefault, Stream::kDefault, Stream::kPipeWithoutReader}},
    {"OutputAndErrorIntoAPipeWithoutReader",
     {Stream::kDefault, Stream::kPipeWithoutReader, Stream::kPipeWithoutReader}},
    // The load alone writes more than a pipe holds.
    {"ErrorIntoAPipeNobodyReads", {Stream::kDefault, Stream::kDefault, Stream::kPipeNobodyReads}},
};

class StartUpWith : public DesktopEndToEnd, public ::testing::WithParamInterface<StartUp> {};

TEST_P(StartUpWith, ThePlayerPlaysAndEndsWithZeroOnSigterm) {
  const StandardStreams& streams = GetParam().streams;
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  ASSERT_TRUE(xvfb_->running());
  player_ = std::make_unique<Program>(game / GetParam().program, std::vector<std::string>{},
                                      desktopEnvironment({"DISPLAY=" + xvfb_->name()}), folder_, streams);
  ASSERT_TRUE(player_->started());
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  // A closed descriptor is /dev/null by now: the X connection did not take its number, and
  // what the player writes there goes nowhere.
  const Stream opened[] = {streams.input, streams.output, streams.error};
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    if (opened[descriptor] == Stream::kClosed) {
      EXPECT_EQ(descriptorTarget(descriptor), "/dev/null") << "descriptor " << descriptor;
    }
  }
  // The game goes on, and logs on its way.
  click(kPlay);
  ASSERT_TRUE(waitFor(kBackground, kSecond).has_value());

  // Ended at once: the player does little after the signal (a busy machine may stretch the time on
  // the wall many times over; a player that went on writing would show in its processor time).
  const std::chrono::duration<double> before = player_->processorTime();
  player_->terminate();
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "no exit 60 s after SIGTERM";
  EXPECT_EQ(*code, 0);
  EXPECT_LT((player_->processorTime() - before).count(), 1.0) << "processor seconds after the signal";
  if (streams.error == Stream::kDefault) {
    EXPECT_EQ(player_->standardError().find("qkplayer:"), std::string::npos) << player_->standardError();
  }
  player_.reset();
}

INSTANTIATE_TEST_SUITE_P(DesktopEndToEnd, StartUpWith, ::testing::ValuesIn(kStartUps),
                         [](const auto& info) { return std::string(info.param.name); });

// --- SIGHUP -----------------------------------------------------------------------------------

// A terminal that closes sends SIGHUP: the player ends as on SIGTERM, and what it saved stays.
TEST_F(DesktopEndToEnd, SighupEndsThePlayerWithZeroAndItsSaveStays) {
  startPlayer(makeGame(PlayerGame::sampleDescription(), false));
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kMusicButton);
  ASSERT_TRUE(waitFor(kMusicButton, kMusicMuted).has_value());
  player_->signal(SIGHUP);
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "no exit 60 s after SIGHUP";
  EXPECT_EQ(*code, 0) << player_->standardError();
  player_.reset();
  pugi::xml_document store;
  ASSERT_TRUE(store.load_file(storePath().c_str()));
  EXPECT_EQ(storedValue(store, "QKP_muteBackgroundSound"), "true");
}

// --- no display, and a window that cannot be made ---------------------------------------------

// A display number that no X server serves: no socket of it in the file system or among the
// abstract ones, and no lock file.
std::string unservedDisplay() {
  std::ifstream unixSockets("/proc/net/unix");
  const std::string sockets(std::istreambuf_iterator<char>(unixSockets), {});
  for (int number = 900; number < 1000; ++number) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock") ||
        sockets.find(socket + "\n") != std::string::npos) {
      continue;
    }
    return ":" + std::to_string(number);
  }
  return ":999";
}

constexpr char kDisplayAdvice[] =
    "run the player in a desktop session, or set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to a running display";
constexpr char kOpenGLAdvice[] =
    "the player needs OpenGL 2.1: install the OpenGL driver of the display (on Debian, libgl1-mesa-dri)";

constexpr char kGlxAdvice[] =
    "the X server has no GLX extension, through which the player's OpenGL draws on X: play on an X server that "
    "offers it (a desktop session's does; Xvfb and Xvnc do unless started with \"-extension GLX\")";

// What a row knows of its places: a display nobody serves, the tests' X display, one without GLX
// (served for the rows that ask), and a runtime folder of its own (empty unless the row puts
// something there).
struct Places {
  std::string unserved;
  std::string served;
  std::string servedWithoutGlx;
  std::filesystem::path runtime;
};

struct NoWindow {
  const char* name;
  // The variables besides the runtime folder; the row may lay out files in it.
  std::vector<std::string> (*variables)(const Places& places);
  // The one line the player says, without "qkplayer: ": its start, and its end.
  std::string (*said)(const Places& places);
  const char* advice;
  bool withoutGlx = false;  // the row needs an X server without GLX
};

const NoWindow kNoWindows[] = {
    {"NoDisplay", [](const Places&) { return std::vector<std::string>{}; },
     [](const Places&) { return std::string("no display found: DISPLAY and WAYLAND_DISPLAY are not set; "); },
     kDisplayAdvice},
    {"AnXDisplayNobodyServes",
     [](const Places& places) { return std::vector<std::string>{"DISPLAY=" + places.unserved}; },
     [](const Places& places) {
       return "cannot open the game window: no display answers at DISPLAY=" + places.unserved +
              " (SDL: x11 not available); ";
     },
     kDisplayAdvice},
    {"AWaylandSocketNobodyServes",
     [](const Places& places) {
       std::ofstream(places.runtime / "wayland-0").close();
       return std::vector<std::string>{};
     },
     [](const Places& places) {
       return "cannot open the game window: no display answers at " + (places.runtime / "wayland-0").string() +
              " (SDL: wayland not available); ";
     },
     kDisplayAdvice},
    // Mesa's drivers then offer OpenGL 2.0 at most.
    {"OpenGLOlderThanTheGameNeeds",
     [](const Places& places) {
       return std::vector<std::string>{"DISPLAY=" + places.served, "MESA_GL_VERSION_OVERRIDE=2.0"};
     },
     [](const Places& places) {
       return "cannot open the game window at DISPLAY=" + places.served + ": no OpenGL 2.1 context (";
     },
     kOpenGLAdvice},
    {"AnXServerWithoutGlx",
     [](const Places& places) { return std::vector<std::string>{"DISPLAY=" + places.servedWithoutGlx}; },
     [](const Places& places) {
       return "cannot open the game window at DISPLAY=" + places.servedWithoutGlx + ": GLX is not supported; ";
     },
     kGlxAdvice, true},
};

class StartWithoutWindow : public DesktopEndToEnd, public ::testing::WithParamInterface<NoWindow> {};

TEST_P(StartWithoutWindow, ThePlayerSaysWhyInOneLineAndEndsWithOne) {
  const NoWindow& row = GetParam();
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  ASSERT_TRUE(xvfb_->running());
  // Short: the Wayland library refuses a socket path of more than 107 bytes with a line of its own.
  char runtime[] = "/tmp/qk-runtime-XXXXXX";
  ASSERT_NE(mkdtemp(runtime), nullptr);
  std::optional<XvfbServer> withoutGlx;
  if (row.withoutGlx) {
    withoutGlx.emplace(kScreenWidth, kScreenHeight, folder_, std::vector<std::string>{"-extension", "GLX"});
    ASSERT_TRUE(withoutGlx->running());
  }
  const Places places{unservedDisplay(), xvfb_->name(), withoutGlx ? withoutGlx->name() : std::string(), runtime};
  struct Removal {
    std::filesystem::path folder;
    ~Removal() { std::filesystem::remove_all(folder); }
  } removal{places.runtime};
  std::vector<std::string> variables = row.variables(places);
  variables.push_back("XDG_RUNTIME_DIR=" + places.runtime.string());
  Program player(game / "qkplayer", {}, desktopEnvironment(variables), folder_);
  ASSERT_TRUE(player.started());
  const std::optional<int> code = player.wait(60s);
  ASSERT_TRUE(code.has_value()) << "the player did not end: it plays where nobody sees it";
  EXPECT_EQ(*code, 1);
  const std::vector<std::string> lines = linesOf(player.standardError());
  ASSERT_EQ(lines.size(), 1u) << player.standardError();
  const std::string start = "qkplayer: " + row.said(places);
  EXPECT_EQ(lines[0].rfind(start, 0), 0u) << lines[0] << "\nexpected to start with\n" << start;
  const std::string advice = row.advice;
  EXPECT_TRUE(lines[0].size() >= advice.size() &&
              lines[0].compare(lines[0].size() - advice.size(), advice.size(), advice) == 0)
      << lines[0];
}

INSTANTIATE_TEST_SUITE_P(DesktopEndToEnd, StartWithoutWindow, ::testing::ValuesIn(kNoWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// The player program missing beside the launcher: one line says what to do.
TEST_F(DesktopEndToEnd, ALauncherWithoutItsPlayerProgramSaysHowToLayItOut) {
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  std::filesystem::remove(game / "qkplayer-bin");
  Program player(game / "qkplayer", {}, desktopEnvironment({"DISPLAY=" + xvfb_->name()}), folder_);
  ASSERT_TRUE(player.started());
  const std::optional<int> code = player.wait(60s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_EQ(player.standardError(), "qkplayer: cannot start " + (game / "qkplayer-bin").string() +
                                        ": No such file or directory; lay the player out whole again (cmake --install "
                                        "BUILD --prefix FOLDER puts qkplayer-bin beside qkplayer)\n");
}

// --- the display going away -----------------------------------------------------------------------

// Its own suite: the case ends the suite's X server.
class DisplayGoneEndToEnd : public DesktopEndToEnd {};

// The X server ends while the game plays: the player says so in its own line, last, keeps its
// save with what the game holds and has not saved (the selector's choice of the runner), and ends
// with 1 at once, where the X library alone would end it with a line of its own.
TEST_F(DisplayGoneEndToEnd, TheDisplayClosingIsSaidInThePlayersOwnLine) {
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  const std::string display = xvfb_->name();
  player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{},
                                      desktopEnvironment({"DISPLAY=" + display}), folder_);
  ASSERT_TRUE(player_->started());
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  // Muted and saved; the runner chosen, not saved; then the server goes.
  click(kMusicButton);
  ASSERT_TRUE(waitFor(kMusicButton, kMusicMuted).has_value());
  click(kPlay);
  ASSERT_TRUE(waitFor(kBackground, kSecond).has_value());
  ASSERT_TRUE(waitFor(kSelectorMiddle, kCharacter).has_value());
  click(kSelectorRightTap);
  ASSERT_TRUE(waitFor(kSelectorMiddle, kRunnerLook, 15s).has_value());
  delete xvfb_;
  xvfb_ = nullptr;
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "the player did not end without its display";
  EXPECT_EQ(*code, 1);
  const std::vector<std::string> lines = linesOf(player_->standardError());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            "qkplayer: the display DISPLAY=" + display +
                " closed while the game played (its X server ended, or the connection to it broke): the game ends, "
                "what it holds saved; start it again on a running display");
  for (const std::string& line : lines) EXPECT_EQ(line.find("XIO"), std::string::npos) << line;
  player_.reset();
  pugi::xml_document store;
  ASSERT_TRUE(store.load_file(storePath().c_str()));
  EXPECT_EQ(storedValue(store, "QKP_muteBackgroundSound"), "true");
  EXPECT_EQ(storedValue(store, "QKP_selectedCharacter"), "1");
}

}  // namespace desktop
}  // namespace
