// What the fuzz targets share: a quiet log, and the key dictionary of every model class.
#pragma once

#include "base/QKDebugLog.h"
#include "engine/base/AutoreleasePool.h"
#include "models/QKModelClassRegistry.h"
#include "package/QKModelController.h"
#include "package/QKPackageWriter.h"

namespace qkfuzz {

// The loading logs a line per pack; a fuzzer runs it millions of times.
inline void silenceLog() {
  setDebugLogSink([](const char*, void*) {}, nullptr);
  // Every fuzz target starts here: the controller must know the model classes.
  installModelClasses();
}

// Makes the key dictionary list every key name the model classes use, laid out as the
// package tool lays it out, so that inputs can reach every attribute of every class.
inline void useEveryClassesKeys() {
  QKModelController* controller = QKModelController::getInstance();
  controller->clear();
  {
    std::vector<std::shared_ptr<QKModel>> models;
    for (const auto& [className, factory] : controller->registry()) models.push_back(factory());
    collectKeyNames(models);
  }
  controller->clear();
}

// Releases the engine objects an input autoreleased, as the loading thread does between
// steps and the frame loop between frames; kept, they would count as leaked.
inline void releaseAutoreleased() { engine::PoolManager::getInstance()->getCurrentPool()->clear(); }

}  // namespace qkfuzz
