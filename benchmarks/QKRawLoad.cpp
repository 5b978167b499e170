// The yardstick of the load benchmark: the least a program must do to read a game's packs.
// It reads every entry of GAMEDIR/data/data.pkg with libzip (decrypting with the package
// password; encrypted or not) or, without a package, every pack file of GAMEDIR/data, and
// msgpack-unpacks each pack's objects. No model is built, nothing is checked beyond what the
// two libraries check themselves. Prints the number of objects.
//   qk_raw_load GAMEDIR
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <msgpack.hpp>
#include <string>
#include <vector>

#include "QKBuildSettings.h"
#include "engine/base/Base64.h"

namespace {

std::string packagePassword() {
  std::vector<std::uint8_t> enciphered = engine::base64Decode(qk::buildsettings::kStoredPackagePassword);
  const auto& table = qk::buildsettings::kPasswordTable;
  std::string password(enciphered.size(), '\0');
  for (std::size_t i = 0; i < enciphered.size(); ++i) password[i] = static_cast<char>(enciphered[i] ^ table[i % 8]);
  return password;
}

std::size_t unpackAll(const char* data, std::size_t size) {
  std::size_t objects = 0;
  std::size_t offset = 0;
  while (offset < size) {
    msgpack::object_handle handle = msgpack::unpack(data, size, offset);
    if (handle.get().is_nil()) break;
    ++objects;
  }
  return objects;
}

bool isPack(const std::string& name) {
  return name.size() > 5 && name.compare(name.size() - 5, 5, ".pack") == 0 && name != "Keys.pack";
}

std::size_t readPackage(const std::filesystem::path& path) {
  const std::string password = packagePassword();
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) throw std::runtime_error("cannot open " + path.string());
  std::size_t objects = 0;
  std::vector<char> buffer;
  const zip_int64_t entries = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive, i, 0, &stat) != 0) throw std::runtime_error("cannot stat an entry");
    zip_file_t* file = zip_fopen_index_encrypted(archive, i, 0, password.c_str());
    if (file == nullptr) throw std::runtime_error(std::string("cannot open ") + stat.name);
    buffer.resize(stat.size);
    std::size_t got = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(file, buffer.data() + got, buffer.size() - got);
      if (n < 0) throw std::runtime_error(std::string("cannot read ") + stat.name);
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    zip_fclose(file);
    if (isPack(stat.name)) objects += unpackAll(buffer.data(), got);
  }
  zip_discard(archive);
  return objects;
}

std::size_t readFolder(const std::filesystem::path& folder) {
  std::size_t objects = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!isPack(name)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    objects += unpackAll(bytes.data(), bytes.size());
  }
  return objects;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qk_raw_load GAMEDIR\n");
    return 2;
  }
  try {
    const std::filesystem::path data = std::filesystem::path(argv[1]) / "data";
    const std::filesystem::path package = data / "data.pkg";
    std::error_code noPackage;
    const bool packaged = std::filesystem::file_size(package, noPackage) > 0 && !noPackage;
    std::printf("%zu\n", packaged ? readPackage(package) : readFolder(data));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qk_raw_load: %s\n", error.what());
    return 1;
  }
  return 0;
}
