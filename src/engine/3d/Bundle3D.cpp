#include "engine/3d/Bundle3D.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>

#include "QKBuildSettings.h"
#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"

namespace engine {
namespace {

// The file is read in pieces of this size; the quit is asked for every so many lines.
constexpr std::size_t kReadChunkBytes = std::size_t{1} << 16;
constexpr std::size_t kLinesBetweenQuitChecks = std::size_t{1} << 14;

// The folder of a path, with its slash ("" for a bare name).
std::string bundleFolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The next word of `rest` (blanks skip), taken off it; empty at its end.
std::string_view takeWord(std::string_view& rest) {
  std::size_t at = 0;
  while (at < rest.size() && isBlank(rest[at])) ++at;
  std::size_t end = at;
  while (end < rest.size() && !isBlank(rest[end])) ++end;
  std::string_view word = rest.substr(at, end - at);
  rest.remove_prefix(end);
  return word;
}

// What is left of the line without its blanks at both ends.
std::string_view trimmedRest(std::string_view rest) {
  while (!rest.empty() && isBlank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && isBlank(rest.back())) rest.remove_suffix(1);
  return rest;
}

// Numbers the file cannot spell count 0, as other readers take them.
float takeFloat(std::string_view& rest) {
  std::string_view word = takeWord(rest);
  if (!word.empty() && word.front() == '+') word.remove_prefix(1);
  float value = 0.0f;
  std::from_chars(word.data(), word.data() + word.size(), value);
  return value;
}

// The size of a file in bytes, or -1 when it cannot be read.
long long fileSizeOf(const std::string& fullPath, long long* modified = nullptr) {
  struct stat info {};
  if (fullPath.empty() || stat(fullPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  if (modified != nullptr) *modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  return static_cast<long long>(info.st_size);
}

struct ObjMaterial {
  Vec4 diffuse{1.0f, 1.0f, 1.0f, 1.0f};
  std::string diffuseTexture;  // as the .mtl names it
};

// A corner of a face: indices of its position, texture coordinate and normal (−1: none).
struct ObjCorner {
  int position;
  int texCoord;
  int normal;
};

// Files refused for their budget, with the size, time and budget they were refused at: the
// same file read again (a model's physics shape reads its mesh) is refused without a second
// reading or a second line.
class RefusedFiles {
 public:
  bool contains(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_.contains(key);
  }
  void add(std::string key) {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.insert(std::move(key));
  }

 private:
  std::mutex mutex_;
  std::set<std::string> keys_;
};

RefusedFiles& refusedFiles() {
  static RefusedFiles* const files = new RefusedFiles();  // never destroyed: read until exit
  return *files;
}

// Reads an .obj file line by line in pieces, so that what it keeps is the file's vertex
// arrays, its materials and the current line; each whole triangle goes to the caller as it is
// read. Faces that name corners the file has not defined (yet) are left out.
class ObjReader {
 public:
  ObjReader(std::string path, const MeshBudget& budget) : path_(std::move(path)), budget_(budget) {}

  // `face(shape, material, corners)` for each triangle, the shape counted from 0 at each "o"
  // or "g" that follows faces, the material an index of material() or −1. False, with a log
  // line, when the file cannot be read, is beyond the budget or the reading was given up.
  template <class OnFace>
  bool read(OnFace&& face);

  const std::vector<float>& positions() const { return positions_; }
  const std::vector<float>& normals() const { return normals_; }
  const std::vector<float>& texCoords() const { return texCoords_; }
  const ObjMaterial* material(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < materials_.size() ? &materials_[index] : nullptr;
  }
  const std::string& shapeName(std::size_t shape) const { return shapeNames_[shape]; }

 private:
  template <class OnFace>
  bool readLine(std::string_view line, OnFace& face);
  // The corner a face word names ("p", "p/t", "p//n", "p/t/n", negative counting back), or
  // false when it names one the file does not have.
  bool resolveCorner(std::string_view word, ObjCorner& corner) const;
  void readMaterials(std::string_view name);
  // Logs the refusal of the file for `reason` and remembers it; false.
  bool refuse(const std::string& reason);

  std::string path_;
  MeshBudget budget_;
  std::string refusalKey_;
  std::vector<float> positions_;
  std::vector<float> normals_;
  std::vector<float> texCoords_;
  std::vector<ObjMaterial> materials_;
  std::unordered_map<std::string, int> materialIndex_;
  std::vector<std::string> shapeNames_{std::string()};
  bool shapeHasFaces_ = false;
  int currentMaterial_ = -1;
  std::uint64_t faces_ = 0;
  std::vector<ObjCorner> corners_;  // of the current face line
};

bool ObjReader::refuse(const std::string& reason) {
  debugLog("Bundle3D: \"%s\" is refused: %s", path_.c_str(), reason.c_str());
  refusedFiles().add(refusalKey_);
  return false;
}

template <class OnFace>
bool ObjReader::read(OnFace&& face) {
  std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path_);
  long long modified = 0;
  long long size = fileSizeOf(fullPath, &modified);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(size < 0 ? nullptr : std::fopen(fullPath.c_str(), "rb"),
                                                       &std::fclose);
  if (file == nullptr) {
    debugLog("Bundle3D: cannot read \"%s\"", path_.c_str());
    return false;
  }
  refusalKey_ = fullPath + '\n' + std::to_string(size) + '\n' + std::to_string(modified) + '\n' +
                std::to_string(budget_.maxFileBytes) + '\n' + std::to_string(budget_.maxFaces);
  if (refusedFiles().contains(refusalKey_)) return false;
  if (static_cast<unsigned long long>(size) > budget_.maxFileBytes) {
    return refuse(std::to_string(size) + " bytes, more than the " + std::to_string(budget_.maxFileBytes) +
                  " a mesh file may have");
  }
  std::string pending;  // a line not yet ended
  std::vector<char> chunk(kReadChunkBytes);
  std::size_t lines = 0;
  for (;;) {
    std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    std::string_view text(chunk.data(), got);
    bool atEnd = got < chunk.size();
    while (!text.empty()) {
      std::size_t newline = text.find('\n');
      if (newline == std::string_view::npos) {
        pending.append(text);
        break;
      }
      std::string_view line = text.substr(0, newline);
      text.remove_prefix(newline + 1);
      if (!pending.empty()) {
        pending.append(line);
        line = pending;
      }
      if (!readLine(line, face)) return false;
      pending.clear();
      if (++lines % kLinesBetweenQuitChecks == 0 && budget_.interrupted != nullptr && budget_.interrupted()) {
        debugLog("Bundle3D: stopped reading \"%s\": the player is quitting", path_.c_str());
        return false;
      }
    }
    if (atEnd) break;
  }
  if (std::ferror(file.get()) != 0) {
    debugLog("Bundle3D: cannot read \"%s\"", path_.c_str());
    return false;
  }
  return pending.empty() || readLine(pending, face);
}

template <class OnFace>
bool ObjReader::readLine(std::string_view line, OnFace& face) {
  std::string_view rest = line;
  std::string_view keyword = takeWord(rest);
  if (keyword == "v") {
    for (int i = 0; i < 3; ++i) positions_.push_back(takeFloat(rest));
  } else if (keyword == "vn") {
    for (int i = 0; i < 3; ++i) normals_.push_back(takeFloat(rest));
  } else if (keyword == "vt") {
    for (int i = 0; i < 2; ++i) texCoords_.push_back(takeFloat(rest));
  } else if (keyword == "f") {
    corners_.clear();
    bool whole = true;
    for (std::string_view word = takeWord(rest); !word.empty(); word = takeWord(rest)) {
      ObjCorner corner{};
      whole = whole && resolveCorner(word, corner);
      if (whole) corners_.push_back(corner);
    }
    if (!whole || corners_.size() < 3) return true;
    faces_ += corners_.size() - 2;
    if (faces_ > budget_.maxFaces) {
      return refuse("more than " + std::to_string(budget_.maxFaces) + " faces, the most a mesh file may have");
    }
    shapeHasFaces_ = true;
    // A polygon becomes the fan of triangles around its first corner.
    for (std::size_t c = 1; c + 1 < corners_.size(); ++c) {
      const ObjCorner triangle[3] = {corners_[0], corners_[c], corners_[c + 1]};
      face(shapeNames_.size() - 1, currentMaterial_, triangle);
    }
  } else if (keyword == "o" || keyword == "g") {
    if (shapeHasFaces_) shapeNames_.emplace_back();
    shapeHasFaces_ = false;
    shapeNames_.back() = std::string(trimmedRest(rest));
  } else if (keyword == "usemtl") {
    auto found = materialIndex_.find(std::string(trimmedRest(rest)));
    currentMaterial_ = found == materialIndex_.end() ? -1 : found->second;
  } else if (keyword == "mtllib") {
    for (std::string_view name = takeWord(rest); !name.empty(); name = takeWord(rest)) readMaterials(name);
  }
  return true;
}

bool ObjReader::resolveCorner(std::string_view word, ObjCorner& corner) const {
  int* slots[3] = {&corner.position, &corner.texCoord, &corner.normal};
  const std::size_t counts[3] = {positions_.size() / 3, texCoords_.size() / 2, normals_.size() / 3};
  for (int part = 0; part < 3; ++part) {
    std::size_t slash = word.find('/');
    std::string_view number = word.substr(0, slash);
    word.remove_prefix(slash == std::string_view::npos ? word.size() : slash + 1);
    *slots[part] = -1;
    if (number.empty()) {
      if (part == 0) return false;
      continue;
    }
    long long index = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), index);
    if (error != std::errc() || end != number.data() + number.size() || index == 0) return false;
    // From 1 counted forward, or from −1 counted back from the last one read.
    long long at = index > 0 ? index - 1 : static_cast<long long>(counts[part]) + index;
    if (at < 0 || at >= static_cast<long long>(counts[part])) return false;
    *slots[part] = static_cast<int>(at);
  }
  return true;
}

// .mtl files next to the .obj, read through the file utilities (so the resource root and
// search paths apply), within the same byte budget.
void ObjReader::readMaterials(std::string_view name) {
  std::string path = bundleFolderOf(path_) + std::string(name);
  long long size = fileSizeOf(FileUtils::getInstance()->fullPathForFilename(path));
  if (size < 0 || static_cast<unsigned long long>(size) > budget_.maxFileBytes) {
    debugLog("Bundle3D: material file \"%s\" of \"%s\" is %s", path.c_str(), path_.c_str(),
             size < 0 ? "missing" : "too large");
    return;
  }
  std::string text = FileUtils::getInstance()->getStringFromFile(path);
  ObjMaterial* current = nullptr;
  std::string_view all = text;
  while (!all.empty()) {
    std::size_t newline = all.find('\n');
    std::string_view rest = all.substr(0, newline);
    all.remove_prefix(newline == std::string_view::npos ? all.size() : newline + 1);
    std::string_view keyword = takeWord(rest);
    if (keyword == "newmtl") {
      auto [slot, added] = materialIndex_.try_emplace(std::string(trimmedRest(rest)), materials_.size());
      if (added) materials_.emplace_back();
      current = &materials_[static_cast<std::size_t>(slot->second)];
    } else if (current == nullptr) {
      continue;
    } else if (keyword == "Kd") {
      current->diffuse.x = takeFloat(rest);
      current->diffuse.y = takeFloat(rest);
      current->diffuse.z = takeFloat(rest);
    } else if (keyword == "d") {
      current->diffuse.w = takeFloat(rest);
    } else if (keyword == "Tr") {
      current->diffuse.w = 1.0f - takeFloat(rest);
    } else if (keyword == "map_Kd") {
      // Options come first ("-s 1 1 1 file.png"): the file is the last word.
      std::string_view last;
      for (std::string_view word = takeWord(rest); !word.empty(); word = takeWord(rest)) last = word;
      current->diffuseTexture = std::string(last);
    }
  }
}

// The vertices of one mesh shared by their corner: an open-addressed table of corner to
// vertex number, kept at most half full.
class VertexTable {
 public:
  // The vertex number of `corner`, and whether it is new (then it is `next`).
  std::pair<unsigned int, bool> find(const ObjCorner& corner, unsigned int next) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    std::size_t at = slotOf(corner);
    while (slots_[at].vertex != kEmpty) {
      const Slot& slot = slots_[at];
      if (slot.corner.position == corner.position && slot.corner.normal == corner.normal &&
          slot.corner.texCoord == corner.texCoord) {
        return {slot.vertex, false};
      }
      at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = {corner, next};
    ++count_;
    return {next, true};
  }

 private:
  static constexpr unsigned int kEmpty = ~0u;
  struct Slot {
    ObjCorner corner;
    unsigned int vertex = kEmpty;
  };
  std::size_t slotOf(const ObjCorner& corner) const {
    std::uint64_t h = static_cast<std::uint32_t>(corner.position);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(corner.normal);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(corner.texCoord);
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.vertex == kEmpty) continue;
      std::size_t at = slotOf(slot.corner);
      while (slots_[at].vertex != kEmpty) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = slot;
    }
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

}  // namespace

MeshBudget MeshBudget::player() {
  return {qk::buildsettings::kMeshMaxBytes, qk::buildsettings::kMeshMaxFaces, &GLViewImpl::quitRequested};
}

bool Bundle3D::loadObj(const std::string& path, std::vector<MeshData>& meshes, const MeshBudget& budget) {
  meshes.clear();
  ObjReader reader(path, budget);
  // One mesh per material of the current shape, in the order the materials first appear;
  // shapes come one after the other, so only the current one's meshes grow.
  std::size_t shape = 0;
  std::size_t firstMeshOfShape = 0;
  std::map<int, std::size_t> meshOfMaterial;
  std::vector<VertexTable> vertexTables;
  auto face = [&](std::size_t faceShape, int material, const ObjCorner(&triangle)[3]) {
    if (faceShape != shape) {
      shape = faceShape;
      firstMeshOfShape = meshes.size();
      meshOfMaterial.clear();
      vertexTables.clear();
    }
    auto [found, added] = meshOfMaterial.try_emplace(material, meshes.size());
    if (added) {
      MeshData& mesh = meshes.emplace_back();
      mesh.name = reader.shapeName(shape);
      // Attributes are decided by the shape's first face of the material.
      mesh.hasNormals = triangle[0].normal >= 0;
      mesh.hasTexCoords = triangle[0].texCoord >= 0;
      if (const ObjMaterial* m = reader.material(material)) {
        mesh.diffuseColor = m->diffuse;
        if (!m->diffuseTexture.empty()) mesh.diffuseTexture = bundleFolderOf(path) + m->diffuseTexture;
      }
      vertexTables.emplace_back();
    }
    MeshData& mesh = meshes[found->second];
    VertexTable& table = vertexTables[found->second - firstMeshOfShape];
    const std::vector<float>& positions = reader.positions();
    const std::vector<float>& normals = reader.normals();
    const std::vector<float>& texCoords = reader.texCoords();
    for (const ObjCorner& given : triangle) {
      ObjCorner corner{given.position, mesh.hasTexCoords ? given.texCoord : -1, mesh.hasNormals ? given.normal : -1};
      auto [vertex, isNew] =
          table.find(corner, static_cast<unsigned int>(mesh.vertices.size() / mesh.vertexSizeInFloats()));
      if (isNew) {
        std::size_t p = static_cast<std::size_t>(corner.position) * 3;
        mesh.vertices.insert(mesh.vertices.end(), {positions[p], positions[p + 1], positions[p + 2]});
        if (mesh.hasNormals) {
          if (corner.normal >= 0) {
            std::size_t n = static_cast<std::size_t>(corner.normal) * 3;
            mesh.vertices.insert(mesh.vertices.end(), {normals[n], normals[n + 1], normals[n + 2]});
          } else {
            mesh.vertices.insert(mesh.vertices.end(), {0.0f, 0.0f, 0.0f});
          }
        }
        if (mesh.hasTexCoords) {
          if (corner.texCoord >= 0) {
            std::size_t t = static_cast<std::size_t>(corner.texCoord) * 2;
            // The file counts v up from the image's bottom row.
            mesh.vertices.insert(mesh.vertices.end(), {texCoords[t], 1.0f - texCoords[t + 1]});
          } else {
            mesh.vertices.insert(mesh.vertices.end(), {0.0f, 0.0f});
          }
        }
      }
      mesh.indices.push_back(vertex);
    }
  };
  if (!reader.read(face)) {
    meshes.clear();
    return false;
  }
  if (meshes.empty()) {
    debugLog("Bundle3D: \"%s\" has no faces", path.c_str());
    return false;
  }
  return true;
}

std::vector<Vec3> Bundle3D::getTrianglesList(const std::string& path, const MeshBudget& budget) {
  std::vector<Vec3> triangles;
  ObjReader reader(path, budget);
  auto face = [&](std::size_t, int, const ObjCorner(&triangle)[3]) {
    for (const ObjCorner& corner : triangle) {
      const float* p = &reader.positions()[static_cast<std::size_t>(corner.position) * 3];
      triangles.emplace_back(p[0], p[1], p[2]);
    }
  };
  if (!reader.read(face)) triangles.clear();
  return triangles;
}

}  // namespace engine
