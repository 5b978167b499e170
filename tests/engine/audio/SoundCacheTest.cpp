// The decoded effects kept under a bound: the least recently played sound that does not play is
// let go first, a sound that plays never is, and the sound just decoded is kept for its play.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioTestSupport.h"
#include "engine/audio/SoundCache.h"
#include "support/SoundFileBytes.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QK_SOUND_CACHE_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QK_SOUND_CACHE_TEST_ASAN)
#define QK_SOUND_CACHE_TEST_ASAN 1
#endif
#ifdef QK_SOUND_CACHE_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

// Its own namespace: the unity build puts this file beside the other audio tests.
namespace {
namespace soundcache {

// A sound that claims `bytes` (the cache counts what a chunk says it holds) and holds one.
Mix_Chunk* soundOf(std::uint32_t bytes) {
  auto* chunk = static_cast<Mix_Chunk*>(SDL_calloc(1, sizeof(Mix_Chunk)));
  chunk->allocated = 1;
  chunk->abuf = static_cast<Uint8*>(SDL_malloc(1));
  chunk->alen = bytes;
  chunk->volume = MIX_MAX_VOLUME;
  return chunk;
}

// One step on a cache of 100 bytes, and the files it keeps after it.
struct Step {
  enum Kind { kAdd, kPlay, kStop } kind;
  const char* file;
  std::uint32_t bytes;  // kAdd only
  std::vector<std::string> kept;
};

struct Story {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const Story& story, std::ostream* out) { *out << story.name; }

const Story kStories[] = {
    {"TheLeastRecentlyPlayedGoesFirst",
     {{Step::kAdd, "a", 40, {"a"}},
      {Step::kAdd, "b", 40, {"a", "b"}},
      {Step::kPlay, "a", 0, {"a", "b"}},  // played, found in the cache: now the most recent
      {Step::kStop, "a", 0, {"a", "b"}},
      {Step::kAdd, "c", 40, {"a", "c"}}}},
    {"ASoundThatPlaysIsNeverLetGo",
     {{Step::kAdd, "a", 60, {"a"}},
      {Step::kPlay, "a", 0, {"a"}},
      {Step::kAdd, "b", 60, {"a", "b"}},  // past the bound while a plays
      {Step::kPlay, "b", 0, {"a", "b"}},
      {Step::kAdd, "c", 60, {"a", "b", "c"}},
      {Step::kPlay, "c", 0, {"a", "b", "c"}},
      {Step::kStop, "a", 0, {"b", "c"}},  // a ends: the least recently played, it goes
      {Step::kStop, "b", 0, {"c"}}}},
    {"ASoundPlayedTwiceIsKeptUntilBothEnd",
     {{Step::kAdd, "a", 60, {"a"}},
      {Step::kPlay, "a", 0, {"a"}},
      {Step::kPlay, "a", 0, {"a"}},
      {Step::kAdd, "b", 60, {"a", "b"}},
      {Step::kStop, "a", 0, {"a", "b"}},
      {Step::kStop, "a", 0, {"b"}}}},
    {"ASoundPastTheWholeBoundIsKeptForItsPlay",
     {{Step::kAdd, "a", 30, {"a"}}, {Step::kAdd, "big", 150, {"big"}}, {Step::kAdd, "b", 30, {"b"}}}},
    {"ASoundLetGoIsDecodedAgain",
     {{Step::kAdd, "a", 60, {"a"}},
      {Step::kAdd, "b", 60, {"b"}},
      {Step::kAdd, "a", 60, {"a"}},
      {Step::kAdd, "a", 30, {"a"}},
      {Step::kAdd, "b", 60, {"a", "b"}}}},
};

class SoundCacheBound : public ::testing::TestWithParam<Story> {};

TEST_P(SoundCacheBound, KeepsWhatPlaysAndWhatWasPlayedLast) {
  engine::SoundCache cache(100);
  std::vector<std::string> files;
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Step::kAdd:
        cache.add(step.file, soundOf(step.bytes));
        break;
      case Step::kPlay:
        ASSERT_NE(cache.find(step.file), nullptr) << step.file;
        cache.hold(step.file);
        break;
      case Step::kStop:
        cache.release(step.file);
        break;
    }
    std::vector<std::string> kept;
    std::uint64_t bytes = 0;
    for (const char* file : {"a", "b", "c", "big"}) {
      if (const Mix_Chunk* chunk = cache.peek(file)) {
        kept.emplace_back(file);
        bytes += chunk->alen;
      }
    }
    EXPECT_EQ(kept, step.kept) << "after " << step.file;
    EXPECT_EQ(cache.keptBytes(), bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Effects, SoundCacheBound, ::testing::ValuesIn(kStories),
                         [](const auto& info) { return std::string(info.param.name); });

// The process's memory, in bytes: what it holds resident; under AddressSanitizer, whose quarantine
// keeps freed blocks resident for a while (up to 256 MiB), the heap's live bytes.
std::uint64_t residentBytes() {
#ifdef QK_SOUND_CACHE_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  std::uint64_t resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Thirty clicks, each of its own minute of sound (11 MB decoded at the output's rate), each cut by
// the next: the player's memory grows by about the bound, not by every sound ever clicked, and
// each click plays. The stop lets each sound go from the cache's count of what plays: the first
// click, the least recently played of sounds past the bound, is then decoded again at its next
// play (it waits), while the last is played at once from the cache.
TEST_F(AudioTest, ThirtyOneMinuteClicksStayWithinTheBound) {
  std::string pattern = (std::filesystem::temp_directory_path() / "qk-minute-clicks-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  const std::string minute = soundbytes::riff(
      {soundbytes::formatChunk({.rate = 8000}), soundbytes::chunk("data", std::string(8000 * 2 * 60, '\0'))});
  std::vector<std::string> files;
  for (int click = 0; click < 30; ++click) {
    files.push_back((folder / ("click" + std::to_string(click) + ".wav")).string());
    std::ofstream(files.back(), std::ios::binary) << minute;
  }
  // The output is open and a click decoded before the count starts.
  engine::AudioEngine::stop(playReady(files[0]));
  const std::uint64_t before = residentBytes();
  std::uint64_t most = before;
  for (const std::string& file : files) {
    const int id = playReady(file);
    ASSERT_NE(id, engine::AudioEngine::INVALID_AUDIO_ID) << file;
    runFramesFor(std::chrono::milliseconds(20));
    EXPECT_EQ(engine::AudioEngine::getState(id), engine::AudioEngine::AudioState::PLAYING) << file;
    engine::AudioEngine::stop(id);
    most = std::max(most, residentBytes());
  }
  const std::uint64_t grown = most - before;
  std::printf("30 one-minute clicks: %llu MiB above the first click at the most\n",
              static_cast<unsigned long long>(grown >> 20));
  EXPECT_LT(grown, engine::kSoundCacheBytes + (std::uint64_t{48} << 20));
  static_assert(30 * 11 * std::uint64_t{1000000} > engine::kSoundCacheBytes);
  const int again = engine::AudioEngine::play2d(files.front());
  EXPECT_TRUE(engine::AudioEngine::isWaiting(again)) << "the first click was never let go";
  engine::AudioEngine::stop(again);
  const int last = engine::AudioEngine::play2d(files.back());
  EXPECT_FALSE(engine::AudioEngine::isWaiting(last)) << "the last click was let go";
  engine::AudioEngine::stop(last);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace soundcache
}  // namespace
