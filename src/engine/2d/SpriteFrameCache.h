// Sprite frames by name, loaded from atlas frame lists.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/RefPtr.h"

namespace engine {

class SpriteFrame;
class Texture2D;

class SpriteFrameCache {
 public:
  static SpriteFrameCache* getInstance();
  static void destroyInstance();

  // Adds every frame of an atlas frame list (.plist). The texture is the metadata's
  // texture file beside the list, or the list's own name with ".png". A missing or
  // unreadable list or texture is logged and adds nothing; a list already loaded is not
  // read again; a frame name already known keeps its first frame.
  void addSpriteFramesWithFile(const std::string& plistPath);
  // The same with the texture file given.
  void addSpriteFramesWithFile(const std::string& plistPath, const std::string& textureFile);
  bool isSpriteFramesWithFileLoaded(const std::string& plistPath) const;

  // Retains the frame.
  void addSpriteFrame(SpriteFrame* frame, const std::string& name);
  // Null, with a log line, when no frame has the name.
  SpriteFrame* getSpriteFrameByName(const std::string& name) const;
  // The same without the line: for a caller that says itself what is missing.
  SpriteFrame* findSpriteFrame(const std::string& name) const;
  void removeSpriteFrameByName(const std::string& name);
  void removeSpriteFrames();

 private:
  SpriteFrameCache() = default;
  void addFramesFromList(const std::string& plistPath, const std::string& textureFile, bool textureGiven);

  std::unordered_map<std::string, RefPtr<SpriteFrame>> frames_;
  std::unordered_set<std::string> loadedLists_;  // full paths
};

}  // namespace engine
