// What model core needs of whoever owns the models: lookup by runtime id, registration of
// clones, re-keying and change notification. Package loading's model controller implements it
// and installs itself; until one is installed no model is registered, lookups find nothing and
// notifications go nowhere.
#pragma once

#include <cstdint>
#include <memory>

class QKBaseAttribute;
class QKModel;
enum QKAttributeChange : int;

class QKModelDirectory {
 public:
  virtual ~QKModelDirectory() = default;

  // The registered model of that runtime id, or empty.
  virtual std::shared_ptr<QKModel> findModel(std::uint32_t id) const = 0;
  // Registers a model and what comes with it (see the controller); position QKModel::kAppend appends.
  virtual void registerModel(std::shared_ptr<QKModel> model, unsigned position) = 0;
  // Re-keys a registered model after its id changed from oldId; false when another registered
  // model holds the new id (the model then keeps the old one).
  [[nodiscard]] virtual bool rekeyModel(const std::shared_ptr<QKModel>& model, std::uint32_t oldId) = 0;
  // Called by the models after their consumers were told.
  virtual void modelDidChange(const std::shared_ptr<QKModel>& model) = 0;
  virtual void attributeDidChange(QKBaseAttribute* attribute, QKAttributeChange changeKind) = 0;

  // The installed directory, or one that holds nothing.
  static QKModelDirectory& current();
  // Installs `directory` (null: none); the directory uninstalls itself when it goes.
  static void install(QKModelDirectory* directory);
  static bool isInstalled(const QKModelDirectory* directory);

  // The runtime-id counter every model constructor draws from: the last id handed out.
  static std::uint32_t drawRuntimeId();
  static std::uint32_t lastRuntimeId();
  static void setLastRuntimeId(std::uint32_t lastId);
};
