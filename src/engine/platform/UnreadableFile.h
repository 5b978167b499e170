// The one line that says a game's file is missing or cannot be read.
#pragma once

#include <string>

namespace engine {

// Why the file at `fullPath` cannot be read: the errno of opening it (ENOENT when it is not
// there, EISDIR for a folder, EINVAL for another kind that is no regular file), or 0 when it
// opens and is empty, -1 when it opens and holds something.
int unreadableFileError(const std::string& fullPath);

// Says that a game's file cannot be read, once in the player's run however many objects ask for
// it: "WHO: cannot read "FULL PATH" (REASON): WHAT TO DO" (REASON from `error` as
// FileUtils::readFileAtPath gives it, 0 being an empty file; what to do from copyAgainAdvice).
// A relative `path` is taken from the resource root. Safe on any thread. False when the file
// was said before, and nothing is written.
bool reportUnreadableFile(const char* who, const std::string& path, int error);

// Tests: every file may be said again, as in a new run.
void forgetUnreadableFilesForTesting();

}  // namespace engine
