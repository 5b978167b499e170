// Whether a file is a module, as the mixer's module decoder (libmodplug) says, asked in a process
// of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

struct SDL_RWops;

namespace engine {

// The program that asks the module decoder, beside the player's own program (qkplayer-bin).
inline constexpr char kModuleCheckProgram[] = "qkplayer-module-check";
// The most a module may take: the bytes of its file (the mixer reads it whole), and the memory
// the module decoder takes to read it.
inline constexpr std::uint64_t kModuleMaxBytes = std::uint64_t{256} << 20;
// The most processor time the module decoder may take to read a module: it reads the samples of
// a module of kModuleMaxBytes, unpacking them where they are packed, in well under that.
inline constexpr int kModuleCheckSeconds = 5;
// The most the check may take on the clock: its processor time on a machine busy six times over.
inline constexpr int kModuleCheckClockSeconds = 6 * kModuleCheckSeconds;

// Asks the module decoder whether the `size` bytes of `file` are a module, as the mixer asks it
// of every file that is none of the kinds it knows by their first bytes. libmodplug reads
// ProTracker and Soundtracker modules, XM, S3M, IT and some twenty other tracker formats, packed
// (MMCMP, PowerPacker) or in an Unreal package (UMX) too. nullopt when it reads none; else empty
// when the file is a module that may play, or why it may not: a file of more than
// kModuleMaxBytes, or one whose reading takes the decoder more memory than that, or more
// processor time than kModuleCheckSeconds, or ends it. libmodplug takes its samples' lengths
// from their headers: a file of a kilobyte may ask it for gigabytes, and one of a megabyte may
// have them written; a damaged Unreal package ends its reader (SIGSEGV). So the decoder reads
// the file in a process of its own
// (kModuleCheckProgram), bounded in memory and processor time, which ends at once when a quit
// comes; the player's own readers of the same bytes (the music decoder, an effect's decode)
// then read what it read. `again`, when given, tells whether the answer says nothing of the file
// (the wait was cut by the clock or a quit, or the check lacked resources to run): the caller
// asks again later rather than keep it. Runs beside the frame loop (SoundWorkers); it gives up
// as soon as the workers stop or a quit signal comes, and then kills and reaps the program.
std::optional<std::string> askModuleDecoder(SDL_RWops* file, std::uint64_t size, bool* again = nullptr);

// Where the program is: by default beside the running program. Tests, whose programs lie
// elsewhere, give the build's.
void setModuleCheckProgram(const std::string& path);

// The most the check may take on the clock, kModuleCheckClockSeconds by default. Tests set a
// shorter one; the checks that start after it take it.
void setModuleCheckClock(std::chrono::seconds most);

// Kills the programs of the checks at work, for a process that ends while its workers may still
// wait for them (a quit's deadline cuts it): no program outlives the player. Any thread, and a
// signal handler.
void killModuleChecksForTheExit();

}  // namespace engine
