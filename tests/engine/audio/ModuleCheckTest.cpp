// The module check beside the frame loop: the program bounds the decoder's memory and reports its
// peak; a play does not wait for the program, a check cut short (by a quit or by the clock) is made
// again, and the end of the effects kills and reaps a program that takes its time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/audio/ModuleCheck.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "support/LogCapture.h"
#include "support/SoundFileBytes.h"

extern char** environ;

// Its own namespace: the unity build puts this file beside the other audio tests.
namespace {
namespace modulecheck {

using namespace std::chrono_literals;
using engine::AudioEngine;
using namespace soundbytes;

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qk-module-check-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no scratch folder";
    root_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string write(const std::string& bytes, const char* name) const {
    std::ofstream(root_ / name, std::ios::binary | std::ios::trunc) << bytes;
    return (root_ / name).string();
  }
  std::string program(const std::string& script, const char* name) const {
    const std::string path = write(script, name);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
  std::filesystem::path root() const { return root_; }

 private:
  std::filesystem::path root_;
};

// An IT module of a megabyte whose 239 samples share its megabyte of sample bytes: the decoder
// copies each, 239 MB written.
std::string sharedSamplesModule() {
  return itModule({.samples = 239, .sampleFrames = 1000000}) + std::string(1000000, '\x11');
}

struct ProgramRun {
  std::string answer;
  int status = 0;
};

// The build's module check on the file, bounded to `mostBytes`, as the player starts it.
ProgramRun runModuleCheck(const std::string& file, std::uint64_t mostBytes) {
  ProgramRun run;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, file.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  const std::string most = std::to_string(mostBytes);
  std::string program = QK_MODULE_CHECK_PROGRAM;
  char* arguments[] = {program.data(), const_cast<char*>(most.c_str()), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (failed == 0) {
    char bytes[256];
    for (ssize_t got; (got = read(ends[0], bytes, sizeof bytes)) != 0;) {
      if (got > 0) run.answer.append(bytes, static_cast<std::size_t>(got));
      if (got < 0 && errno != EINTR) break;
    }
    while (waitpid(pid, &run.status, 0) < 0 && errno == EINTR) {
    }
  }
  close(ends[0]);
  return run;
}

// The program's own bound keeps the decoder's copies from its memory, and the peak it reports is
// what they took: the player refuses a module by that report.
TEST(ModuleCheckProgram, BoundsTheDecodersMemoryAndReportsItsPeak) {
  Scratch scratch;
  const std::string file = scratch.write(sharedSamplesModule(), "shared.it");
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

  // Bounded to 32 MiB: refused an allocation (exit code 2), or it reports more than the bound but
  // no more than its address space leaves room for; its 239 copies never all reach its memory.
  const ProgramRun bounded = runModuleCheck(file, 32 * kMiB);
  ASSERT_TRUE(WIFEXITED(bounded.status)) << bounded.status;
  int read = 0;
  std::uint64_t taken = 0;
  if (WEXITSTATUS(bounded.status) == 0) {
    ASSERT_EQ(std::sscanf(bounded.answer.c_str(), "%d %" SCNu64, &read, &taken), 2) << bounded.answer;
    EXPECT_GT(taken, 32 * kMiB);
    EXPECT_LE(taken, 3 * 32 * kMiB);
  } else {
    EXPECT_EQ(WEXITSTATUS(bounded.status), 2);
  }
  const int boundedExit = WEXITSTATUS(bounded.status);

  // Bounded to a gigabyte: it reads the module, and says it took its 239 copies.
  const ProgramRun roomy = runModuleCheck(file, 1024 * kMiB);
  ASSERT_TRUE(WIFEXITED(roomy.status) && WEXITSTATUS(roomy.status) == 0) << roomy.status;
  ASSERT_EQ(std::sscanf(roomy.answer.c_str(), "%d %" SCNu64, &read, &taken), 2) << roomy.answer;
  EXPECT_EQ(read, 1);
  EXPECT_GT(taken, 200 * kMiB);
  EXPECT_LT(taken, 1024 * kMiB);
  std::printf("module check: exit code %d bounded to 32 MiB; %" PRIu64 " MiB reported bounded to 1 GiB\n", boundedExit,
              taken / kMiB);
}

bool processGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

std::optional<pid_t> pidWritten(const std::filesystem::path& file) {
  std::ifstream in(file);
  long pid = 0;
  if (!(in >> pid) || pid <= 0) return std::nullopt;
  return static_cast<pid_t>(pid);
}

class ModuleCheckBesideTheFrames : public AudioTest {
 protected:
  void TearDown() override {
    engine::setModuleCheckProgram(QK_MODULE_CHECK_PROGRAM);
    AudioTest::TearDown();
  }
};

// A check program that takes its time (here it sleeps): the play returns at once and its effect
// waits; the end of the effects, as at a quit, kills and reaps the program within a second, and
// the check it cut short is made again at the next play, which then plays.
TEST_F(ModuleCheckBesideTheFrames, APlayDoesNotWaitAndACheckCutShortIsMadeAgain) {
  Scratch scratch;
  const std::string module = scratch.write(xmModule({}), "QKModelSound_ID8.mp3");
  const std::filesystem::path pidFile = scratch.root() / "pid";
  engine::setModuleCheckProgram(
      scratch.program("#!/bin/sh\necho $$ > '" + pidFile.string() + "'\nexec sleep 60\n", "slow-check"));
  // The music keeps the output open, and with it what the checks found.
  engine::SimpleAudioEngine::getInstance();
  LogCapture log;

  const auto playStarted = Clock::now();
  const int id = AudioEngine::play2d(module);
  const auto played = Clock::now() - playStarted;
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  EXPECT_LT(played, 1s);
  EXPECT_TRUE(AudioEngine::isWaiting(id));
  ASSERT_TRUE(runFramesUntil([&] { return pidWritten(pidFile).has_value(); }, 30s));
  const pid_t program = *pidWritten(pidFile);
  runFramesFor(100ms);
  EXPECT_TRUE(AudioEngine::isWaiting(id));

  const auto endStarted = Clock::now();
  AudioEngine::end();
  EXPECT_LT(Clock::now() - endStarted, 1s);
  EXPECT_TRUE(processGone(program)) << "the check program " << program << " is still there";
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());

  engine::setModuleCheckProgram(QK_MODULE_CHECK_PROGRAM);
  EXPECT_NE(playReady(module), AudioEngine::INVALID_AUDIO_ID) << ::testing::PrintToString(log.lines());
}

// A check program that answers nothing for longer than the check waits on the clock (1 s here): the
// program is killed and reaped, the waiting effect ends as a refused one does, and one line names
// the file; but the cut answer says nothing of the file and is not kept: the next play checks it
// again and, with a program that answers, plays.
TEST_F(ModuleCheckBesideTheFrames, ACheckCutByTheClockIsMadeAgainAtTheNextPlay) {
  Scratch scratch;
  const std::string module = scratch.write(xmModule({}), "QKModelSound_ID10.mp3");
  const std::filesystem::path pidFile = scratch.root() / "pid";
  engine::setModuleCheckProgram(
      scratch.program("#!/bin/sh\necho $$ > '" + pidFile.string() + "'\nexec sleep 300\n", "stuck-check"));
  engine::setModuleCheckClock(1s);
  // The music keeps the output open, and with it what the checks found.
  engine::SimpleAudioEngine::getInstance();
  LogCapture log;

  bool ended = false;
  const int id = AudioEngine::play2d(module);
  ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
  AudioEngine::setFinishCallback(id, [&ended](int, const std::string&) { ended = true; });
  ASSERT_TRUE(runFramesUntil([&ended] { return ended; }, 180s));
  const std::optional<pid_t> program = pidWritten(pidFile);
  ASSERT_TRUE(program.has_value());
  EXPECT_TRUE(processGone(*program)) << "the check program " << *program << " is still there";
  ASSERT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
  EXPECT_NE(log.lines()[0].find(module), std::string::npos) << log.lines()[0];
  EXPECT_NE(log.lines()[0].find("took more than 1 s on the clock"), std::string::npos) << log.lines()[0];

  engine::setModuleCheckProgram(QK_MODULE_CHECK_PROGRAM);
  engine::setModuleCheckClock(std::chrono::seconds(engine::kModuleCheckClockSeconds));
  EXPECT_NE(playReady(module), AudioEngine::INVALID_AUDIO_ID) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
}

// A check the clock cuts short (a program that takes its time, a clock of a second) says so; the
// next play checks the file again, and the file's own answer is named then, once.
TEST_F(ModuleCheckBesideTheFrames, TheAnswerOfACheckMadeAgainIsNamedOnce) {
  Scratch scratch;
  const std::string file = scratch.write(noise(), "QKModelSound_ID8.mp3");
  engine::setModuleCheckProgram(scratch.program("#!/bin/sh\nexec sleep 60\n", "slow-check"));
  engine::setModuleCheckClock(1s);
  engine::SimpleAudioEngine::getInstance();  // the output stays open, and with it the refusals
  LogCapture log;
  EXPECT_EQ(playReady(file), AudioEngine::INVALID_AUDIO_ID);
  engine::setModuleCheckProgram(QK_MODULE_CHECK_PROGRAM);
  engine::setModuleCheckClock(std::chrono::seconds(engine::kModuleCheckClockSeconds));
  for (int play = 0; play < 3; ++play) EXPECT_EQ(playReady(file), AudioEngine::INVALID_AUDIO_ID);
  const std::string named = "[AudioEngine] cannot load sound " + file + ": ";
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{named + "the module decoder took more than 1 s on the clock to read it",
                                      named + "it is not a WAV, AIFF, Ogg, FLAC, MP3 or module file"}));
}

// The check runs at the lowest priority below the frame loop's (a program that looks at its own and
// then checks as the real one does): where the processors are few, the frames keep their share.
TEST_F(ModuleCheckBesideTheFrames, TheCheckRunsBelowTheFramesPriority) {
  Scratch scratch;
  const std::string module = scratch.write(xmModule({}), "QKModelSound_ID9.mp3");
  const std::filesystem::path seen = scratch.root() / "priority";
  // The 19th field of /proc/PID/stat is the process's nice value.
  engine::setModuleCheckProgram(scratch.program(
      "#!/bin/sh\ncut -d' ' -f19 /proc/$$/stat > '" + seen.string() + "'\nexec '" QK_MODULE_CHECK_PROGRAM "' \"$@\"\n",
      "priority-check"));
  LogCapture log;
  ASSERT_NE(playReady(module), AudioEngine::INVALID_AUDIO_ID) << ::testing::PrintToString(log.lines());
  std::ifstream in(seen);
  int checkPriority = 0;
  ASSERT_TRUE(in >> checkPriority) << "the check program did not run";
  errno = 0;
  const int framePriority = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  ASSERT_EQ(errno, 0);
  EXPECT_EQ(checkPriority, std::min(19, framePriority + 19));
}

// A screen's entry that plays 200 module sounds, each of its own file: the plays return at once
// (each check starts a program, about 50 ms, and each decode follows), the frames that run while
// the workers check and decode stay short, and every sound then starts.
TEST_F(ModuleCheckBesideTheFrames, TwoHundredModulesHoldNoFrame) {
  Scratch scratch;
  std::vector<std::string> files;
  for (int i = 0; i < 200; ++i) {
    files.push_back(scratch.write(xmModule({}), ("module" + std::to_string(i) + ".xm").c_str()));
  }
  LogCapture log;
  std::vector<int> ids;
  const auto entered = Clock::now();
  for (const std::string& file : files) ids.push_back(AudioEngine::play2d(file));
  const auto entry = Clock::now() - entered;
  EXPECT_LT(entry, 200ms);

  Clock::duration longestFrame{};
  const auto anyWaiting = [&ids] {
    for (int id : ids) {
      if (AudioEngine::isWaiting(id)) return true;
    }
    return false;
  };
  for (const auto deadline = Clock::now() + 240s; anyWaiting() && Clock::now() < deadline;) {
    const auto frame = Clock::now();
    AudioEngine::pumpCallbacks();
    longestFrame = std::max(longestFrame, Clock::now() - frame);
    std::this_thread::sleep_for(5ms);
  }
  const auto ready = Clock::now() - entered;
  EXPECT_FALSE(anyWaiting());
  EXPECT_LT(longestFrame, 50ms);
  // None was refused (a refusal names its file); the first have played to their end meanwhile.
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
  const auto ms = [](Clock::duration d) {
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
  };
  std::printf("200 modules: played in %lld ms, all ready after %lld ms, longest frame %lld ms\n", ms(entry), ms(ready),
              ms(longestFrame));
}

}  // namespace modulecheck
}  // namespace
