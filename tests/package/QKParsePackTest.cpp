// Packs written byte by byte here, without the package writer, so that a writer and a
// reader sharing a mistake cannot hide it. Key ids: 42 "id", 33 "Class Name" (the fixed
// ids, which hold before any dictionary exists).
#include <gtest/gtest.h>

#include <msgpack.hpp>

#include "models/QKModelGeneralSettings.h"
#include "models/QKModelResources.h"
#include "package/QKKeyDictionary.h"
#include "package/QKPackStream.h"
#include "package/TestGame.h"
#include "support/LogCapture.h"
#include "support/TestModels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes fixstr(const std::string& s) {  // a fixstr
  Bytes bytes = {static_cast<std::uint8_t>(0xa0 | s.size())};
  return bytes + Bytes(s.begin(), s.end());
}

// {"id": id, "Class Name": className}
Bytes modelMap(std::uint8_t id, const std::string& className) {
  return Bytes{0x82, 0x2a, id, 0x21} + fixstr(className);
}

class ParsePack : public DataLayerTest {
 protected:
  static void parse(const Bytes& bytes, int phase = 0) { controller()->parsePack(bytes.data(), bytes.size(), phase); }
  static std::string classOf(std::uint32_t id) {
    std::shared_ptr<QKModel> model = controller()->getModel(id);
    return model ? model->className() : "none";
  }
};

TEST_F(ParsePack, FixedIdsGiveIdAndClassBeforeAnyDictionary) {
  parse(modelMap(7, "QKModelFont"));
  EXPECT_EQ(classOf(7), "QKModelFont");
  EXPECT_EQ(controller()->getModels(QKModelFont::staticTypeId()).size(), 1u);
}

TEST_F(ParsePack, ReadsMapsBackToBackUntilNil) {
  LogCapture log;
  parse(modelMap(7, "QKModelFont") + modelMap(8, "QKModelSound") + Bytes{0xc0} + modelMap(9, "QKModelFont"));
  EXPECT_EQ(classOf(7), "QKModelFont");
  EXPECT_EQ(classOf(8), "QKModelSound");
  EXPECT_EQ(classOf(9), "none");
  EXPECT_TRUE(log.contains("end"));
}

TEST_F(ParsePack, ObjectsWithoutIdOrClassAreSkipped) {
  parse(Bytes{0x81, 0x21} + fixstr("QKModelFont") + Bytes{0x81, 0x2a, 0x09} + Bytes{0x80});
  EXPECT_TRUE(controller()->registeredModels().empty());
}

TEST_F(ParsePack, UnknownClassLeavesTheRegisteredModelOfItsId) {
  parse(modelMap(7, "QKModelFont"));
  std::shared_ptr<QKModel> font = controller()->getModel(7);
  parse(modelMap(7, "QKModelNoSuchClass"));
  EXPECT_EQ(controller()->getModel(7), font);
}

TEST_F(ParsePack, KnownClassReplacesTheRegisteredModelOfItsId) {
  parse(modelMap(7, "QKModelFont"));
  parse(modelMap(7, "QKModelSound"));
  EXPECT_EQ(classOf(7), "QKModelSound");
  EXPECT_TRUE(controller()->getModels(QKModelFont::staticTypeId()).empty());
}

TEST_F(ParsePack, SecondGeneralSettingsReplaceTheSingleton) {
  parse(modelMap(3, "QKModelGeneralSettings"));
  std::shared_ptr<QKModel> first = controller()->getModel(3);
  ASSERT_EQ(first, QKModelGeneralSettings::getInstance());
  parse(modelMap(3, "QKModelGeneralSettings"));
  EXPECT_NE(controller()->getModel(3), first);
  EXPECT_EQ(controller()->getModel(3), QKModelGeneralSettings::getInstance());
  EXPECT_EQ(controller()->getModels(QKModelGeneralSettings::staticTypeId()).size(), 1u);
}

TEST_F(ParsePack, ConnectionsPassLinksChildrenAndSkipsUnknownIds) {
  rebuildKeyDictionaryFor({"children"});  // "children" on line 0
  parse(modelMap(7, "QKModelFont") + modelMap(8, "QKModelFont"));
  parse(Bytes{0x82, 0x2a, 0x07, 0x00, 0x92, 0x08, 0x63} + Bytes{0x82, 0x2a, 0x63, 0x00, 0x91, 0x07}, 1);
  ASSERT_EQ(controller()->getModel(7)->children().size(), 1u);
  EXPECT_EQ(controller()->getModel(7)->children()[0]->id(), 8u);
  EXPECT_TRUE(controller()->getModel(8)->children().empty());
}

// Data a pack must not hold: each throws msgpack's error of its kind.
struct DamagedPack {
  const char* name;
  Bytes bytes;
  const char* error;
};

const DamagedPack kDamagedPacks[] = {
    {"NotAMap", {0x91, 0x01}, "std::bad_cast"},
    {"NegativeId", Bytes{0x82, 0x2a, 0xff, 0x21} + fixstr("QKModelFont"), "std::bad_cast"},
    {"TextId", Bytes{0x82, 0x2a} + fixstr("7") + Bytes{0x21} + fixstr("QKModelFont"), "std::bad_cast"},
    {"IdBeyond32Bits", Bytes{0x82, 0x2a, 0xcf, 0, 0, 0, 1, 0, 0, 0, 0, 0x21} + fixstr("QKModelFont"), "std::bad_cast"},
    {"ClassNameNotText", {0x82, 0x2a, 0x07, 0x21, 0x05}, "std::bad_cast"},
    {"TextKey", Bytes{0x81} + fixstr("id") + Bytes{0x07}, "std::bad_cast"},
    {"EndsInsideAMap", {0x82, 0x2a, 0x07}, "insufficient bytes"},
    {"UnusedByte", {0xc1}, "parse error"},
};

class DamagedPackTest : public ParsePack, public ::testing::WithParamInterface<DamagedPack> {};

TEST_P(DamagedPackTest, Throws) {
  try {
    parse(GetParam().bytes);
    FAIL() << "no exception";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(Packs, DamagedPackTest, ::testing::ValuesIn(kDamagedPacks),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the stream's limits ---------------------------------------------------------------------------

Bytes nestedArrays(std::size_t depth) { return Bytes(depth, 0x91) + Bytes{0x01}; }

std::size_t objectsIn(const Bytes& bytes) {
  msgpack::zone zone;
  QKPackStream stream(bytes.data(), bytes.size(), zone);
  std::size_t count = 0;
  for (; !stream.atEnd(); ++count) stream.next();
  return count;
}

// The stream unpacks a short rest at once and checks a longer one first: every case runs
// both ways, the longer with objects behind it.
Bytes beyondDirectUnpack(const Bytes& bytes) { return bytes + Bytes(QKPackStream::kDirectUnpackBytes, 0x01); }

TEST(PackStream, ReadsObjectsBackToBack) {
  EXPECT_EQ(objectsIn(Bytes{0x01, 0xc0, 0x80} + nestedArrays(3)), 4u);
  EXPECT_EQ(objectsIn(beyondDirectUnpack(Bytes{0x01, 0xc0, 0x80} + nestedArrays(3))),
            4u + QKPackStream::kDirectUnpackBytes);
  EXPECT_EQ(objectsIn({}), 0u);
  msgpack::zone zone;
  EXPECT_EQ(QKPackStream(nullptr, 5, zone).atEnd(), true);
}

TEST(PackStream, TextsOfALongPackAreRead) {
  // {0: "a text of 600 bytes"}: the rest is too long to be unpacked unchecked.
  const std::string text(600, 'x');
  Bytes bytes = {0x81, 0x00, 0xda, 0x02, 0x58};
  bytes.insert(bytes.end(), text.begin(), text.end());
  msgpack::zone zone;
  QKPackStream stream(bytes.data(), bytes.size(), zone);
  const msgpack::object object = stream.next();
  ASSERT_EQ(object.type, msgpack::type::MAP);
  EXPECT_EQ(object.via.map.ptr[0].val.as<std::string>(), text);
  EXPECT_TRUE(stream.atEnd());
}

TEST(PackStream, NestingStopsAtTheLimit) {
  EXPECT_EQ(objectsIn(nestedArrays(QKPackStream::kMaxDepth)), 1u);
  EXPECT_THROW(objectsIn(nestedArrays(QKPackStream::kMaxDepth + 1)), msgpack::depth_size_overflow);
  EXPECT_THROW(objectsIn(beyondDirectUnpack(nestedArrays(QKPackStream::kMaxDepth + 1))), msgpack::depth_size_overflow);
  // Maps count as deeply as arrays: {0: {0: ... 1}}.
  Bytes maps;
  for (std::size_t i = 0; i <= QKPackStream::kMaxDepth; ++i) maps = maps + Bytes{0x81, 0x00};
  EXPECT_THROW(objectsIn(maps + Bytes{0x01}), msgpack::depth_size_overflow);
  EXPECT_THROW(objectsIn(beyondDirectUnpack(maps + Bytes{0x01})), msgpack::depth_size_overflow);
}

// Counts that the data cannot hold are refused before msgpack allocates for them: each of
// these would ask for gigabytes.
TEST(PackStream, DeclaredCountsBeyondTheDataAreTruncation) {
  const Bytes claims[] = {
      {0xdd, 0xff, 0xff, 0xff, 0xff},              // array of 2^32 - 1 elements
      {0xdf, 0xff, 0xff, 0xff, 0xff, 0x01, 0x02},  // map of 2^32 - 1 pairs, one present
      {0xdb, 0xff, 0xff, 0xff, 0xff, 'a'},         // text of 2^32 - 1 bytes
      {0xc6, 0xff, 0xff, 0xff, 0xff},              // binary of 2^32 - 1 bytes
      Bytes(32, 0xdd),                             // arrays in arrays, each claiming billions
  };
  for (const Bytes& claim : claims) {
    EXPECT_THROW(objectsIn(claim), msgpack::insufficient_bytes);
    // Filled up with bytes the claims still cannot hold.
    EXPECT_THROW(objectsIn(beyondDirectUnpack(claim)), msgpack::insufficient_bytes);
  }
}

TEST(PackStream, BytesThatAreNoMsgpackAreAParseError) {
  EXPECT_THROW(objectsIn({0x92, 0x01, 0xc1}), msgpack::parse_error);
  EXPECT_THROW(objectsIn(beyondDirectUnpack({0x92, 0x01, 0xc1})), msgpack::parse_error);
}

}  // namespace
