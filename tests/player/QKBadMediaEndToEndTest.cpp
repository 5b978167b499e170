// The real player on the sample game with one of its media files replaced by a bomb: a mesh of
// too many faces or bytes, an atlas image of too many pixels; or left out of the copy: an atlas's
// image or list, a font or its page, a sprite's frame, the shader or start-up script folder. Each
// is refused with one line that names it (a file left out: by its whole path, with what to do),
// the game goes on (the menu's button opens the 3D scene, whose background shows), the player
// ends on SIGTERM with 0, and its peak memory stays under a bound far below what decoding or
// keeping the bomb would take.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QKBuildSettings.h"
#include "package/QKModelController.h"
#include "player/PaceDeadline.h"
#include "player/PlayerTestSupport.h"
#include "player/ProgramRun.h"
#include "player/SampleGameScreen.h"
#include "qkpack/QKPackCommands.h"

// Its own namespace: the unity build puts this file beside the other end-to-end tests.
namespace {
namespace badmedia {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using namespace samplescreen;

// The menu's background, away from every object, and its button of the 3D scene.
constexpr int kBackgroundX = 50;
constexpr int kBackgroundY = 590;
constexpr int kSpaceButtonX = 568;
constexpr int kSpaceButtonY = 290;
// The menu's button of the 2D world, and the world's background.
constexpr int kArcadeButtonX = 568;
constexpr int kArcadeButtonY = 45;
const Rgb kWorldBackground{128, 84, 40};

// The player under the sanitizers peaks at 350 to 450 MiB on the sample game, and at about
// 700 MiB drawing 300,000 faces. One copy of the image bomb's pixels is 1 GiB; the mesh bomb cost
// about 2.5 KiB a face, 2.5 GiB, before it had a budget.
constexpr long kPeakMemoryBoundKib = 1024L * 1024;

// "v" lines of one triangle, then `faces` faces that all use it: 8 bytes a face.
void writeFaces(const std::filesystem::path& path, std::uint64_t faces) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "v 0 0 0\nv 0.001 0 0\nv 0 0.001 0\n";
  const std::string block = [] {
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += "f 1 2 3\n";
    return lines;
  }();
  for (std::uint64_t written = 0; written < faces; written += 1000) out << block;
}

void bigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void appendChunk(std::string& png, const char* type, const std::string& data) {
  bigEndian32(png, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type) + data;
  png += typed;
  bigEndian32(png, static_cast<std::uint32_t>(
                       crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// A valid grey PNG of side × side black pixels: a few hundred kilobytes that decode to 4 bytes a
// pixel.
void writeSquarePng(const std::filesystem::path& path, std::uint32_t side) {
  std::string header;
  bigEndian32(header, side);
  bigEndian32(header, side);
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter, no interlace
  z_stream stream{};
  ASSERT_EQ(deflateInit(&stream, Z_BEST_SPEED), Z_OK);
  const std::vector<Bytef> row(side + 1, 0);  // the filter byte and the row
  std::string compressed;
  std::vector<Bytef> out(1 << 16);
  for (std::uint32_t y = 0; y <= side; ++y) {
    const bool last = y == side;
    stream.next_in = last ? nullptr : const_cast<Bytef*>(row.data());
    stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      compressed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  std::string png = "\x89PNG\r\n\x1a\n";
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", compressed);
  appendChunk(png, "IEND", "");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << png;
}

// A frame list without the frame of `sprite`: its key and the frame's dictionary taken out.
void dropFrame(const std::filesystem::path& list, const std::string& sprite) {
  std::ifstream in(list, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const std::size_t key = text.find("<key>" + sprite + "</key>");
  ASSERT_NE(key, std::string::npos) << sprite;
  const std::size_t end = text.find("</dict>", key);
  ASSERT_NE(end, std::string::npos);
  text.erase(key, end + 7 - key);
  std::ofstream(list, std::ios::binary | std::ios::trunc) << text;
}

// Where the sample reads the file: the menu, the 3D scene its button opens, or the 2D world the
// menu's Arcade button opens.
enum class ReadBy { kMenu, kSpace, kWorld };

void removeFile(const std::filesystem::path& path) { ASSERT_TRUE(std::filesystem::remove(path)) << path; }

constexpr char kCopyAtlasesAgain[] = "copy the export's data/atlases again";
constexpr char kCopyFontsAgain[] = "copy the export's data/fonts again";
constexpr char kNoSuchFile[] = "\" (No such file or directory): ";

struct BadMedia {
  const char* name;
  const char* file;  // in the game's folder
  void (*write)(const std::filesystem::path& path);
  ReadBy readBy;
  const char* refusal;             // the refusal line's text after the file's name; null: nothing is said
  const char* whatToDo = nullptr;  // the refusal line's end
  const char* listed = nullptr;    // the load's own line that lists the file, which says nothing about it
  const char* unsaid = nullptr;    // a text no line has: what the missing file would otherwise bring
};

const BadMedia kBadMedia[] = {
    {"MeshOfTooManyFaces", "data/meshes/QKModelMesh_ID120.obj",
     [](const std::filesystem::path& path) { writeFaces(path, qk::buildsettings::kMeshMaxFaces + 1000); },
     ReadBy::kSpace, "\" is refused: more than 1000000 faces, the most a mesh file may have"},
    {"MeshFileOfTooManyBytes", "data/meshes/QKModelMesh_ID121.obj",
     [](const std::filesystem::path& path) {
       std::ofstream(path, std::ios::trunc).close();
       std::filesystem::resize_file(path, qk::buildsettings::kMeshMaxBytes + 1);  // sparse: nothing is written
     },
     ReadBy::kSpace, "\" is refused: 67108865 bytes, more than the 67108864 a mesh file may have"},
    {"MeshOf300000FacesWithinTheBudget", "data/meshes/QKModelMesh_ID120.obj",
     [](const std::filesystem::path& path) { writeFaces(path, 300000); }, ReadBy::kSpace, nullptr},
    {"AtlasOf16384By16384Pixels", "data/atlases/atlas_ID80.png",
     [](const std::filesystem::path& path) { writeSquarePng(path, 16384); }, ReadBy::kMenu,
     "\" is refused: 16384 × 16384 pixels"},
    // A maker's media left out of the copy: one line names each missing file, whatever uses it.
    {"AtlasImageMissing", "data/atlases/atlas_ID80.png",
     [](const std::filesystem::path& path) { std::filesystem::remove(path); }, ReadBy::kMenu, kNoSuchFile,
     kCopyAtlasesAgain},
    {"AtlasListMissing", "data/atlases/atlas_ID80.plist",
     [](const std::filesystem::path& path) { std::filesystem::remove(path); }, ReadBy::kMenu, kNoSuchFile,
     kCopyAtlasesAgain, "data/atlases/atlas_ID80.plist"},
    {"FontFileMissing", "data/fonts/QKModelFont_ID5.fnt",
     [](const std::filesystem::path& path) { std::filesystem::remove(path); }, ReadBy::kMenu, "\": ", kCopyFontsAgain},
    {"FontPageMissing", "data/fonts/QKModelFont_ID5.png",
     [](const std::filesystem::path& path) { std::filesystem::remove(path); }, ReadBy::kMenu, kNoSuchFile,
     kCopyFontsAgain},
    {"SpriteMissingFromItsAtlasList", "data/atlases/atlas_ID80.plist",
     [](const std::filesystem::path& path) { dropFrame(path, "QKModelSprite_ID60"); }, ReadBy::kMenu,
     "\" has no frame \"QKModelSprite_ID60\": ", kCopyAtlasesAgain, "data/atlases/atlas_ID80.plist"},
    // Media files of every other kind left out: each named once, however many objects use it.
    {"MeshMissing", "data/meshes/QKModelMesh_ID121.obj", removeFile, ReadBy::kSpace, kNoSuchFile,
     "copy the export's data/meshes again"},
    {"ParticleEffectMissing", "data/effects/QKModelComponentParticles_ID331.pu", removeFile, ReadBy::kSpace,
     kNoSuchFile, "copy the export's data/effects again"},
    {"ParticleMaterialsMissing", "pu_example.material", removeFile, ReadBy::kSpace, kNoSuchFile,
     "copy the export's pu_example.material beside qkplayer", nullptr, "\": no material \""},
    {"LightMapMissing", "data/fx/lightMap.png", removeFile, ReadBy::kWorld, kNoSuchFile,
     "copy the export's data/fx again"},
    // A trail's and a particle emitter's own images: the file named, not the stand-in.
    {"TrailImageMissing", "data/images/QKModelSprite_ID4011.png", removeFile, ReadBy::kWorld, kNoSuchFile,
     "copy the export's data/images again", nullptr, "trailMap.png"},
    {"SparksImageMissing", "data/images/QKModelSprite_ID4013.png", removeFile, ReadBy::kWorld, kNoSuchFile,
     "copy the export's data/images again"},
    {"MirrorShaderMissing", "data/shaders/WaterReflection.fsh", removeFile, ReadBy::kWorld, kNoSuchFile,
     "copy the export's data/shaders again"},
    // The loading picture is optional: nothing is said of it.
    {"LoadingPictureLeftOut", "Default.png", removeFile, ReadBy::kSpace, nullptr},
    // What comes beside the player: the 3D materials' shaders (from the export), the start-up
    // scripts (from the player's layout).
    {"ShaderFolderMissing", "shaders", [](const std::filesystem::path& path) { std::filesystem::remove_all(path); },
     ReadBy::kSpace, " beside qkplayer; copy the export's shaders folder there",
     "copy the export's shaders folder there"},
    {"StartupScriptFolderMissing", "scripts",
     [](const std::filesystem::path& path) { std::filesystem::remove_all(path); }, ReadBy::kMenu,
     " beside qkplayer: the player's installation is incomplete; ",
     "lay the player out whole again (cmake --install BUILD --prefix FOLDER)"},
};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

class BadMediaEndToEnd : public samplescreen::PlayerCasesOnScreen<BadMedia> {
 protected:
  static void SetUpTestSuite() { startScreen("bad-media"); }

  // The sample game (loose packs, its media and the start-up scripts) beside the player.
  std::filesystem::path makeSampleGame() { return layOutCase(PlayerGame::sampleDescription()); }

  bool waitForColor(int x, int y, const Rgb& expected) {
    for (PaceDeadline deadline(240s); deadline.pending(); std::this_thread::sleep_for(20ms)) {
      const std::optional<Rgb> seen = xvfb_->meanColor(kWindowX + x - 3, kWindowY + (kWindowHeight - y) - 3, 6, 6);
      if (seen && std::abs(seen->r - expected.r) <= 12 && std::abs(seen->g - expected.g) <= 12 &&
          std::abs(seen->b - expected.b) <= 12) {
        return true;
      }
      if (player_->wait(0ms)) return false;
    }
    return false;
  }

  bool waitForLine(const std::string& part) {
    for (PaceDeadline deadline(240s); deadline.pending(); std::this_thread::sleep_for(50ms)) {
      if (player_->standardError().find(part) != std::string::npos) return true;
      if (player_->wait(0ms)) return false;
    }
    return false;
  }
};

TEST_P(BadMediaEndToEnd, IsRefusedWithOneLineAndThePlayerStaysSmallAndQuits) {
  const BadMedia& media = GetParam();
  ASSERT_TRUE(xvfb_->running()) << "Xvfb did not start (scripts/setup.sh installs it)";
  const std::filesystem::path game = makeSampleGame();
  media.write(game / media.file);
  player_ = std::make_unique<Program>(game / "qkplayer", std::vector<std::string>{}, environment(), folder_);
  ASSERT_TRUE(player_->started());

  const std::string fileName = std::filesystem::path(media.file).filename().string();
  if (media.readBy != ReadBy::kMenu) {
    ASSERT_TRUE(waitForColor(kBackgroundX, kBackgroundY, kMenu)) << player_->standardError();
  } else {
    // The menu's background is drawn from the atlas: the menu is known by its line.
    EXPECT_TRUE(waitForLine(fileName + media.refusal)) << player_->standardError();
    ASSERT_TRUE(waitForLine("Screen On Enter: Menu")) << player_->standardError();
  }
  // The game goes on: the menu's button opens the 3D scene (or the 2D world), with or without
  // what the refused file was for.
  const bool world = media.readBy == ReadBy::kWorld;
  EXPECT_EQ(
      runToEnd("/usr/bin/xdotool",
               {"mousemove", std::to_string(kWindowX + (world ? kArcadeButtonX : kSpaceButtonX)),
                std::to_string(kWindowY + kWindowHeight - (world ? kArcadeButtonY : kSpaceButtonY)), "click", "1"},
               environment(), 30s),
      0);
  EXPECT_TRUE(waitForColor(kBackgroundX, kBackgroundY, world ? kWorldBackground : kSpace)) << player_->standardError();
  std::this_thread::sleep_for(1s);  // a few frames more: nothing reads the file again
  const long peakMemoryKib = player_->peakMemoryKib();
  player_->terminate();
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "SIGTERM did not end the player";
  EXPECT_EQ(*code, 0) << player_->standardError();

  const std::string log = player_->standardError();
  // The lines that name the file, but for the load's own listing of it.
  std::vector<std::string> naming;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(fileName) != std::string::npos && (media.listed == nullptr || line != media.listed)) {
      naming.push_back(line);
    }
  }
  if (media.refusal != nullptr) {
    EXPECT_EQ(occurrences(log, fileName + media.refusal), 1u) << log;
    ASSERT_EQ(naming.size(), 1u) << "one line names the file\n" << log;
    if (media.whatToDo != nullptr) {
      // By its whole path, and says what to do.
      EXPECT_NE(naming[0].find((game / media.file).string() + media.refusal), std::string::npos) << naming[0];
      const std::string end = media.whatToDo;
      EXPECT_EQ(naming[0].substr(naming[0].size() - std::min(naming[0].size(), end.size())), end) << naming[0];
    }
  } else {
    EXPECT_EQ(naming.size(), 0u) << log;
  }
  if (media.unsaid != nullptr) {
    EXPECT_EQ(log.find(media.unsaid), std::string::npos) << log;
  }
  EXPECT_GT(peakMemoryKib, 0) << "the player's memory could not be read";
  EXPECT_LE(peakMemoryKib, kPeakMemoryBoundKib) << "peak memory in KiB";
  std::cout << "peak memory: " << peakMemoryKib / 1024 << " MiB\n";
}

INSTANTIATE_TEST_SUITE_P(Bombs, BadMediaEndToEnd, ::testing::ValuesIn(kBadMedia),
                         [](const ::testing::TestParamInfo<BadMedia>& info) { return std::string(info.param.name); });

}  // namespace badmedia
}  // namespace
