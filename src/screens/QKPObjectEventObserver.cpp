/*
 * Turns one model-chosen condition into a single navigation of the current interface screen.
 * setModel translates the event's text into an enum value, plus a row of the score table for score
 * limits, so the frame path works on numbers. Each update then checks the arming, the connected
 * target and the current screen before it calls testEvent, which may also change state: it counts
 * down the time-out, or disarms events that get only one try. A true result disarms the observer
 * and hands the target to the screen. Nothing here arms it again, so an observer serves one
 * firing.
 */
#include "screens/QKPObjectEventObserver.h"

#include <iterator>
#include <string>

#include "app/services/QKServices.h"
#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "base/QKDebugLog.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelScreens.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKSceneTransitionController.h"
#include "screens/QKScreenSeams.h"

namespace {

// The score events: which record, which counter, which of its values, and the log line.
enum class ObserverCounter { kDistance, kPoints, kCoins };
enum class ObserverAmount { kCurrent, kTotal, kBest };
struct ObserverScoreEvent {
  const char* type;
  ObserverCounter counter;
  ObserverAmount amount;
  const char* log;
};
// Coins are counted in the global record; distance and points in the current world's.
constexpr ObserverScoreEvent kObserverScoreEvents[] = {
    {"kScoreSessionDistance", ObserverCounter::kDistance, ObserverAmount::kCurrent, "session distance limit"},
    {"kScoreSessionPoints", ObserverCounter::kPoints, ObserverAmount::kCurrent, "session points limit"},
    {"kScoreSessionCoins", ObserverCounter::kCoins, ObserverAmount::kCurrent, "session coins limit"},
    {"kScoreTotalDistance", ObserverCounter::kDistance, ObserverAmount::kTotal, "total distance limit"},
    {"kScoreTotalPoints", ObserverCounter::kPoints, ObserverAmount::kTotal, "total points limit"},
    {"kScoreTotalCoins", ObserverCounter::kCoins, ObserverAmount::kTotal, "total coins limit"},
    {"kScoreBestDistance", ObserverCounter::kDistance, ObserverAmount::kBest, "best distance limit"},
    {"kScoreBestPoints", ObserverCounter::kPoints, ObserverAmount::kBest, "best points limit"},
    {"kScoreBestCoins", ObserverCounter::kCoins, ObserverAmount::kBest, "best coins limit"},
};

// A template because the counters may hold different value types; all are compared as float. The
// current value is returned after the switch, so every path returns a value.
template <class T>
float observedAmount(const QKScoreCounter<T>& counter, ObserverAmount amount) {
  switch (amount) {
    case ObserverAmount::kTotal:
      return static_cast<float>(counter.total);
    case ObserverAmount::kBest:
      return static_cast<float>(counter.best);
    case ObserverAmount::kCurrent:
      break;
  }
  return static_cast<float>(counter.current);
}

float observedScore(const ObserverScoreEvent& event) {
  switch (event.counter) {
    case ObserverCounter::kDistance:
      return observedAmount(currentWorldScores().distance, event.amount);
    case ObserverCounter::kPoints:
      return observedAmount(currentWorldScores().points, event.amount);
    case ObserverCounter::kCoins:
      break;
  }
  return observedAmount(scoresForWorld(std::string()).coins, event.amount);
}

// True when the screen manager's current level section is the last of its 3D scene.
bool atLastSection() {
  // Section 0 counts as no section and is never the last one; a next id of 0 means that no section
  // follows.
  const std::uint32_t section = QKPScreenManager::getInstance()->currentSection();
  return section > 0 && nextLevelSectionId(section) == 0;
}

}  // namespace

QKPObjectEventObserver* QKPObjectEventObserver::create(const std::shared_ptr<QKModelObjectEventObserver>& model) {
  auto* observer = new QKPObjectEventObserver();
  observer->autorelease();
  observer->setModel(model);
  return observer;
}

// Resets the countdown and the event but not the arming: an observer that has already fired stays
// silent with a new model. A "Time" of 2500 gives 2.5 seconds.
void QKPObjectEventObserver::setModel(const std::shared_ptr<QKModelObjectEventObserver>& model) {
  model_ = model;
  timeLeft_ = model_ ? static_cast<float>(model_->time()) / 1000.0f : 0.0f;
  // The event is read once: the frame tests compare no texts.
  event_ = Event::kNone;
  scoreEvent_ = -1;
  if (!model_) return;
  const std::string& type = model_->eventType();
  static constexpr struct {
    const char* type;
    Event event;
  } kNamedEvents[] = {{"kGameOver", Event::kGameOver},
                      {"kSecondPlay", Event::kSecondPlay},
                      {"kRequestReview", Event::kRequestReview},
                      {"kLastScene", Event::kLastScene},
                      {"kTimeout", Event::kTimeout}};
  // A text found in neither table leaves kNone, for which testEvent never returns true.
  for (const auto& named : kNamedEvents) {
    if (type == named.type) event_ = named.event;
  }
  // The row is set together with kScore, so testEvent can index the table without a check; for
  // other events it stays -1.
  for (int i = 0; i < static_cast<int>(std::size(kObserverScoreEvents)); ++i) {
    if (type != kObserverScoreEvents[i].type) continue;
    event_ = Event::kScore;
    scoreEvent_ = i;
  }
}

QKModel* QKPObjectEventObserver::target() const {
  const QKAttribute* port = model_ ? model_->connectionAttribute() : nullptr;
  if (port == nullptr || port->connections().empty()) return nullptr;
  return port->connections().front()->model();
}

// The test comes last on purpose. While the port has no connection or no screen is current, the
// time-out does not run down and a one-try event is not used up.
void QKPObjectEventObserver::update(float dt) {
  if (!armed_ || !model_) return;
  QKModel* targetModel = target();
  if (targetModel == nullptr) return;
  QKPScreenUi* screen = QKSceneTransitionController::getInstance()->currentScreen();
  if (screen == nullptr) return;
  if (!testEvent(*screen, dt)) return;
  // Disarmed before navigating, so a later update cannot start the same navigation again.
  armed_ = false;
  screen->navigateAfterTransition(targetModel->sharedFromThis(), model_->pauseCurrentWorld() ? 0 : 1);
}

bool QKPObjectEventObserver::testEvent(QKPScreenUi& screen, float dt) {
  switch (event_) {
    case Event::kGameOver: {
      QKScene3DScreen* world = QKSceneTransitionController::getInstance()->currentScene3D();
      // A missing 3D world is no failure: the observer stays armed and looks again in the next
      // frame.
      if (world == nullptr || !world->isGameOver()) return false;
      debugLog("[QKPObjectEventObserver] Got Game OVER in observer");
      return true;
    }
    case Event::kSecondPlay:
    case Event::kRequestReview: {
      // One try per observer: it disarms before the result is known, so the play is counted once
      // and not in every frame.
      armed_ = false;
      const std::string key = screen.model() ? screen.model()->key() : std::string();
      const int plays = QKPSettingsController::screenPlayCount(key);
      const float wanted = model_->playsBeforeRedirect();
      bool fires = false;
      if (event_ == Event::kSecondPlay) {
        // The count is read before this play is added. With 3 wanted, stored counts 0, 1 and 2 do
        // not fire, and the fourth play, which reads 3, does.
        fires = static_cast<float>(plays) >= wanted;
      } else {
        // A divisor below 1 is never due.
        const int divisor = static_cast<int>(wanted);
        // With 3 wanted, counts 2, 5 and 8 ask for a review, that is every third play. A
        // fractional 2.5 gives divisor 2 and remainders 0 or 1, which never equal 1.5. This event
        // leaves fires false, so it never navigates.
        if (divisor >= 1 && static_cast<float>(plays % divisor) == wanted - 1.0f) {
          QKServices::getInstance()->requestStoreReview();
        }
      }
      QKPSettingsController::incrementScreenPlayCount(key);
      return fires;
    }
    case Event::kLastScene:
      // Judged on the first tested frame only; reaching the last section later does not fire this
      // observer.
      armed_ = false;
      if (!atLastSection()) return false;
      debugLog("[QKPObjectEventObserver] Got \"Last Scene\" event in observer");
      return true;
    case Event::kScore: {
      const ObserverScoreEvent& event = kObserverScoreEvents[scoreEvent_];
      // Reaching the limit is enough: a score of 100 fires at a limit of 100.
      if (observedScore(event) < model_->limitNumber()) return false;
      debugLog("[QKPObjectEventObserver] an event observer got %s", event.log);
      return true;
    }
    case Event::kTimeout:
      // With 1.5 seconds left and steps of 0.5, the third update reaches 0 and fires. A time of 0
      // fires on the first tested update.
      timeLeft_ -= dt;
      return timeLeft_ <= 0.0f;
    case Event::kNone:
      break;
  }
  return false;
}
