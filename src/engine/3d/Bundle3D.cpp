#include "engine/3d/Bundle3D.h"

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>

#include "QKBuildSettings.h"
#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/platform/UnreadableFile.h"

namespace engine {
namespace {

// The file is read in pieces of this size; the quit is asked for every so many lines.
constexpr std::size_t kReadChunkBytes = std::size_t{1} << 16;
constexpr std::size_t kLinesBetweenQuitChecks = std::size_t{1} << 14;

// A concave face of up to this many corners is cut into triangles ear by ear (at most n³ steps
// of a few operations); a larger one is split as a fan, as convex faces are, and the file's
// notes say so.
constexpr std::size_t kMostCornersCutByEars = 32;

// Faces around a vertex of a file without normals share one normal while they turn less than
// this from the normal they gather into (a cube's corner splits, a curved surface made of
// flat faces stays smooth); at most kMostNormalsAtAVertex normals a vertex, which keeps the
// work linear whatever the file.
constexpr double kSmoothCosine = 0.5;  // cos 60°
constexpr int kMostNormalsAtAVertex = 8;

// The smoothing of faces read before any "s" line: by the angle between faces.
constexpr int kSmoothByAngle = -1;
// "s off" or "s 0": every face has its own normal.
constexpr int kFlat = 0;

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

// Sums of face areas in double: a float square of a coordinate of 1e20 is already infinite.
struct Area {
  double x = 0;
  double y = 0;
  double z = 0;

  double dot(const Area& other) const { return x * other.x + y * other.y + z * other.z; }
  double length() const { return std::sqrt(dot(*this)); }
  Area& operator+=(const Area& other) {
    x += other.x;
    y += other.y;
    z += other.z;
    return *this;
  }
};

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

// A polygon as the reader hands it on: its corners, the triangles it is cut into (indices of
// its corners, turning as the polygon does) and what its normals are made of.
struct ObjFace {
  std::size_t shape;  // counted from 0 at each "o" or "g" that follows faces
  int material;       // an index of ObjReader::material() or −1
  int smoothing;      // kSmoothByAngle, kFlat or the file's smoothing group
  Area area;          // the polygon's normal times twice its area (zero for a degenerate one)
  std::span<const ObjCorner> corners;
  std::span<const std::array<unsigned int, 3>> triangles;
};

// Keys of files (their path, size and time, and what else the caller adds), kept for the
// player's run.
class FileKeys {
 public:
  bool contains(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_.contains(key);
  }
  // False when the key was there already.
  bool add(std::string key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_.insert(std::move(key)).second;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> keys_;
};

// Files refused for their budget, with the size, time and budget they were refused at: the
// same file read again (a model's physics shape reads its mesh) is refused without a second
// reading or a second line.
FileKeys& refusedFiles() {
  static FileKeys* const files = new FileKeys();  // never destroyed: read until exit
  return *files;
}

// Files whose notes (faces left out, split as fans, colours not used) were written: once a
// file, however often it is read.
FileKeys& notedFiles() {
  static FileKeys* const files = new FileKeys();  // never destroyed: read until exit
  return *files;
}

const char* facesWord(std::uint64_t count) { return count == 1 ? "face" : "faces"; }

// The area vector of a polygon (Newell's sum, exact for a flat one and the best plane's for a
// warped one); zero when it is degenerate or its coordinates are not finite.
Area polygonArea(std::span<const ObjCorner> corners, const std::vector<float>& positions) {
  Area area;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const float* a = &positions[static_cast<std::size_t>(corners[i].position) * 3];
    const float* b = &positions[static_cast<std::size_t>(corners[(i + 1) % corners.size()].position) * 3];
    area.x += (double{a[1]} - b[1]) * (double{a[2]} + b[2]);
    area.y += (double{a[2]} - b[2]) * (double{a[0]} + b[0]);
    area.z += (double{a[0]} - b[0]) * (double{a[1]} + b[1]);
  }
  if (!std::isfinite(area.x) || !std::isfinite(area.y) || !std::isfinite(area.z)) return {};
  return area;
}

// Cuts a polygon of n > 3 corners into n − 2 triangles. A convex one (seen along its normal) is
// the fan around its first corner, as it always was; a concave one of up to
// kMostCornersCutByEars corners is cut ear by ear, so no triangle lies outside it. False when it
// had to be a fan all the same (too many corners, or edges that cross).
class PolygonCutter {
 public:
  bool cut(std::span<const ObjCorner> corners, const Area& area, const std::vector<float>& positions,
           std::vector<std::array<unsigned int, 3>>& triangles);

 private:
  // The corner's position in the plane that the normal's largest axis is taken out of.
  struct Point {
    double u;
    double v;
  };
  // Twice the signed area of abc, positive when it turns as the polygon does.
  double turn(const Point& a, const Point& b, const Point& c) const {
    return sense_ * ((b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u));
  }
  void fan(std::size_t count, std::vector<std::array<unsigned int, 3>>& triangles) const;

  double sense_ = 1;
  std::vector<Point> points_;
  std::vector<unsigned int> left_;  // corners not yet cut off
};

void PolygonCutter::fan(std::size_t count, std::vector<std::array<unsigned int, 3>>& triangles) const {
  for (std::size_t c = 1; c + 1 < count; ++c) {
    triangles.push_back({0, static_cast<unsigned int>(c), static_cast<unsigned int>(c + 1)});
  }
}

bool PolygonCutter::cut(std::span<const ObjCorner> corners, const Area& area, const std::vector<float>& positions,
                        std::vector<std::array<unsigned int, 3>>& triangles) {
  triangles.clear();
  const std::size_t n = corners.size();
  const double ax = std::abs(area.x), ay = std::abs(area.y), az = std::abs(area.z);
  if (n <= 3 || (ax == 0 && ay == 0 && az == 0)) {
    // A triangle, or nothing to tell convex from concave by.
    fan(n, triangles);
    return true;
  }
  // Drop the axis the normal is nearest: the polygon's shadow on the other two keeps its shape
  // and turns the way the normal's component says.
  const int dropped = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
  const double along = dropped == 0 ? area.x : (dropped == 1 ? area.y : area.z);
  sense_ = along > 0 ? 1 : -1;
  points_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    const float* p = &positions[static_cast<std::size_t>(corners[i].position) * 3];
    points_.push_back(dropped == 0 ? Point{p[1], p[2]} : (dropped == 1 ? Point{p[2], p[0]} : Point{p[0], p[1]}));
  }
  bool convex = true;
  for (std::size_t i = 0; convex && i < n; ++i) {
    convex = turn(points_[(i + n - 1) % n], points_[i], points_[(i + 1) % n]) >= 0;
  }
  if (convex) {
    fan(n, triangles);
    return true;
  }
  if (n > kMostCornersCutByEars) {
    fan(n, triangles);
    return false;
  }
  left_.clear();
  for (std::size_t i = 0; i < n; ++i) left_.push_back(static_cast<unsigned int>(i));
  // An ear: a corner that turns the polygon's way with no other corner in its triangle. A
  // corner in line with its neighbours is cut off (a triangle of no area) only when no ear is
  // left, so collinear corners do not stop the cutting.
  for (bool strict = true; left_.size() > 3;) {
    bool found = false;
    const std::size_t m = left_.size();
    for (std::size_t i = 0; i < m && !found; ++i) {
      const unsigned int a = left_[(i + m - 1) % m], b = left_[i], c = left_[(i + 1) % m];
      const double t = turn(points_[a], points_[b], points_[c]);
      if (strict ? t <= 0 : t < 0) continue;
      bool empty = true;
      for (std::size_t j = 0; j < m && empty && t > 0; ++j) {
        const unsigned int k = left_[j];
        const Point& p = points_[k];
        const auto same = [&p](const Point& q) { return p.u == q.u && p.v == q.v; };
        if (k == a || k == b || k == c || same(points_[a]) || same(points_[b]) || same(points_[c])) continue;
        empty = turn(points_[a], points_[b], p) < 0 || turn(points_[b], points_[c], p) < 0 ||
                turn(points_[c], points_[a], p) < 0;
      }
      if (!empty) continue;
      triangles.push_back({a, b, c});
      left_.erase(left_.begin() + static_cast<std::ptrdiff_t>(i));
      found = true;
    }
    if (found) {
      strict = true;
    } else if (strict) {
      strict = false;
    } else {
      // Edges that cross: no cut is right; the rest as a fan.
      for (std::size_t c = 1; c + 1 < left_.size(); ++c) triangles.push_back({left_[0], left_[c], left_[c + 1]});
      return false;
    }
  }
  triangles.push_back({left_[0], left_[1], left_[2]});
  return true;
}

// Reads an .obj file line by line in pieces, so that what it keeps is the file's vertex
// arrays, its materials and the current line; each whole polygon goes to the caller as it is
// read. Faces that name corners the file has not defined (yet) are left out and counted; what
// the file holds that the reader does not use is written as notes, once a file, after it is
// read.
class ObjReader {
 public:
  ObjReader(std::string path, const MeshBudget& budget) : path_(std::move(path)), budget_(budget) {}

  // `face(const ObjFace&)` for each polygon. False, with a log line, when the file cannot be
  // read, is beyond the budget or the reading was given up.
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
  // false when it names a position or texture coordinate the file does not have. A normal it
  // does not have is left to be computed (`normal` −1, `missingNormal` set).
  bool resolveCorner(std::string_view word, ObjCorner& corner, bool& missingNormal) const;
  void readMaterials(std::string_view name);
  // Logs the refusal of the file for `reason` and remembers it; false.
  bool refuse(const std::string& reason);
  // The lines about what was left out or not used, the first time the file is read; they
  // name the file by its full path.
  void writeNotes(const std::string& fileKey, const std::string& fullPath) const;

  std::string path_;
  std::string fullPath_;  // for the lines: the full path, or the name when it has none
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
  int smoothing_ = kSmoothByAngle;
  std::uint64_t faces_ = 0;
  std::vector<ObjCorner> corners_;  // of the current face line
  std::vector<std::array<unsigned int, 3>> triangles_;
  PolygonCutter cutter_;
  // For the notes.
  std::uint64_t facesLeftOut_ = 0;
  std::uint64_t facesNotFinite_ = 0;
  std::uint64_t facesMissingNormals_ = 0;
  std::uint64_t facesSplitAsFans_ = 0;
  bool vertexColours_ = false;
};

bool ObjReader::refuse(const std::string& reason) {
  debugLogWhole("Bundle3D: \"%s\" is refused: %s", fullPath_.c_str(), reason.c_str());
  refusedFiles().add(refusalKey_);
  return false;
}

void ObjReader::writeNotes(const std::string& fileKey, const std::string& fullPath) const {
  if (facesLeftOut_ + facesNotFinite_ + facesMissingNormals_ + facesSplitAsFans_ == 0 && !vertexColours_) return;
  if (!notedFiles().add(fileKey)) return;
  // Written whole: a cut would lose the file a person needs to find.
  const char* path = fullPath.c_str();
  if (facesLeftOut_ > 0) {
    debugLogWhole(
        "Bundle3D: \"%s\": %llu %s left out: under 3 corners, or vertices or texture coordinates it lacks; "
        "export it again",
        path, static_cast<unsigned long long>(facesLeftOut_), facesWord(facesLeftOut_));
  }
  if (facesNotFinite_ > 0) {
    debugLogWhole("Bundle3D: \"%s\": %llu %s left out: a corner's position is not a finite number; export it again",
                  path, static_cast<unsigned long long>(facesNotFinite_), facesWord(facesNotFinite_));
  }
  if (facesMissingNormals_ > 0) {
    debugLogWhole("Bundle3D: \"%s\": normals computed for %llu %s naming normals it lacks; export it again", path,
                  static_cast<unsigned long long>(facesMissingNormals_), facesWord(facesMissingNormals_));
  }
  if (facesSplitAsFans_ > 0) {
    debugLogWhole(
        "Bundle3D: \"%s\": %llu concave %s of over %zu corners or with crossing edges split as fans; export as "
        "triangles",
        path, static_cast<unsigned long long>(facesSplitAsFans_), facesWord(facesSplitAsFans_), kMostCornersCutByEars);
  }
  if (vertexColours_) {
    debugLogWhole(
        "Bundle3D: \"%s\": vertex colours not used (materials take the .mtl colour); bake them into a texture", path);
  }
}

template <class OnFace>
bool ObjReader::read(OnFace&& face) {
  std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path_);
  fullPath_ = fullPath.empty() ? path_ : fullPath;
  long long modified = 0;
  long long size = fileSizeOf(fullPath, &modified);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(size < 0 ? nullptr : std::fopen(fullPath.c_str(), "rb"),
                                                       &std::fclose);
  if (file == nullptr) {
    reportUnreadableFile("Bundle3D", fullPath_, unreadableFileError(fullPath));
    return false;
  }
  const std::string fileKey = fullPath + '\n' + std::to_string(size) + '\n' + std::to_string(modified);
  refusalKey_ = fileKey + '\n' + std::to_string(budget_.maxFileBytes) + '\n' + std::to_string(budget_.maxFaces);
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
        debugLogWhole("Bundle3D: stopped reading \"%s\": the player is quitting", path_.c_str());
        return false;
      }
    }
    if (atEnd) break;
  }
  if (std::ferror(file.get()) != 0) {
    reportUnreadableFile("Bundle3D", fullPath_, EIO);
    return false;
  }
  if (!pending.empty() && !readLine(pending, face)) return false;
  writeNotes(fileKey, fullPath);
  return true;
}

template <class OnFace>
bool ObjReader::readLine(std::string_view line, OnFace& face) {
  std::string_view rest = line;
  std::string_view keyword = takeWord(rest);
  if (keyword == "v") {
    for (int i = 0; i < 3; ++i) positions_.push_back(takeFloat(rest));
    // "v x y z r g b": colours after the position ("v x y z w" is a weight, not a colour).
    if (!vertexColours_) {
      int more = 0;
      while (!takeWord(rest).empty()) ++more;
      vertexColours_ = more >= 3;
    }
  } else if (keyword == "vn") {
    for (int i = 0; i < 3; ++i) normals_.push_back(takeFloat(rest));
  } else if (keyword == "vt") {
    for (int i = 0; i < 2; ++i) texCoords_.push_back(takeFloat(rest));
  } else if (keyword == "f") {
    corners_.clear();
    bool whole = true;
    bool missingNormals = false;
    for (std::string_view word = takeWord(rest); !word.empty() && whole; word = takeWord(rest)) {
      ObjCorner corner{};
      whole = resolveCorner(word, corner, missingNormals);
      corners_.push_back(corner);
    }
    if (!whole || corners_.size() < 3) {
      ++facesLeftOut_;
      return true;
    }
    // "nan" and "inf" read as numbers; such a face has no place to be drawn or collided at.
    for (const ObjCorner& corner : corners_) {
      const float* p = &positions_[static_cast<std::size_t>(corner.position) * 3];
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
        ++facesNotFinite_;
        return true;
      }
    }
    faces_ += corners_.size() - 2;
    if (faces_ > budget_.maxFaces) {
      return refuse("more than " + std::to_string(budget_.maxFaces) + " faces, the most a mesh file may have");
    }
    facesMissingNormals_ += missingNormals ? 1 : 0;
    shapeHasFaces_ = true;
    const Area area = polygonArea(corners_, positions_);
    if (!cutter_.cut(corners_, area, positions_, triangles_)) ++facesSplitAsFans_;
    face(ObjFace{shapeNames_.size() - 1, currentMaterial_, smoothing_, area, corners_, triangles_});
  } else if (keyword == "s") {
    // A smoothing group's number; "off" and 0 are none: flat faces.
    std::string_view group = takeWord(rest);
    unsigned int number = 0;
    auto [end, error] = std::from_chars(group.data(), group.data() + group.size(), number);
    smoothing_ = error == std::errc() && end == group.data() + group.size() && number <= 0x7FFFFFFFu
                     ? static_cast<int>(number)
                     : kFlat;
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

bool ObjReader::resolveCorner(std::string_view word, ObjCorner& corner, bool& missingNormal) const {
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
    if (at < 0 || at >= static_cast<long long>(counts[part])) {
      if (part != 2) return false;
      missingNormal = true;
      continue;
    }
    *slots[part] = static_cast<int>(at);
  }
  return true;
}

// .mtl files next to the .obj, read through the file utilities (so the resource root and
// search paths apply), within the same byte budget.
void ObjReader::readMaterials(std::string_view name) {
  std::string path = bundleFolderOf(path_) + std::string(name);
  const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
  long long size = fileSizeOf(fullPath);
  if (size < 0) {
    reportUnreadableFile("Bundle3D", fullPath.empty() ? path : fullPath, unreadableFileError(fullPath));
    return;
  }
  if (static_cast<unsigned long long>(size) > budget_.maxFileBytes) {
    debugLogWhole("Bundle3D: material file \"%s\" of \"%s\" is too large", fullPath.c_str(), fullPath_.c_str());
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

// The normals a file does not give, gathered as its faces are read. Each face adds its area
// vector (so larger faces weigh more) to one gathered normal at each of its corners' positions:
// - before any "s" line, the one at that position whose direction is within kSmoothCosine of
//   the face's, or a new one: smooth across gentle edges, split at sharp ones;
// - in a smoothing group, the one of that group at that position: the file says which edges
//   are smooth;
// - with "s off", a normal of the face's own: flat.
// A position keeps at most kMostNormalsAtAVertex; past that a face joins the nearest. The
// work is a few steps a corner and the memory one entry a normal made.
class NormalGatherer {
 public:
  // The gathered normal that the face's corner at `position` takes.
  unsigned int join(int position, int smoothing, const Area& area);
  // A normal of the face's own ("s off").
  unsigned int flat(const Area& area) {
    gathered_.push_back({area, kFlat, kNone});
    return static_cast<unsigned int>(gathered_.size() - 1);
  }
  // The unit normal; straight up (0, 1, 0) for faces with no area, where no direction is
  // right, so that they are lit as the ground is rather than black.
  Vec3 normal(unsigned int gathered) const {
    const Area& sum = gathered_[gathered].sum;
    const double length = sum.length();
    if (!(length > 0) || !std::isfinite(length)) return Vec3(0.0f, 1.0f, 0.0f);
    return Vec3(static_cast<float>(sum.x / length), static_cast<float>(sum.y / length),
                static_cast<float>(sum.z / length));
  }

 private:
  static constexpr unsigned int kNone = ~0u;
  struct Gathered {
    Area sum;
    int smoothing;
    unsigned int next;  // the next one at the same position
  };
  std::vector<unsigned int> firstAt_;  // by position
  std::vector<Gathered> gathered_;
};

unsigned int NormalGatherer::join(int position, int smoothing, const Area& area) {
  const auto at = static_cast<std::size_t>(position);
  if (at >= firstAt_.size()) firstAt_.resize(std::max(at + 1, firstAt_.size() * 2), kNone);
  const double areaLength = area.length();
  unsigned int best = kNone;
  double bestCosine = -2;
  int count = 0;
  unsigned int* link = &firstAt_[at];
  for (; *link != kNone; link = &gathered_[*link].next, ++count) {
    Gathered& candidate = gathered_[*link];
    const double sumLength = candidate.sum.length();
    // A face or a sum of no area has no direction: any one will do.
    const double cosine = areaLength > 0 && sumLength > 0 ? area.dot(candidate.sum) / (areaLength * sumLength) : 1;
    if (candidate.smoothing == smoothing && (smoothing != kSmoothByAngle || cosine >= kSmoothCosine)) {
      candidate.sum += area;
      return *link;
    }
    if (cosine > bestCosine) {
      bestCosine = cosine;
      best = *link;
    }
  }
  if (count >= kMostNormalsAtAVertex) {
    gathered_[best].sum += area;
    return best;
  }
  // The link may lie in gathered_: set it before the push moves it.
  const auto made = static_cast<unsigned int>(gathered_.size());
  *link = made;
  gathered_.push_back({area, smoothing, kNone});
  return made;
}

// The key of a corner in a mesh's vertex table: its normal is the file's (≥ 0) or a gathered
// one, numbered from −2 down.
int gatheredNormalKey(unsigned int gathered) { return -2 - static_cast<int>(gathered); }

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
  NormalGatherer gatherer;
  // Vertices whose normal is gathered, by mesh: written when every face is in.
  struct GatheredVertex {
    std::size_t normalAt;  // in the mesh's vertices
    std::uint32_t mesh;
    std::uint32_t gathered;
  };
  std::vector<GatheredVertex> gatheredVertices;
  std::vector<int> cornerNormals;  // of the current face: the file's, or a gathered key
  auto face = [&](const ObjFace& polygon) {
    if (polygon.shape != shape) {
      shape = polygon.shape;
      firstMeshOfShape = meshes.size();
      meshOfMaterial.clear();
      vertexTables.clear();
    }
    auto [found, added] = meshOfMaterial.try_emplace(polygon.material, meshes.size());
    if (added) {
      MeshData& mesh = meshes.emplace_back();
      mesh.name = reader.shapeName(shape);
      mesh.hasNormals = true;
      // Texture coordinates are decided by the shape's first face of the material.
      mesh.hasTexCoords = polygon.corners[0].texCoord >= 0;
      if (const ObjMaterial* m = reader.material(polygon.material)) {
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
    cornerNormals.clear();
    unsigned int flatNormal = ~0u;
    for (const ObjCorner& corner : polygon.corners) {
      if (corner.normal >= 0) {
        cornerNormals.push_back(corner.normal);
      } else if (polygon.smoothing == kFlat) {
        if (flatNormal == ~0u) flatNormal = gatherer.flat(polygon.area);
        cornerNormals.push_back(gatheredNormalKey(flatNormal));
      } else {
        cornerNormals.push_back(gatheredNormalKey(gatherer.join(corner.position, polygon.smoothing, polygon.area)));
      }
    }
    for (const std::array<unsigned int, 3>& triangle : polygon.triangles) {
      for (unsigned int c : triangle) {
        const ObjCorner& given = polygon.corners[c];
        ObjCorner corner{given.position, mesh.hasTexCoords ? given.texCoord : -1, cornerNormals[c]};
        auto [vertex, isNew] =
            table.find(corner, static_cast<unsigned int>(mesh.vertices.size() / mesh.vertexSizeInFloats()));
        if (isNew) {
          std::size_t p = static_cast<std::size_t>(corner.position) * 3;
          mesh.vertices.insert(mesh.vertices.end(), {positions[p], positions[p + 1], positions[p + 2]});
          if (corner.normal >= 0) {
            std::size_t n = static_cast<std::size_t>(corner.normal) * 3;
            mesh.vertices.insert(mesh.vertices.end(), {normals[n], normals[n + 1], normals[n + 2]});
          } else {
            gatheredVertices.push_back({mesh.vertices.size(), static_cast<std::uint32_t>(found->second),
                                        static_cast<std::uint32_t>(-2 - corner.normal)});
            mesh.vertices.insert(mesh.vertices.end(), {0.0f, 1.0f, 0.0f});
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
    }
  };
  if (!reader.read(face)) {
    meshes.clear();
    return false;
  }
  if (meshes.empty()) {
    debugLogWhole("Bundle3D: \"%s\" has no faces", path.c_str());
    return false;
  }
  for (const GatheredVertex& vertex : gatheredVertices) {
    const Vec3 normal = gatherer.normal(vertex.gathered);
    float* at = &meshes[vertex.mesh].vertices[vertex.normalAt];
    at[0] = normal.x;
    at[1] = normal.y;
    at[2] = normal.z;
  }
  return true;
}

std::vector<Vec3> Bundle3D::getTrianglesList(const std::string& path, const MeshBudget& budget) {
  std::vector<Vec3> triangles;
  ObjReader reader(path, budget);
  auto face = [&](const ObjFace& polygon) {
    for (const std::array<unsigned int, 3>& triangle : polygon.triangles) {
      for (unsigned int c : triangle) {
        const float* p = &reader.positions()[static_cast<std::size_t>(polygon.corners[c].position) * 3];
        triangles.emplace_back(p[0], p[1], p[2]);
      }
    }
  };
  if (!reader.read(face)) triangles.clear();
  return triangles;
}

}  // namespace engine
