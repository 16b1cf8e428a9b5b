#pragma once
// The table of the program's shared objects: every process-wide instance that
// is made once and purged or torn down again (the engine's caches and the
// director, the sound engine, the game's settings, the services), each with
// its steps, in one dependency order. The layers register their own entries
// (the engine its caches and director, engine/director/ccPurge.cpp; the game
// and the shell theirs at start-up), so the engine never names what sits
// above it, and everything that starts, purges or tears the program down
// walks this one table instead of a list of its own:
//
//     the engine host's start      make      rising rank
//     the director's end           purgeOnEnd        falling rank
//     a memory warning             purgeOnMemoryWarning   falling rank
//     the end of a run (the host   tearDown  falling rank
//       below the services, the
//       shell's endServices those)
//     purgeSharedObjects (tests)   release   falling rank
//
// Rank is the dependency order: an object that uses another has a higher
// rank, so it is made after it and goes before it. Entries of equal rank keep
// the order they were added in (reversed when falling). The classes' own
// `shared…` and `purge…` calls stay the entry points; the steps call them.
//
// Adding a shared object: one entry, registered where its layer registers
// the others, with the rank of what it uses plus a step. Nothing else lists it.
//
// The walks run on the main thread. Each walks a copy of the entries, so a
// step may register or read entries.

#include <climits>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace engine {

// Ranks of the bands in use (engine/director/ccPurge.cpp and the layers
// above list the entries).
inline constexpr int kRankEngineCaches = 100;  // configuration 100 … bitmap fonts 700
inline constexpr int kRankSoundEngine = 800;   // used by the game's sound settings
inline constexpr int kRankDirector = 1000;     // its scenes use every cache
inline constexpr int kRankGameSettings = 1100; // read the director's window, play through the sound engine
// From here up the program ends its objects itself (the shell's services,
// while the engine is up); the engine host's stop leaves them.
inline constexpr int kRankServiceStandIns = 1900; // the platform's services, used by the shell's
inline constexpr int kRankServices = 2000;        // put nodes into the director's scenes

struct SharedObject {
    std::string name{};
    int rank = 0;
    // Each step may be empty: nothing to do at that point.
    std::function<void()> make{};                 // the start of a run (else: made on first use)
    std::function<void()> purgeOnMemoryWarning{}; // drops what can be made again
    std::function<void()> purgeOnEnd{};           // the director's end
    std::function<void()> tearDown{};             // the end of a run
    std::function<void()> release{};              // releases the instance (empty: tearDown)
};

// Ranks from `low` to `high`, both included.
struct RankRange {
    int low = INT_MIN;
    int high = INT_MAX;
};

class SharedObjectTable {
public:
    // Adds the entry, or replaces the one of the same name (in place: its
    // order among equal ranks stays).
    void add(SharedObject entry);
    void remove(const std::string& name);
    bool contains(const std::string& name) const;
    // The names in rising rank (the order of make).
    std::vector<std::string> names() const;

    void make(RankRange ranks = {}) const;
    void purgeOnMemoryWarning(RankRange ranks = {}) const;
    void purgeOnEnd(RankRange ranks = {}) const;
    void tearDown(RankRange ranks = {}) const;
    void release(RankRange ranks = {}) const;

private:
    using Step = std::function<void()> SharedObject::*;
    std::vector<SharedObject> sorted() const;
    void walkRising(Step step, RankRange ranks) const;
    void walkFalling(Step step, RankRange ranks, Step fallback = nullptr) const;

    mutable std::mutex mutex_;
    std::vector<SharedObject> entries_;
};

// The process's table; engine::sharedObjects() (engine/director/ccPurge.h)
// is the same table with the engine's own entries in it.
SharedObjectTable& sharedObjectTable();

} // namespace engine
