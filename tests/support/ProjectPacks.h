// A project carried through its pack files in memory, the way a package carries it: every
// registered model written in its two passes as msgpack bytes, with a key dictionary made of
// every key the models register; then loaded back as the load sequence does: each model made
// by its "Class Name", its attributes read and registered, then every connections pack read.
// Header-only; the data-layer tests link msgpack.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <msgpack.hpp>
#include <string>
#include <vector>

#include "model/QKPackedMap.h"
#include "package/QKKeyDictionary.h"
#include "package/QKModelController.h"

class ProjectPacks {
 public:
  // Packs every model the controller holds; the key dictionary is rebuilt from their keys.
  void write() {
    QKModelController* controller = QKModelController::getInstance();
    std::vector<std::shared_ptr<QKModel>> models = controller->modelsOfKind<QKModel>();
    for (const std::shared_ptr<QKModel>& model : models) model->registerKeys();
    QKKeyNameMap keys;
    for (const std::string& name : keyNameSet()) keys.emplace(name, static_cast<int>(keys.size()));
    rebuildKeyDictionary(std::move(keys));
    attributePacks_.clear();
    connectionPacks_.clear();
    for (const std::shared_ptr<QKModel>& model : models) {
      msgpack::zone zone;
      QKPackedMap attributes(zone);
      model->packAttributes(attributes);
      attributePacks_.push_back(toBytes(attributes));
      QKPackedMap connections(zone);
      model->packConnections(connections);
      connectionPacks_.push_back(toBytes(connections));
    }
  }

  // Empties the controller and loads the packs in their two passes. Returns false (with a
  // test failure) when a pack names a class the registry lacks.
  bool load() {
    QKModelController* controller = QKModelController::getInstance();
    controller->clear();
    for (const msgpack::sbuffer& pack : attributePacks_) {
      QKPackedMap map = received(pack);
      std::string className;
      map.getString("Class Name", className);
      auto factory = controller->registry().find(className);
      if (factory == controller->registry().end()) {
        ADD_FAILURE() << "no class " << className;
        return false;
      }
      std::shared_ptr<QKModel> model = factory->second();
      model->unpackAttributes(map);
      controller->addModel(model, QKModel::kAppend);
    }
    for (const msgpack::sbuffer& pack : connectionPacks_) {
      QKPackedMap map = received(pack);
      std::uint32_t id = 0;
      map.read("id", id);
      if (std::shared_ptr<QKModel> model = controller->getModel(id)) model->unpackConnections(map);
    }
    return true;
  }

  std::size_t packCount() const { return attributePacks_.size(); }

 private:
  static msgpack::sbuffer toBytes(const QKPackedMap& map) {
    msgpack::sbuffer bytes;
    msgpack::pack(bytes, map.toObject());
    return bytes;
  }
  QKPackedMap received(const msgpack::sbuffer& bytes) {
    handles_.push_back(msgpack::unpack(bytes.data(), bytes.size()));
    return QKPackedMap::fromObject(handles_.back().get());
  }

  std::vector<msgpack::sbuffer> attributePacks_;
  std::vector<msgpack::sbuffer> connectionPacks_;
  std::vector<msgpack::object_handle> handles_;  // the loaded maps point into these
};
