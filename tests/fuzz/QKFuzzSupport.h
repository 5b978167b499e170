// What the fuzz targets share: a quiet log, and the key dictionary of every model class.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "base/QKDebugLog.h"
#include "engine/base/AutoreleasePool.h"
#include "model/QKModelMemory.h"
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

// Models, attributes and their control blocks live in the model memory pool, which the leak
// check does not see into: once an input's models are cleared, the pool must hold what it held
// after the first input (which also made what lives for the whole run), or an input leaked.
inline void checkNoPooledObjectLeaked() {
  static const std::size_t kept = qk::memory::livePieces();
  const std::size_t live = qk::memory::livePieces();
  if (live != kept) {
    std::fprintf(stderr, "pooled objects leaked: %zu pieces live after the input, %zu after the first\n", live, kept);
    std::abort();
  }
}

}  // namespace qkfuzz
