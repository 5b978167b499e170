// The scripts' saved settings: one object, Settings, that scripts fill with whatever they want
// kept. The save data asks for it as JSON text when it saves, hands the stored text back when
// it loads, and empties it when the player resets the game. The object stays the same one, so
// a script may keep a reference to it.

var Settings = {};

// The settings as JSON text: the text JSON.stringify gives, made by JSON.stringify alone, which
// reads the settings once and costs nothing more. JSON.stringify asks for room for six times a
// string's length at once when it quotes one (every character might be escaped), so a long string
// in the settings may make it ask for more memory than scripts may hold: when it runs out, the
// settings are looked over, a text longer than a save keeps is refused before it is made, and long
// strings are quoted in pieces. The save data knows this function by its mark (playerOwn): it
// names the settings, not the function, in what it says of their text, and calls it as `how` says.
var SettingsToJSON = (function () {
  var stringify = JSON.stringify;
  // The most a save keeps, in bytes of UTF-8; no character of the text takes less than one.
  var maxBytes = 33554432;
  // Strings longer than this are quoted in pieces of this many characters.
  var piece = 1 << 18;
  // What stands for a long string in the text until it is put in.
  var mark = "\u0000qk-settings-piece\u0000";
  var quotedMark = stringify(mark);
  var needsEscape = /["\\\u0000-\u001f\ud800-\udfff]/;
  var hasOwn = Object.prototype.hasOwnProperty;
  var ownDescriptors = Object.getOwnPropertyDescriptors;

  // Adds to found.length the fewest characters the value's JSON can take, and notes in
  // found.pieces whether it holds a long string (or something that may give one: a toJSON
  // method, a String object, a getter). Stops adding once past the most a save keeps. A cycle is
  // left to JSON.stringify, which refuses it. Members of objects are read from their own
  // property descriptors: no getter runs here (nor a Proxy's get trap), so that JSON.stringify
  // alone reads them, once, and the text is the one it gives; what a getter gives is left to it.
  // The elements of arrays are read by index, as JSON.stringify reads them: a descriptor for each
  // would cost tens of times more, and an element is a getter only where a script defined it so.
  function survey(value, found) {
    if (typeof value === "string") {
      found.length += value.length + 2;
      if (value.length > piece) found.pieces = true;
      return;
    }
    if (typeof value !== "object" || value === null) {
      found.length += 1;
      return;
    }
    if ("toJSON" in value || value instanceof String) {
      found.pieces = true;
      return;
    }
    if (value instanceof Number || value instanceof Boolean) {
      found.length += 1;
      return;
    }
    if (found.stack.indexOf(value) !== -1) return;
    found.stack.push(value);
    if (Array.isArray(value)) {
      var count = value.length;
      found.length += count > 0 ? count + 1 : 2;
      for (var i = 0; i < count && found.length <= maxBytes; i++) {
        var item = value[i];
        if (typeof item === "string") {
          found.length += item.length + 2;
          if (item.length > piece) found.pieces = true;
        } else if (typeof item === "object" && item !== null) {
          survey(item, found);
        } else {
          found.length += 1;
        }
      }
    } else {
      found.length += 1;
      var descriptors = ownDescriptors(value);
      for (var key in descriptors) {
        if (found.length > maxBytes) break;
        if (!hasOwn.call(descriptors, key)) continue;
        var descriptor = descriptors[key];
        if (!descriptor.enumerable) continue;
        if (!hasOwn.call(descriptor, "value")) {
          found.pieces = true;  // a getter: JSON.stringify calls it, and sees what it gives
          continue;
        }
        var member = descriptor.value;
        var kind = typeof member;
        if (kind === "undefined" || kind === "function" || kind === "symbol") continue;
        found.length += key.length + 4;
        survey(member, found);
      }
    }
    found.stack.pop();
  }

  // The JSON string of a long string, made a piece at a time; pieces that need no escape are
  // taken as they are.
  function quoteInPieces(text) {
    var quoted = '"';
    for (var at = 0; at < text.length; ) {
      var end = Math.min(at + piece, text.length);
      var last = text.charCodeAt(end - 1);
      if (end < text.length && last >= 0xd800 && last <= 0xdbff) end++;  // a pair stays whole
      var part = text.substring(at, end);
      if (needsEscape.test(part)) {
        var escaped = stringify(part);
        part = escaped.substring(1, escaped.length - 1);
      }
      quoted += part;
      at = end;
    }
    return quoted + '"';
  }

  // JSON.stringify's text with every long string quoted in pieces: each stands as the mark in
  // the text JSON.stringify makes, then goes in its place. The mark's JSON is the one there as a
  // value: a key is followed by a colon, and a string that only holds it has an escaped quote
  // before it; at the very start of the text it is the whole value (the settings are a string).
  function stringifyInPieces(value) {
    var long = [];
    var text = stringify(value, function (key, item) {
      var string = item instanceof String ? String(item) : item;
      if (typeof string !== "string" || (string.length <= piece && string !== mark)) return item;
      long.push(string);
      return mark;
    });
    if (long.length === 0) return text;
    var parts = text.split(quotedMark);
    var made = parts[0];
    var taken = 0;
    for (var i = 1; i < parts.length; i++) {
      var before = parts[i - 1];
      var genuine = before.length === 0 ? i === 1 : before.charCodeAt(before.length - 1) !== 0x5c && parts[i].charCodeAt(0) !== 0x3a;
      made += (genuine && taken < long.length ? quoteInPieces(long[taken++]) : quotedMark) + parts[i];
    }
    if (taken !== long.length) throw new Error("the settings' long strings could not be put in their text");
    return made;
  }

  // `how`: "quick", JSON.stringify alone (the save data's first attempt, in which memory refuses
  // what would take the scripts past their bound); "survey", the settings looked over first (its
  // second, when memory refused the first); otherwise the first, then the second should memory
  // refuse it.
  function SettingsToJSON(how) {
    if (how !== "survey") {
      try {
        return stringify(Settings);
      } catch (error) {
        if (how === "quick" || error !== "out of memory") throw error;
      }
    }
    var found = {length: 0, pieces: false, stack: []};
    try {
      survey(Settings, found);
    } catch (error) {
      return stringify(Settings);  // too deep to survey: JSON.stringify says what it makes of it
    }
    if (found.length > maxBytes) {
      throw new RangeError("the settings' text would be longer than the " + maxBytes + " bytes a save keeps");
    }
    return found.pieces ? stringifyInPieces(Settings) : stringify(Settings);
  }
  Object.defineProperty(SettingsToJSON, "playerOwn", {value: true});
  return SettingsToJSON;
})();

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
