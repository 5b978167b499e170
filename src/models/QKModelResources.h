// The media resources of a project: sprites, sounds, texture atlases and bitmap fonts.
#pragma once

#include <string>

#include "model/QKModelKind.h"

// One image file of the data folder; sprite containers and atlases hold sprites as children.
class QKBaseModelSprite : public QKModel {
 public:
  explicit QKBaseModelSprite(const std::string& name) : QKModel(name) {}
  QKBaseModelSprite(const QKBaseModelSprite& source) : QKModel(source) {}
};

class QKModelSprite : public QKModelKind<QKModelSprite, QKBaseModelSprite> {
 public:
  static constexpr char kClassName[] = "QKModelSprite";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// One sound file of the data folder, referred to by sound attributes.
class QKBaseModelSound : public QKModel {
 public:
  explicit QKBaseModelSound(const std::string& name) : QKModel(name) {}
  QKBaseModelSound(const QKBaseModelSound& source) : QKModel(source) {}
};

class QKModelSound : public QKModelKind<QKModelSound, QKBaseModelSound> {
 public:
  static constexpr char kClassName[] = "QKModelSound";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// A texture atlas built from sprites, read at the end of loading.
class QKBaseModelAtlas : public QKModel {
 public:
  explicit QKBaseModelAtlas(const std::string& name) : QKModel(name) {}
  QKBaseModelAtlas(const QKBaseModelAtlas& source) : QKModel(source) {}
};

class QKModelAtlas : public QKModelKind<QKModelAtlas, QKBaseModelAtlas> {
 public:
  static constexpr char kClassName[] = "QKModelAtlas";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// A bitmap font; labels are made from it.
class QKBaseModelFont : public QKModel {
 public:
  explicit QKBaseModelFont(const std::string& name) : QKModel(name) {}
  QKBaseModelFont(const QKBaseModelFont& source) : QKModel(source) {}
};

class QKModelFont : public QKModelKind<QKModelFont, QKBaseModelFont> {
 public:
  static constexpr char kClassName[] = "QKModelFont";
  static constexpr char kDefaultName[] = "Default Font";
  using QKModelKind::QKModelKind;
};
