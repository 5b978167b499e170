// The one owner of the project's models while the player runs: every registered model by
// runtime id and by exact type, the runtime-id counter, the class registry and the state of
// the incremental load.
//
// Threads: no locks. While the project loads, the loading thread alone uses the controller
// and the models; the main thread only reads loadingProgress(). Afterwards everything runs on
// the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <msgpack/zone.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/QKModel.h"
#include "model/QKModelDirectory.h"
#include "package/QKKeyDictionary.h"
#include "package/QKModelLoadState.h"

class QKArchiveReader;
class QKBaseAttribute;

// What loading one pack came to. A pack that is there but cannot be read or parsed is no
// result: it throws.
enum class QKPackLoadResult {
  kLoaded,     // read and parsed
  kMissing,    // the package has no such entry, or the data folder no such file
  kNoArchive,  // package mode without an archive reader
};

class QKModelController : public QKModelDirectory {
 public:
  // Makes a new default model of one class; the registry holds one per class name.
  using ModelFactory = std::shared_ptr<QKModel> (*)();
  // Fills a new controller's registry (the model classes' layer installs it).
  using ClassSource = void (*)(QKModelController& controller);
  // Drops the one instance of a class that hands out a single model (the general settings).
  using SingletonRelease = void (*)();

  // The controller, made on first use; it lives until the process ends.
  static QKModelController* getInstance();
  ~QKModelController() override;

  // Every controller made from now on fills its registry through `source`; the one that
  // exists already is filled at once. The program calls it once before loading a project.
  static void setClassSource(ClassSource source);
  // Adds T::create under T::kClassName; a name already present keeps its first entry.
  template <class T>
  void registerModelClass();
  // A class whose models are handed out as one instance: replacing or clearing it calls
  // `release` instead of unregistering the model. The class registers when its instance is made.
  void addSingletonClass(std::uint32_t typeId, SingletonRelease release);
  QKModelController(const QKModelController&) = delete;
  QKModelController& operator=(const QKModelController&) = delete;

  // Registers a model with its children and the models its animation, shape, image and mesh
  // attributes refer to. A model whose id is taken is not registered. position QKModel::kAppend appends.
  void addModel(std::shared_ptr<QKModel> model, unsigned position);
  // Unregisters a model, the children no other registered parent holds, and the models its
  // animation and shape attributes refer to.
  void removeModel(std::shared_ptr<QKModel> model);
  std::shared_ptr<QKModel> getModel(std::uint32_t id) const;
  // The registered models of exactly that class, in registration order.
  std::vector<std::shared_ptr<QKModel>> getModels(std::uint32_t typeId) const;
  // Every registered model, class by class, each class's models in registration order.
  std::vector<std::shared_ptr<QKModel>> registeredModels() const;
  // getModel as a T; empty when the model has another exact class.
  template <class T>
  std::shared_ptr<T> getModel(std::uint32_t id) const {
    return modelCastExact<T>(getModel(id));
  }
  // getModel as a T; empty when the model is not of kind T (T or derived from it).
  template <class T>
  std::shared_ptr<T> getModelOfKind(std::uint32_t id) const {
    return modelCast<T>(getModel(id));
  }
  // The registered models of exactly class T, in registration order.
  template <class T>
  std::vector<std::shared_ptr<T>> getModels() const;
  // The first registered model of exactly class T, or empty.
  template <class T>
  std::shared_ptr<T> firstModel() const;
  // Every registered model of kind T: the per-class lists in ascending type-id order, each
  // list whole when its class is of kind T.
  template <class T>
  std::vector<std::shared_ptr<T>> modelsOfKind() const;
  // A new default model of class T (T::create), registered at the end of its class's list.
  template <class T>
  std::shared_ptr<T> createModel();
  // The same under a name of the caller's, for the classes whose create takes one.
  template <class T>
  std::shared_ptr<T> createModel(const std::string& name);

  // Called by the models after their consumers were told.
  void notifyModelChanged(const std::shared_ptr<QKModel>& model);
  void notifyAttributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind);
  // Called by QKModel::setId after the id changed: re-keys a registered model. Returns false,
  // logging why, when another registered model holds the new id: the caller then keeps the
  // old id, so both tables stay consistent. Returns true in every other case.
  [[nodiscard]] bool changeModelId(const std::shared_ptr<QKModel>& model, std::uint32_t oldId);
  // Drops every model and resets the load; keeps the registry, the mode and the data folder.
  // Models that nothing else uses are freed, also where they hold each other in a loop; those
  // still used elsewhere keep their links, and a later clear frees them once they are let go.
  void clear();

  // The runtime-id counter (model core's): the last id handed out. Every model constructor
  // takes the next one.
  std::uint32_t nextRuntimeId() { return QKModelDirectory::drawRuntimeId(); }
  std::uint32_t runtimeIdCounter() const { return QKModelDirectory::lastRuntimeId(); }
  void setRuntimeIdCounter(std::uint32_t lastId) { QKModelDirectory::setLastRuntimeId(lastId); }

  bool isModified() const { return modified_; }
  const std::string& lastError() const { return lastError_; }
  // What a person reads about the last failure of a load, in one line: what is wrong and what
  // to do ("the package is damaged: it holds the entry "X" twice: copy or export the game
  // again"). The package or data folder it concerns is left to the caller to name. Empty while
  // no load failed.
  const std::string& failureAdvice() const { return failureAdvice_; }
  bool archiveMode() const { return archiveMode_; }
  void setArchiveMode(bool archiveMode) { archiveMode_ = archiveMode; }
  std::string dataFolder() const { return dataFolderPath_; }
  QKModelLoadState& loadState() { return *loadState_; }
  // Safe to call from any thread while the loading thread runs.
  int loadingProgress() const { return loadState_->progress.load(); }

  // The class registry: class name to factory. Filled by the constructor, read-only afterwards.
  const std::unordered_map<std::string, ModelFactory>& registry() const { return registry_; }

  // --- Loading the project ---------------------------------------------------------------
  // A package or data folder is loaded in this order (the application shell's part):
  //   clear(); setArchiveMode(...); openPackage(...)   main thread: the loading screen's packs
  //   clear(); while (!loadStep...(...)) {}           loading thread: every pack, two passes
  //   closeArchive()                                   main thread, once the steps have ended
  // Failures never escape as exceptions: they end the load with lastError() set and logged.

  // Opens the package at `path` (package mode) or uses the data folder, reads "Keys.pack",
  // rebuilds the key dictionary and loads the packs the loading screen is built from.
  // `storedPassword` is the package password in its stored form. False when this failed;
  // the load steps then end at once with the same lastError().
  bool openPackage(const std::string& path, const std::string& storedPassword);
  // Replaces the archive reader by one on the package at `path` (a resource name).
  void openArchive(const std::string& path);
  // Deletes the archive reader; the application shell calls it once the steps have ended.
  void closeArchive();
  QKArchiveReader* archiveReader() const { return archiveReader_.get(); }

  // One step of the load: reads one pack of the package (package mode) or tries one file of
  // the data folder (folder mode). Returns true once the load has ended, complete or failed
  // (loadFailed()). A step after a complete load clears the controller and starts again.
  bool loadStepArchive(const std::string& storedPassword);
  bool loadStepDirectory();
  // The last load step ended on a failure; lastError() says which.
  bool loadFailed() const { return loadState_->failed; }
  // A flag of the thread that runs the steps (not owned; null for none). Once it is set, the
  // pack being read stops after its current object and the step ends without walking on: the
  // thread quits between two objects instead of after a pack of any size. What was read stays
  // until the next clear().
  void setStopRequest(const std::atomic<bool>* stop) { stopRequest_ = stop; }

  // Loads one pack: kLoaded, kMissing (no such entry or file) or kNoArchive (no archive
  // reader; lastError "No data archive"). Damaged data throws (the steps and openPackage
  // catch it), and so does a loose pack that exists but cannot be read ("Unable to read the
  // file: " and its path) or is empty ("Unable to load data: " and its path): only a pack
  // that is not there ends its class. Every pack counts against the load's budget.
  [[nodiscard]] QKPackLoadResult loadPackFromArchive(const std::string& entryName, int phase,
                                                     const std::string& storedPassword);
  [[nodiscard]] QKPackLoadResult loadPackFromFile(const std::string& path, int phase);
  // Whole-file reads; empty when there is nothing to read. A file that is there but cannot
  // be read throws "Unable to read the file: " and its path.
  std::vector<std::uint8_t> readFile(const std::string& path);
  std::vector<std::uint8_t> readArchiveFile(const std::string& entryName, const std::string& storedPassword);
  // Reads the objects of one pack: phase 0 creates, unpacks and registers models, phase 1
  // restores their connections and children. Throws the errors of damaged data, and
  // QKLoadLimitError past the budget's number of models.
  void parsePack(const std::uint8_t* data, std::size_t size, int phase);

  // The zip password of the package password's stored form. Never log it or keep it.
  static std::string decodeArchivePassword(const std::string& storedPassword);

  // The largest pack (and "Keys.pack") a load reads by default; larger ones are damaged or
  // hostile.
  static constexpr std::size_t kMaxPackSize = qk::buildsettings::kLoadMaxPackBytes;
  // The limits of every load from now on (the build settings' unless set).
  void setLoadLimits(const QKLoadLimits& limits) { loadState_->budget.limits = limits; }
  const QKLoadLimits& loadLimits() const { return loadState_->budget.limits; }

 protected:
  QKModelController();
  // Adds a class to the registry, for controllers that know more classes than the packs'.
  void addModelClass(const std::string& className, ModelFactory factory) { registry_.emplace(className, factory); }

  // QKModelDirectory: model core's view of the controller, the operations above.
  std::shared_ptr<QKModel> findModel(std::uint32_t id) const override;
  void registerModel(std::shared_ptr<QKModel> model, unsigned position) override;
  bool rekeyModel(const std::shared_ptr<QKModel>& model, std::uint32_t oldId) override;
  void modelDidChange(const std::shared_ptr<QKModel>& model) override;
  void attributeDidChange(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;

  virtual void modelAdded(const std::shared_ptr<QKModel>& model);
  virtual void modelRemoved(const std::shared_ptr<QKModel>& model);
  virtual void onModelChanged(const std::shared_ptr<QKModel>& model);
  virtual void onAttributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind);

 private:
  // The release of a singleton class's instance, or null for other classes.
  SingletonRelease singletonRelease(std::uint32_t typeId) const;
  bool isRegistered(std::uint32_t id) const { return modelsById_.count(id) != 0; }
  // readArchiveFile with the zip password already decoded, into `data`; the reader must exist.
  // False when the package has no such entry.
  bool readArchiveEntry(const std::string& entryName, std::vector<std::uint8_t>& data, const std::string& password);
  // loadPackFromArchive with the zip password already decoded; the reader must exist.
  [[nodiscard]] QKPackLoadResult loadArchivePack(const std::string& entryName, int phase, const std::string& password);
  // Loads a pack from the package or from the data folder, whichever the mode says.
  [[nodiscard]] QKPackLoadResult loadPack(const std::string& packName, int phase, const std::string& storedPassword);
  bool runBootstrap(const std::string& path, const std::string& storedPassword);
  bool stepArchive(const std::string& storedPassword);
  bool stepDirectory();
  // A failure of the load: its text (lastError) and what a person reads about it.
  struct LoadFailure {
    std::string text;
    std::string advice;  // the text when empty
  };
  // Ends the load: lastError, the advice, a log line (unless the caller `logged` the
  // failure), the failed state. Returns true, the steps' "ended".
  bool failLoad(const LoadFailure& failure, bool logged = false);
  // A failure of the load: the error's own text, then the pack, model and attribute it
  // happened in, as far as they are known; and what that means to a person.
  LoadFailure describeFailure(const std::exception_ptr& failure) const;
  // Why no "Keys.pack" was read: the package's entry is missing (or empty when
  // `keysEntryFound`), or which file of the data folder was looked for where.
  std::string missingKeysAdvice(bool keysEntryFound) const;
  // Why the "Keys.pack" read gives no key list.
  std::string unreadableKeysAdvice(const QKKeyNameMap& names, bool settingsRead, const std::string& settingsPack) const;
  // Folder mode: notes the attributes packs of the data folder whose class the registry lacks.
  void noteUnknownPackFiles();
  // One log line naming the classes the attributes pass left out, if any.
  void reportUnknownClasses();

  std::unordered_map<std::string, ModelFactory> registry_;
  std::map<std::uint32_t, std::vector<std::shared_ptr<QKModel>>> modelsByType_;
  std::unordered_map<std::uint32_t, std::shared_ptr<QKModel>> modelsById_;
  // The models the last clear let go of that something else (a screen, a script) still used:
  // the next clear looks at them again.
  std::vector<std::weak_ptr<QKModel>> usedElsewhere_;
  std::string lastError_;
  std::string failureAdvice_;
  bool modified_ = false;
  std::vector<std::pair<std::uint32_t, SingletonRelease>> singletons_;
  bool archiveMode_ = false;
  std::unique_ptr<QKArchiveReader> archiveReader_;
  std::unique_ptr<QKModelLoadState> loadState_;
  const std::atomic<bool>* stopRequest_ = nullptr;
  std::string dataFolderPath_;
  // Why the last openPackage failed, empty when it succeeded. Kept across clear(), like the
  // reader and the key dictionary, so that the steps that follow end with it.
  LoadFailure packageFailure_;
  // Steps per phase of the package (attributes, connections), counted when it opens: the
  // divisor of the progress in package mode.
  std::size_t archivePacks_[2] = {0, 0};
  // Where the load stands while it reads a pack, for its failure's text.
  std::string loadingPack_;
  std::optional<std::uint32_t> loadingModelId_;
  std::string loadingAttribute_;
  // The pack being read and the zone of its objects; kept between packs so that their
  // memory is reused.
  std::vector<std::uint8_t> packBuffer_;
  msgpack::zone packZone_;
};

template <class T>
std::vector<std::shared_ptr<T>> QKModelController::getModels() const {
  std::vector<std::shared_ptr<T>> models;
  auto found = modelsByType_.find(T::staticTypeId());
  if (found == modelsByType_.end()) return models;
  models.reserve(found->second.size());
  for (const std::shared_ptr<QKModel>& model : found->second) models.push_back(std::static_pointer_cast<T>(model));
  return models;
}

template <class T>
std::shared_ptr<T> QKModelController::firstModel() const {
  auto found = modelsByType_.find(T::staticTypeId());
  if (found == modelsByType_.end() || found->second.empty()) return {};
  return std::static_pointer_cast<T>(found->second.front());
}

template <class T>
std::vector<std::shared_ptr<T>> QKModelController::modelsOfKind() const {
  std::vector<std::shared_ptr<T>> models;
  for (const auto& [typeId, sameType] : modelsByType_) {
    // A list holds models of one exact class, so its first model speaks for all.
    if (sameType.empty() || !modelCast<T>(sameType.front())) continue;
    for (const std::shared_ptr<QKModel>& model : sameType) models.push_back(std::static_pointer_cast<T>(model));
  }
  return models;
}

template <class T>
std::shared_ptr<T> QKModelController::createModel() {
  std::shared_ptr<T> model = T::create();
  addModel(model, QKModel::kAppend);
  return model;
}

template <class T>
std::shared_ptr<T> QKModelController::createModel(const std::string& name) {
  std::shared_ptr<T> model = T::create(name);
  addModel(model, QKModel::kAppend);
  return model;
}

template <class T>
void QKModelController::registerModelClass() {
  registry_.emplace(T::kClassName, []() -> std::shared_ptr<QKModel> { return T::create(); });
}
