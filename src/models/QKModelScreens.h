// Screen models: the interface screens, and the start screen whose "Load" leads to the first
// screen of the game.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"

// An interface screen: key, entry port, ads, music and animation lengths.
class QKBaseModelScreen : public QKModelCompound {
 public:
  explicit QKBaseModelScreen(const std::string& name) : QKModelCompound(name) {}
  // The copy's object list fills as its children are given to it.
  QKBaseModelScreen(const QKBaseModelScreen& source) : QKModelCompound(source) {}

  // The object list follows the children: objects (of kind QKModelObject) in the order they
  // were added; other children are not in it.
  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;

  // A copy of the object list, which the screen's runtime objects are built from.
  virtual std::vector<std::shared_ptr<QKModel>> modelListCopy() const { return objectModels_; }

 private:
  std::vector<std::shared_ptr<QKModel>> objectModels_;
};

class QKModelScreen : public QKModelKind<QKModelScreen, QKBaseModelScreen> {
 public:
  static constexpr char kClassName[] = "QKModelScreen";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// The screen whose "Load" is an output. A start screen is of kind QKModelScreen (the kind
// test and casts to QKModelScreen accept it), so it derives from QKModelScreen, which adds
// nothing to the screen's generated base but that identity; lists by exact class still keep
// start screens apart from screens.
class QKModelScreenStart : public QKModelKind<QKModelScreenStart, QKModelScreen> {
 public:
  static constexpr char kClassName[] = "QKModelScreenStart";
  static constexpr char kDefaultName[] = "Start";
  using QKModelKind::QKModelKind;
  QKModelScreenStart(const QKModelScreenStart& source) : QKModelKind(source) {}
};
