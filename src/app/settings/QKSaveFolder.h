// Where a game keeps its save data: a folder of its own in the player's data folder, named
// from the game's identity (its general settings' "Application Name" and "User ID"), which
// one running copy of the game holds through a lock on the file "lock" in it. A second copy
// of the game reads the save data but never writes it.
//
// Earlier versions kept every game's save data in one file, "UserDefault.xml" in the player's
// data folder itself. Each game read that file as its own, so the first run of a game with a
// folder of its own starts from a copy of it; the file itself stays where it is.
#pragma once

#include <string>

// The folder's name: the application name with every byte other than an ASCII letter, a digit,
// "-" or "_" made "_" (at most 40 of them; "game" when none is left), then "-" and sixteen hex
// digits of a hash of the name and the user id, which tells apart names that read the same
// once made safe. Never holds "/" and never starts with ".".
std::string saveFolderName(const std::string& applicationName, const std::string& userId);

enum class QKSaveFolderUse {
  // The save data lives in the game's folder and this copy writes it.
  kOwned,
  // Another copy of the game holds the folder: its save data is read, never written.
  kHeldByAnotherCopy,
  // No folder could be made (no data folder, no permission): nothing is written.
  kUnavailable,
};

// Points the user-defaults store at the game's folder, made when missing, and takes its lock;
// the store is writable only when the lock is this copy's. Every outcome but kOwned is said in
// one log line. A lock held before (an earlier game of this process) is released first.
QKSaveFolderUse useSaveFolder(const std::string& applicationName, const std::string& userId);

// Releases the lock (the end of a run); the store becomes writable again.
void releaseSaveFolder();
