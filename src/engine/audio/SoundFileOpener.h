// Sound files on their way to SDL_mixer's decoders, for effects and for music alike: opened
// without blocking, checked by their header, and refused at most once each.
#pragma once

#include <string>

#include "engine/audio/SoundFileCheck.h"

struct SDL_RWops;

namespace engine {

// What a sound file is played as: a file may be refused for one use only.
enum class SoundUse { kEffect, kMusic };

// The sound file at `fullPath` as a decoder may read it (see SoundFileCheck: a WAV or AIFF file
// reads as its checked header and sample bytes), to be closed by the decoder; null when the
// file is refused. A file that cannot be opened, is not a regular file or fails the header
// check is refused for every use; a file refused before for this use is refused again without
// a read. A file's check is kept while the file is the same (its inode, size and times) and the
// output stays open: a screen's music opened again at the screen's next entry is not checked
// again. A file's first refusal is one log line that names it and says why, the same whichever use
// met it, and no later refusal of it, for either use, logs again until the audio output closes. `kind`, when given,
// receives the file's kind (SoundFileCheck). A check that says nothing of the file (a module's
// check cut short by the clock or a lack of resources, SoundFileCheck::again) refuses this open
// only: it is named once and made again at the next open, whose answer is then named as a first
// refusal is; one cut by a quit or the players' stop is not named. Any thread: the players open their files beside the
// frame loop.
SDL_RWops* openSoundFile(const std::string& fullPath, SoundUse use, SoundKind* kind = nullptr);

// Whether the file is refused for this use already, so that a play of it needs no read.
bool soundFileRefused(const std::string& fullPath, SoundUse use);

// A refusal for this use only, found after the file was opened (the decoder's) or before it
// could be (a name that is no file): remembered, and logged as above. `reason` follows the
// file's name in the line.
void refuseSoundFile(const std::string& fullPath, SoundUse use, const std::string& reason);

// Forgets every refusal and every kept check, so that the files are read again. AudioDevice
// calls it when the audio output closes.
void forgetSoundFileRefusals();

}  // namespace engine
