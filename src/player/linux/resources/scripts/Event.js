// The scripts' saved settings: one object, Settings, that scripts fill with whatever they want
// kept. The save data asks for it as JSON text when it saves, hands the stored text back when
// it loads, and empties it when the player resets the game. The object stays the same one, so
// a script may keep a reference to it.

var Settings = {};

// The settings as JSON text.
function SettingsToJSON() {
  return JSON.stringify(Settings);
}

// Takes the settings from the JSON text of an object. Text that is no such JSON leaves them
// empty and throws, so that the save data keeps the stored text instead of saving over it.
function JSONToSettings(text) {
  ResetSettings();
  var stored = JSON.parse(text);
  if (stored === null || typeof stored !== "object" || Array.isArray(stored)) {
    var kind = stored === null ? "null" : Array.isArray(stored) ? "an array" : "a " + typeof stored;
    throw new TypeError("the stored settings are " + kind + ", not an object");
  }
  for (var key in stored) {
    if (Object.prototype.hasOwnProperty.call(stored, key)) Settings[key] = stored[key];
  }
}

function ResetSettings() {
  for (var key in Settings) {
    if (Object.prototype.hasOwnProperty.call(Settings, key)) delete Settings[key];
  }
}
