#include "player/PlayerTestSupport.h"

#include <fstream>
#include <iterator>

std::string PlayerGame::readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
