/*
 * Holds the process-wide pointer to the installed model directory and the counter that runtime ids
 * are drawn from. Model code goes through current(), which gives the installed directory or, while
 * there is none, a static object whose methods do nothing, so callers never test for null. Neither
 * variable has a lock.
 */
#include "model/QKModelDirectory.h"

#include "model/QKBaseAttribute.h"
#include "model/QKModel.h"

namespace {

// The directory of a program without a controller: nothing is ever registered.
class EmptyDirectory final : public QKModelDirectory {
 public:
  std::shared_ptr<QKModel> findModel(std::uint32_t id) const override;
  void registerModel(std::shared_ptr<QKModel> model, unsigned position) override;
  bool rekeyModel(const std::shared_ptr<QKModel>& model, std::uint32_t oldId) override;
  void modelDidChange(const std::shared_ptr<QKModel>& model) override;
  void attributeDidChange(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;
};

std::shared_ptr<QKModel> EmptyDirectory::findModel(std::uint32_t) const { return {}; }
void EmptyDirectory::registerModel(std::shared_ptr<QKModel>, unsigned) {}
// True, because no other registered model can hold the new id here; false would mean that the id
// is taken.
bool EmptyDirectory::rekeyModel(const std::shared_ptr<QKModel>&, std::uint32_t) { return true; }
void EmptyDirectory::modelDidChange(const std::shared_ptr<QKModel>&) {}
void EmptyDirectory::attributeDidChange(QKBaseAttribute*, QKAttributeChange) {}

EmptyDirectory gEmpty;
// Installed on the main thread before the loading thread exists.
QKModelDirectory* gDirectory = nullptr;
std::uint32_t gRuntimeIdCounter = 0;

}  // namespace

QKModelDirectory& QKModelDirectory::current() { return gDirectory != nullptr ? *gDirectory : gEmpty; }

void QKModelDirectory::install(QKModelDirectory* directory) { gDirectory = directory; }

bool QKModelDirectory::isInstalled(const QKModelDirectory* directory) { return gDirectory == directory; }

// Counts up before returning: the first id is 1, and after setLastRuntimeId(500) the next is 501.
std::uint32_t QKModelDirectory::drawRuntimeId() { return ++gRuntimeIdCounter; }

std::uint32_t QKModelDirectory::lastRuntimeId() { return gRuntimeIdCounter; }

void QKModelDirectory::setLastRuntimeId(std::uint32_t lastId) { gRuntimeIdCounter = lastId; }
