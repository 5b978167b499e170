// The player's one diagnostic output and the small text helpers beside it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Longest text one debugLog call writes; longer messages are cut.
inline constexpr std::size_t kDebugLogMaxChars = 254;

// Formats a printf-style message and writes it as one line on standard error
// (or to the installed sink). Never fails, allocates nothing, safe on any thread. A line that
// standard error cannot take (its reader has gone, or leaves it no room for 0.1 s) is dropped,
// and while the reader stays behind so is every line that finds no room: the log never holds
// the program up for longer.
void debugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same, but the message is written whole however long it is: for the lines that name a
// file, whose path the cut could lose (the save data's). Allocates; the caller keeps every part
// that is not a path short.
void debugLogWhole(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf into the caller's buffer of `size` bytes (always terminated when size > 0).
// Returns the length of the full text, or -1 on a formatting error.
int formatString(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// printf to standard output, without an added line break. Written at once, unbuffered, and
// dropped as a debugLog line is where the reader has gone or leaves no room.
void printStdout(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf to standard error in the same way, uncut: the program's own lines of why it ends.
void printStderr(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True when `text` has exactly the length and bytes of the zero-terminated `other`.
bool stringEquals(const std::string& text, const char* other);

// A text from a game's files (a name in a package, a class name in a pack) made fit for one
// line of a message: control characters become '?', and a text longer than `maxBytes` is cut
// there (not inside a UTF-8 character) and ends in "...".
std::string printableText(std::string_view text, std::size_t maxBytes = 120);

// While an object of this class lives, the lines this thread writes to standard error are
// collected and written several at a time: a project's load writes a line per pack, and a
// write of its own for each costs as much as reading the pack. The lines are written when
// about 4 KB have gathered and when the object ends, so a crash in between loses at most
// that many. Lines for an installed sink, and other threads' lines, are not held back.
// Objects may nest; the outermost one's end writes what is left.
class QKDebugLogBatch {
 public:
  QKDebugLogBatch();
  ~QKDebugLogBatch();
  QKDebugLogBatch(const QKDebugLogBatch&) = delete;
  QKDebugLogBatch& operator=(const QKDebugLogBatch&) = delete;
};

// Where debugLog lines go. `line` is the message without its line break and is only
// valid during the call. Passing nullptr restores standard error. Tests use this
// to capture lines; the sink must be safe to call from any thread.
using DebugLogSink = void (*)(const char* line, void* context);
void setDebugLogSink(DebugLogSink sink, void* context);
