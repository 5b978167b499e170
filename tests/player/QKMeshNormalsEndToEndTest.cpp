// The real player on the sample game with its floor and crate meshes written without normals,
// as most public .obj models are: the 3D scene draws them lit as it draws the sample's own
// (before, they drew black under the lit material), says nothing about them, and the player
// ends on SIGTERM with 0. A crate mesh with what the reader leaves out or does not use is said
// once, however many entities show it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player/PlayerEndToEnd.h"
#include "player/PlayerTestSupport.h"

namespace {
namespace meshnormals {

// The .obj text without its "vn" lines and without the normal of each face corner ("1//2" and
// "1/3/2" become "1" and "1/3").
std::string withoutNormals(const std::string& obj) {
  std::istringstream lines(obj);
  std::ostringstream out;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("vn ", 0) == 0) continue;
    if (line.rfind("f ", 0) == 0) {
      std::istringstream words(line.substr(2));
      out << 'f';
      for (std::string word; words >> word;) {
        const std::size_t first = word.find('/');
        const std::size_t second = first == std::string::npos ? first : word.find('/', first + 1);
        if (second != std::string::npos) word.erase(second == first + 1 ? first : second);
        out << ' ' << word;
      }
      out << '\n';
      continue;
    }
    out << line << '\n';
  }
  return out.str();
}

using MeshNormalsEndToEnd = PlayerEndToEnd;

TEST_F(MeshNormalsEndToEnd, FloorAndCrateWithoutNormalsAreLitInTheSample3DScene) {
  // A lit place of the floor near the camera, where the sun's light through the top of the left
  // crate meets the floor, and the left crate's front (the sample's camera, sun and crate;
  // window points, y up).
  constexpr Place kLitFloor{350, 266};
  constexpr Place kCrateShadow{398, 311};
  constexpr Place kCrateFront{455, 310};
  const auto brightness = [](const Rgb& c) { return c.r + c.g + c.b; };
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  for (const char* mesh : {"data/meshes/QKModelMesh_ID120.obj", "data/meshes/QKModelMesh_ID121.obj"}) {
    const std::string obj = PlayerGame::readText(game / mesh);
    ASSERT_NE(obj.find("vn "), std::string::npos) << mesh << " gives normals of its own";
    std::ofstream(game / mesh, std::ios::binary | std::ios::trunc) << withoutNormals(obj);
  }
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  const PaceDeadline deadline(60s);
  Rgb shadow;
  Rgb lit;
  Rgb crate;
  const auto seenLit = [&] {
    return brightness(lit) > 300 && brightness(shadow) * 10 < brightness(lit) * 7 && brightness(crate) > 150 &&
           crate.r > crate.b + 40;
  };
  do {
    std::this_thread::sleep_for(50ms);
    shadow = colorAt(kCrateShadow);
    lit = colorAt(kLitFloor);
    crate = colorAt(kCrateFront);
  } while (deadline.pending() && !seenLit());
  // The floor in the sun: about (196, 196, 206); its ambient light alone gives (50, 50, 60).
  EXPECT_GT(brightness(lit), 300) << text(lit);
  EXPECT_LT(brightness(shadow) * 10, brightness(lit) * 7) << "shadow " << text(shadow) << ", lit " << text(lit);
  // The crate's brown (its material's colour, 0.70, 0.45, 0.20) in the sun's light: about
  // (110, 81, 46); in the ambient light alone (45, 33, 21).
  EXPECT_GT(brightness(crate), 150) << text(crate);
  EXPECT_GT(crate.r, crate.b + 40) << text(crate);
  EXPECT_EQ(player_->standardError().find("Bundle3D"), std::string::npos) << player_->standardError();
  endPlayer();
}

// The sample's crate without normals, with a colour after each vertex, a face past its last
// vertex, a face naming a normal it lacks, and a star of 40 corners inside it, named counting
// back from its last vertex.
std::string crateWithNotes(const std::string& crate) {
  std::istringstream lines(withoutNormals(crate));
  std::ostringstream out;
  for (std::string line; std::getline(lines, line);) out << line << (line.rfind("v ", 0) == 0 ? " 1 0 0\n" : "\n");
  out << "f 1 2 99\nf 1//9 4//9 3//9 2//9\n";
  for (int i = 0; i < 40; ++i) {
    const double radius = i % 2 == 0 ? 0.2 : 0.1;
    out << "v " << radius * std::cos(i * 3.14159265 / 20) << " 0 " << radius * std::sin(i * 3.14159265 / 20) << '\n';
  }
  out << 'f';
  for (int i = 40; i >= 1; --i) out << " -" << i;
  out << '\n';
  return out.str();
}

TEST_F(MeshNormalsEndToEnd, WhatACrateMeshLeavesOutIsSaidOnceForAllItsEntities) {
  constexpr Place kCrateFront{455, 310};
  const auto brightness = [](const Rgb& c) { return c.r + c.g + c.b; };
  const std::filesystem::path game = makeGame(PlayerGame::sampleDescription(), false);
  const std::filesystem::path crate = game / "data/meshes/QKModelMesh_ID121.obj";
  const std::string written = crateWithNotes(PlayerGame::readText(crate));
  std::ofstream(crate, std::ios::binary | std::ios::trunc) << written;
  startPlayer(game);
  ASSERT_TRUE(waitFor(kBackground, kMenu).has_value());
  click(kSpaceButton);
  ASSERT_TRUE(waitFor(kBackground, kSpace).has_value());
  // The crate drawn lit (brown, not the floor's grey behind it).
  const auto lit = [&](const Rgb& c) { return brightness(c) > 150 && c.r > c.b + 40; };
  Rgb front;
  for (PaceDeadline deadline(60s); deadline.pending() && !lit(front);) {
    std::this_thread::sleep_for(50ms);
    front = colorAt(kCrateFront);
  }
  EXPECT_TRUE(lit(front)) << text(front);
  player_->terminate();
  const std::optional<int> code = player_->wait(60s);
  ASSERT_TRUE(code.has_value()) << "SIGTERM did not end the player";
  EXPECT_EQ(*code, 0) << player_->standardError();

  const std::string log = player_->standardError();
  const std::string name = "Bundle3D: \"" + std::filesystem::canonical(crate).string() + "\": ";
  const std::vector<std::string> notes{
      name + "1 face left out: under 3 corners, or vertices or texture coordinates it lacks; export it again\n",
      name + "normals computed for 1 face naming normals it lacks; export it again\n",
      name + "1 concave face of over 32 corners or with crossing edges split as fans; export as triangles\n",
      name + "vertex colours not used (materials take the .mtl colour); bake them into a texture\n",
  };
  std::size_t lines = 0;
  for (std::size_t at = log.find("Bundle3D"); at != std::string::npos; at = log.find("Bundle3D", at + 1)) ++lines;
  EXPECT_EQ(lines, notes.size()) << log;
  for (const std::string& note : notes) EXPECT_NE(log.find(note), std::string::npos) << note << log;
}

}  // namespace meshnormals
}  // namespace
