#include "package/QKPackageWriter.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <msgpack.hpp>
#include <stdexcept>
#include <unordered_map>

#include "model/QKModel.h"
#include "model/QKPackedMap.h"
#include "package/QKKeyDictionary.h"

namespace {

// Key-collection mode for the length of one collection, also when a pack operation throws.
class KeyCollection {
 public:
  KeyCollection() { keyCollectionMode = true; }
  ~KeyCollection() { keyCollectionMode = false; }
  KeyCollection(const KeyCollection&) = delete;
  KeyCollection& operator=(const KeyCollection&) = delete;
};

template <class Pack>
std::vector<std::uint8_t> packBytes(Pack&& pack) {
  msgpack::zone zone;
  QKPackedMap map(zone);
  pack(map);
  msgpack::sbuffer buffer;
  msgpack::pack(buffer, map.toObject());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
  return std::vector<std::uint8_t>(bytes, bytes + buffer.size());
}

zip_uint16_t zipEncryptionMethod(QKPackageEncryption encryption) {
  switch (encryption) {
    case QKPackageEncryption::kAes256:
      return ZIP_EM_AES_256;
    case QKPackageEncryption::kTraditional:
      return ZIP_EM_TRAD_PKWARE;
    case QKPackageEncryption::kNone:
      break;
  }
  return ZIP_EM_NONE;
}

}  // namespace

std::set<std::string> collectKeyNames(const std::vector<std::shared_ptr<QKModel>>& models) {
  std::set<std::string>& names = keyNameSet();
  names.clear();
  for (const std::shared_ptr<QKModel>& model : models) model->registerKeys();
  // Pack operations that turn names into ids themselves need the declared names first.
  rebuildKeyDictionaryFor(names);
  {
    KeyCollection collecting;
    msgpack::zone zone;
    for (const std::shared_ptr<QKModel>& model : models) {
      QKPackedMap attributes(zone);
      model->packAttributes(attributes);
      QKPackedMap connections(zone);
      model->packConnections(connections);
    }
  }
  std::set<std::string> collected = names;
  rebuildKeyDictionaryFor(collected);
  return collected;
}

std::vector<std::uint8_t> packModelAttributes(const QKModel& model) {
  return packBytes([&model](QKPackedMap& map) { model.packAttributes(map); });
}

std::vector<std::uint8_t> packModelConnections(const QKModel& model) {
  return packBytes([&model](QKPackedMap& map) { model.packConnections(map); });
}

std::vector<QKPackFile> makePackFiles(const std::vector<std::shared_ptr<QKModel>>& models) {
  const std::vector<std::string> lines = layOutKeyNames(collectKeyNames(models));
  // Scrambled with the key the player makes when it reads the list back, from the general
  // settings' "User ID".
  std::vector<QKPackFile> files;
  files.push_back({"Keys.pack", writeKeysDictionary(lines)});
  rebuildKeyDictionary(readKeysDictionary(files.front().bytes.data(), files.front().bytes.size()));

  std::vector<std::string> stems;
  std::unordered_map<std::string, int> instances;
  for (const std::shared_ptr<QKModel>& model : models) {
    const std::string className = model->className();
    stems.push_back(className + "." + std::to_string(instances[className]++));
  }
  for (std::size_t i = 0; i < models.size(); ++i) {
    files.push_back({stems[i] + ".attributes.pack", packModelAttributes(*models[i])});
  }
  for (std::size_t i = 0; i < models.size(); ++i) {
    files.push_back({stems[i] + ".connections.pack", packModelConnections(*models[i])});
  }
  return files;
}

void writePackageArchive(const std::filesystem::path& path, const std::vector<QKPackFile>& files,
                         QKPackageEncryption encryption, const std::string& password) {
  int openError = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &openError);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, openError);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error("Unable to create " + path.string() + ": " + text);
  }
  const zip_uint16_t method = zipEncryptionMethod(encryption);
  for (const QKPackFile& file : files) {
    // The archive reads the bytes when it is closed; `files` outlives that.
    zip_source_t* source = zip_source_buffer(archive, file.bytes.data(), file.bytes.size(), 0);
    zip_int64_t index = source ? zip_file_add(archive, file.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      if (source) zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("Unable to add " + file.name + " to the package");
    }
    if (method != ZIP_EM_NONE && zip_file_set_encryption(archive, index, method, password.c_str()) != 0) {
      zip_discard(archive);
      throw std::runtime_error("Unable to encrypt " + file.name);
    }
  }
  if (zip_close(archive) != 0) {
    zip_error_t* error = zip_get_error(archive);
    std::string text = zip_error_strerror(error);
    zip_discard(archive);
    throw std::runtime_error("Unable to write " + path.string() + ": " + text);
  }
}

void writePackFolder(const std::filesystem::path& folder, const std::vector<QKPackFile>& files) {
  for (const QKPackFile& file : files) {
    std::ofstream out(folder / file.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    if (!out) throw std::runtime_error("Unable to write " + (folder / file.name).string());
  }
}
