#include "app/input/QKKeyButtons.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "app/input/QKKeyCodeTable.h"
#include "engine/base/RefPtr.h"
#include "engine/ui/Menu.h"
#include "engine/ui/MenuItem.h"

namespace {

struct Entry {
  int engineKeyCode;
  engine::MenuItem* button;
  bool pressed;
};

// Main thread only.
std::vector<Entry>& table() {
  static std::vector<Entry> entries;
  return entries;
}

Entry* entryOf(const engine::MenuItem* button) {
  for (Entry& entry : table()) {
    if (entry.button == button) return &entry;
  }
  return nullptr;
}

// What a touch needs to reach a button: the button and everything above it shown and running,
// the button enabled and its menu too.
bool reachable(const engine::MenuItem* button) {
  if (!button->isRunning() || !button->isEnabled()) return false;
  for (const engine::Node* node = button; node != nullptr; node = node->getParent()) {
    if (!node->isVisible()) return false;
  }
  const auto* menu = dynamic_cast<const engine::Menu*>(button->getParent());
  return menu == nullptr || menu->isEnabled();
}

// The buttons of the key whose pressed flag is as asked, held for the walk: their handlers may
// remove buttons, screens, or register new ones.
std::vector<engine::RefPtr<engine::MenuItem>> buttonsOf(int engineKeyCode, bool pressed) {
  std::vector<engine::RefPtr<engine::MenuItem>> buttons;
  for (const Entry& entry : table()) {
    if (entry.engineKeyCode == engineKeyCode && entry.pressed == pressed) buttons.emplace_back(entry.button);
  }
  return buttons;
}

}  // namespace

void QKKeyButtons::add(int editorKeyCode, engine::MenuItem* button) {
  if (button == nullptr) return;
  remove(button);
  std::optional<int> engineKeyCode = engineKeyCodeFor(editorKeyCode);
  if (!engineKeyCode) return;
  table().push_back({*engineKeyCode, button, false});
}

void QKKeyButtons::remove(engine::MenuItem* button) {
  std::vector<Entry>& entries = table();
  entries.erase(
      std::remove_if(entries.begin(), entries.end(), [button](const Entry& entry) { return entry.button == button; }),
      entries.end());
}

std::size_t QKKeyButtons::count() { return table().size(); }

void QKKeyButtons::press(int engineKeyCode) {
  for (const engine::RefPtr<engine::MenuItem>& button : buttonsOf(engineKeyCode, false)) {
    Entry* entry = entryOf(button.get());
    if (entry == nullptr || entry->pressed || !reachable(button.get())) continue;
    entry->pressed = true;
    button->selected();
  }
}

void QKKeyButtons::letGo(const engine::MenuItem* button) {
  if (Entry* entry = entryOf(button)) entry->pressed = false;
}

void QKKeyButtons::release(int engineKeyCode) {
  for (const engine::RefPtr<engine::MenuItem>& button : buttonsOf(engineKeyCode, true)) {
    Entry* entry = entryOf(button.get());
    if (entry == nullptr || !entry->pressed) continue;
    entry->pressed = false;
    button->unselected();
    if (button->isRunning()) button->activate();
  }
}
