#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/QKDebugLog.h"
#include "support/LogCapture.h"

namespace {

// The bytes the default sink writes to standard error while `write` runs (standard error goes
// into a pipe meanwhile; what is written must fit in the pipe).
std::string standardErrorOf(const std::function<void()>& write) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "(no pipe)";
  const int savedStderr = ::dup(STDERR_FILENO);
  ::dup2(pipeFds[1], STDERR_FILENO);
  write();
  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);
  ::close(pipeFds[1]);
  std::string written;
  char chunk[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) written.append(chunk, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  return written;
}

TEST(DebugLog, WritesOneLinePerCall) {
  LogCapture log;
  debugLog("[QKPAppDelegate] game loading: %s", "start");
  debugLog("End loading data");
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[QKPAppDelegate] game loading: start", "End loading data"}));
}

TEST(DebugLog, CutsLongMessagesTo254Characters) {
  LogCapture log;
  std::string longText(300, 'x');
  longText[253] = 'L';  // the last character kept
  longText[254] = 'C';  // the first character cut
  debugLog("%s", longText.c_str());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], longText.substr(0, 254));
}

TEST(DebugLog, WritesToStandardErrorWithALineBreak) {
  const std::string written = standardErrorOf([] {
    const std::string longText(300, 'y');
    debugLog("%s", longText.c_str());
    debugLog("second");
  });
  EXPECT_EQ(written, std::string(254, 'y') + "\nsecond\n");
}

// A line that names a file keeps all of it, however long, to the sink and to standard error, and
// leaves the place among the lines a batch holds back.
TEST(DebugLog, AWholeLineKeepsEveryCharacterInItsPlace) {
  std::string path = "/";
  path.append(600, 'p').append("/UserDefault.xml");
  {
    LogCapture log;
    debugLogWhole("kept as %s, and more", path.c_str());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"kept as " + path + ", and more"});
  }
  const std::string written = standardErrorOf([&path] {
    QKDebugLogBatch batch;
    debugLog("before");
    debugLogWhole("%s", path.c_str());
    debugLog("after");
  });
  EXPECT_EQ(written, "before\n" + path + "\nafter\n");
}

TEST(DebugLog, LinesFromTwoThreadsStayWhole) {
  LogCapture log;
  auto writer = [](const char* tag) {
    for (int i = 0; i < 200; ++i) debugLog("[%s] line %d", tag, i);
  };
  std::thread a(writer, "A"), b(writer, "B");
  a.join();
  b.join();
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& line : lines)
    EXPECT_TRUE(line.rfind("[A] line ", 0) == 0 || line.rfind("[B] line ", 0) == 0) << line;
}

// What is waiting in the pipe, read without blocking.
std::string drain(int readEnd) {
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(readEnd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  return text;
}

// Standard error into a pipe that the test keeps open but does not read, as a reader that has
// stopped reading (a paused pager) does. The log drops what finds no room instead of waiting for
// good (which held up the loading thread, and with it the player's quit), every line that gets
// through is whole, batched or not, and the log writes again once the reader has caught up.
TEST(DebugLog, AReaderThatStopsReadingDoesNotHoldTheLogUp) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  const int savedStderr = ::dup(STDERR_FILENO);
  ::dup2(ends[1], STDERR_FILENO);
  ::close(ends[1]);

  // 2000 lines of 105 bytes, over three times what the pipe holds.
  const std::string padding(90, 'p');
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 1000; ++i) debugLog("[W] line %04d %s", i, padding.c_str());
    {
      const QKDebugLogBatch batch;
      for (int i = 0; i < 1000; ++i) debugLog("[B] line %04d %s", i, padding.c_str());
    }
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool finishedAlone = done;
  std::string written = drain(ends[0]);
  // Without the fix the writer waits for a reader: read until it ends, then fail.
  while (!done) written += drain(ends[0]);
  writer.join();
  EXPECT_TRUE(finishedAlone) << "the log waited for a reader that does not read";

  std::istringstream lines(written);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    const bool whole = line.size() == 104 && (line.rfind("[W] line ", 0) == 0 || line.rfind("[B] line ", 0) == 0) &&
                       line.compare(14, std::string::npos, padding) == 0;
    EXPECT_TRUE(whole) << "a torn line: " << line;
  }
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\n');
  EXPECT_LT(count, 2000);

  debugLog("after the reader caught up");
  EXPECT_EQ(drain(ends[0]), "after the reader caught up\n");
  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);
  ::close(ends[0]);
}

// The player's own lines on standard output ("Doing exit...", which used to wait in the C
// library's buffer for the flush at exit) and on standard error (why it ends) into a pipe that is
// full and that nobody reads: the print returns at once instead of waiting for the reader, and
// prints again once the reader has caught up.
struct Printer {
  const char* name;
  int descriptor;
  void (*print)();
  const char* printed;
};

const Printer kPrinters[] = {
    {"Stdout", STDOUT_FILENO,
     [] {
       printStdout("Doing exit...");
       std::fflush(stdout);  // as the exit does
     },
     "Doing exit..."},
    {"Stderr", STDERR_FILENO, [] { printStderr("qkplayer: %s\n", "cannot load the game"); },
     "qkplayer: cannot load the game\n"},
};

class PrintToAFullPipe : public ::testing::TestWithParam<Printer> {};

TEST_P(PrintToAFullPipe, ReturnsWithoutWaitingForTheReader) {
  const Printer& printer = GetParam();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const std::string block(4096, 'f');
  while (::write(ends[1], block.data(), block.size()) > 0) {
  }
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, 0), 0);
  std::fflush(stdout);
  const int saved = ::dup(printer.descriptor);
  ::dup2(ends[1], printer.descriptor);

  std::atomic<bool> done{false};
  std::thread writer([&] {
    printer.print();
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const bool finishedAlone = done;
  // Without the fix the print waits for a reader: read until it ends.
  while (!done) drain(ends[0]);
  writer.join();
  drain(ends[0]);
  printer.print();
  const std::string after = drain(ends[0]);
  ::dup2(saved, printer.descriptor);
  ::close(saved);
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_TRUE(finishedAlone) << "the print waited for a reader that does not read";
  EXPECT_EQ(after, printer.printed);
}

INSTANTIATE_TEST_SUITE_P(Outputs, PrintToAFullPipe, ::testing::ValuesIn(kPrinters),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FormatString, ReturnsTheLengthAndTerminates) {
  char buffer[256];
  EXPECT_EQ(formatString(buffer, sizeof buffer, "%s_%d", "score", 12), 8);
  EXPECT_STREQ(buffer, "score_12");
  char small[4];
  EXPECT_EQ(formatString(small, sizeof small, "%s", "truncated"), 9);
  EXPECT_STREQ(small, "tru");
}

TEST(FormatString, ReturnsMinusOneForAnInvalidFormat) {
  // A wide character the C locale cannot convert is a formatting error.
  char buffer[64];
  const wchar_t wide[] = {0x4e2d, 0};
  const char* format = "%ls";  // not a literal, so the compiler cannot check it
  EXPECT_EQ(formatString(buffer, sizeof buffer, format, wide), -1);
}

struct StringEqualsCase {
  const char* name;
  std::string text;
  const char* other;
  bool expected;
};

class StringEqualsTest : public testing::TestWithParam<StringEqualsCase> {};

TEST_P(StringEqualsTest, ComparesLengthAndBytes) {
  const auto& c = GetParam();
  EXPECT_EQ(stringEquals(c.text, c.other), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StringEqualsTest,
                         testing::Values(StringEqualsCase{"equal", "QKAttributeInt", "QKAttributeInt", true},
                                         StringEqualsCase{"proper_prefix", "QKAttributeInt", "QKAttribute", false},
                                         StringEqualsCase{"longer_other", "QKAttribute", "QKAttributeInt", false},
                                         StringEqualsCase{"both_empty", "", "", true},
                                         StringEqualsCase{"empty_other", "x", "", false},
                                         StringEqualsCase{"case_differs", "Name", "name", false},
                                         StringEqualsCase{"embedded_zero", std::string("ab\0c", 4), "ab", false}),
                         [](const testing::TestParamInfo<StringEqualsCase>& info) {
                           return std::string(info.param.name);
                         });

// Texts from a game's files made fit for one line: control characters shown as '?', a long
// text cut at a character's start (here "é", two bytes, straddles the cut) and marked.
struct PrintableCase {
  const char* label;
  std::string text;
  std::size_t maxBytes;
  std::string expected;
};

class PrintableTextTest : public ::testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableTextTest, GivesOneLineOfAtMostTheBytesAndTheMark) {
  EXPECT_EQ(printableText(GetParam().text, GetParam().maxBytes), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintableTextTest,
                         ::testing::Values(PrintableCase{"Plain", "QKModelFont.0.attributes.pack", 120,
                                                         "QKModelFont.0.attributes.pack"},
                                           PrintableCase{"ControlCharacters", "a\nb\rc\x7f\td", 120, "a?b?c??d"},
                                           PrintableCase{"ExactlyTheBytes", "abcd", 4, "abcd"},
                                           PrintableCase{"CutBeforeACharacter", "abc\xc3\xa9", 4, "abc..."},
                                           PrintableCase{"CutAfterACharacter", "ab\xc3\xa9x", 4, "ab\xc3\xa9..."}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
