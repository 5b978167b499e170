#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/QKDebugLog.h"
#include "support/LogCapture.h"

namespace {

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
  // Redirect stderr into a pipe to see the bytes the default sink writes.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int savedStderr = ::dup(STDERR_FILENO);
  ::dup2(pipeFds[1], STDERR_FILENO);
  std::string longText(300, 'y');
  debugLog("%s", longText.c_str());
  debugLog("second");
  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);
  ::close(pipeFds[1]);
  std::string written;
  char chunk[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) written.append(chunk, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  EXPECT_EQ(written, std::string(254, 'y') + "\nsecond\n");
}

// A line that names a file keeps all of it, however long, to the sink and to standard error, and
// leaves the place among the lines a batch holds back.
TEST(DebugLog, AWholeLineKeepsEveryCharacterInItsPlace) {
  const std::string path = "/" + std::string(600, 'p') + "/UserDefault.xml";
  {
    LogCapture log;
    debugLogWhole("kept as %s, and more", path.c_str());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"kept as " + path + ", and more"});
  }
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int savedStderr = ::dup(STDERR_FILENO);
  ::dup2(pipeFds[1], STDERR_FILENO);
  {
    QKDebugLogBatch batch;
    debugLog("before");
    debugLogWhole("%s", path.c_str());
    debugLog("after");
  }
  ::dup2(savedStderr, STDERR_FILENO);
  ::close(savedStderr);
  ::close(pipeFds[1]);
  std::string written;
  char chunk[512];
  ssize_t n;
  while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) written.append(chunk, static_cast<size_t>(n));
  ::close(pipeFds[0]);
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
