// What the interface's unlocks share: paying with the coins of the global score record, and
// starting the unlock of a character by its payment kind ("kInGameCurrency", "kInAppPurchase",
// "kRewardedVideos", "kWebLink"). Characters are named by their index in the model
// controller's character list. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Ref;
}  // namespace engine

class QKModelAssetCharacter;
class QKModelComponentCharacterIcon;

// Pays the price from the coins' total when it covers it (compared as floats): the total loses
// the price truncated to int (never below 0), the current coins drop to the total when above
// it, and the snapshot's first value takes the new current. False, changing nothing, otherwise.
bool payWithCoins(float price);

// The project's characters in the model controller's order.
std::vector<std::shared_ptr<QKModelAssetCharacter>> unlockableCharacters();
// The character at the index, or empty.
std::shared_ptr<QKModelAssetCharacter> characterAt(int index);

// The character's first icon component, or empty.
std::shared_ptr<QKModelComponentCharacterIcon> characterIcon(const QKModelAssetCharacter& character);

// How the start of a character unlock went.
enum class QKUnlockStart {
  kNothing,        // no such character, an unknown kind, or a store purchase without identifier
  kPaid,           // paid with coins: unlocked, selected and saved
  kTooFewCoins,    // logged, and the general settings' message shown
  kStorePurchase,  // handed to the purchase bridge with the listener
  kRewardedVideo,  // a rewarded video asked for (never one on the desktop)
  kWebLink,        // the link opened (when there is one); the owner completes the unlock later
};

// Starts the unlock of the character at the index by its payment kind. `owner` and its
// listener take a store purchase's completion; `onReward` is the reward of a rewarded video.
QKUnlockStart startCharacterUnlock(int index, engine::Ref* owner, std::function<void(const std::string&)> onPurchase,
                                   std::function<void()> onReward);
