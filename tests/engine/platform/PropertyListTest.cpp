/*
 * Feeds property list text to engine::parsePropertyList and checks the tree of PlistValue it
 * returns, or the reason it gives for refusing. The plist helper supplies the XML header and root
 * element, so a test states only the body it is about.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/platform/PropertyList.h"

namespace {

using engine::PlistValue;

std::string plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">" +
         body + "</plist>";
}

TEST(PropertyList, ReadsEveryValueKindInFileOrder) {
  auto value = engine::parsePropertyList(plist(R"(
    <dict>
      <key>text</key><string>a &amp; b</string>
      <key>count</key><integer>-42</integer>
      <key>ratio</key><real>0.5</real>
      <key>yes</key><true/>
      <key>no</key><false/>
      <key>list</key><array><integer>1</integer><dict><key>deep</key><string>x</string></dict></array>
      <key>empty</key><dict/>
    </dict>)"));
  // The checks below dereference the result, so the test has to stop here if parsing failed.
  ASSERT_TRUE(value);
  ASSERT_TRUE(value->isDictionary());
  const auto& entries = value->entries();
  ASSERT_EQ(entries.size(), 7u);
  // The first and last keys show that entries keep the order of the file rather than being sorted:
  // sorted, "count" would come first.
  EXPECT_EQ(entries[0].first, "text");
  EXPECT_EQ(entries[6].first, "empty");
  EXPECT_EQ(value->find("text")->asString(), "a & b");
  EXPECT_EQ(value->find("count")->asInt(), -42);
  EXPECT_FLOAT_EQ(value->find("ratio")->asFloat(), 0.5f);
  EXPECT_TRUE(value->find("yes")->asBool());
  EXPECT_FALSE(value->find("no")->asBool());
  const PlistValue* list = value->find("list");
  ASSERT_EQ(list->items().size(), 2u);
  EXPECT_EQ(list->items()[1].find("deep")->asString(), "x");
  EXPECT_EQ(value->find("missing"), nullptr);
}

TEST(PropertyList, NumbersWrittenAsTextReadAsNumbers) {
  auto value = engine::parsePropertyList(plist("<dict><key>x</key><string>12.5</string></dict>"));
  ASSERT_TRUE(value);
  EXPECT_FLOAT_EQ(value->find("x")->asFloat(), 12.5f);
  // Read as an integer, the text loses its fraction: 12.5 gives 12, not a failure or 0.
  EXPECT_EQ(value->find("x")->asInt(), 12);
}

// Only a fragment of the message is compared, so the rest of its wording can change freely.
struct MalformedCase {
  const char* name;
  std::string text;
  const char* errorFragment;
};

class MalformedPropertyList : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedPropertyList, GivesNothingWithAReason) {
  std::string error;
  EXPECT_FALSE(engine::parsePropertyList(GetParam().text, &error));
  EXPECT_NE(error.find(GetParam().errorFragment), std::string::npos) << error;
}

// MismatchedTags is not well-formed XML, and its error gives a byte position. The other cases are
// well-formed but break the rules of a property list. NoPlistElement skips the plist helper,
// because the helper would add the very element that has to be absent.
INSTANTIATE_TEST_SUITE_P(
    Documents, MalformedPropertyList,
    ::testing::Values(MalformedCase{"MismatchedTags", plist("<dict><key>a</key><string>x</dict>"), "at byte"},
                      MalformedCase{"NoPlistElement", "<dict/>", "no <plist>"},
                      MalformedCase{"EmptyPlist", plist(""), "empty"},
                      MalformedCase{"KeyWithoutValue", plist("<dict><key>a</key></dict>"), "no value"},
                      MalformedCase{"ValueWithoutKey", plist("<dict><string>a</string></dict>"), "expected <key>"},
                      MalformedCase{"UnknownElement", plist("<dict><key>a</key><colour/></dict>"), "unknown"}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) { return std::string(info.param.name); });

TEST(PropertyList, DeepNestingIsRefused) {
  std::string body;
  for (int i = 0; i < 100; ++i) body += "<array>";
  // Closing every array keeps the document well-formed, so its 100 levels are the only reason to
  // refuse it.
  for (int i = 0; i < 100; ++i) body += "</array>";
  std::string error;
  EXPECT_FALSE(engine::parsePropertyList(plist(body), &error));
  EXPECT_NE(error.find("deep"), std::string::npos);
}

}  // namespace
