/*
 * Checks that platform::srandom and random follow the C library's sequence. Scripted sources stand
 * in front of random() or effectsRandom() while in scope, and the effects sequence is kept apart
 * from the game's.
 */
#include "platform/core/Random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<long> draws(int n) {
    std::vector<long> out;
    for (int i = 0; i < n; ++i)
        out.push_back(platform::random());
    return out;
}

TEST(RandomTest, SameSeedReplaysTheSameDrawsAsTheCLibrary) {
    // The same seed is fed to ::srandom below so both sequences are compared draw for draw.
    platform::srandom(12345);
    std::vector<long> first = draws(50);
    ::srandom(12345);
    std::vector<long> library;
    for (int i = 0; i < 50; ++i)
        library.push_back(::random());
    EXPECT_EQ(first, library);
    platform::srandom(12345);
    EXPECT_EQ(draws(50), first);
    platform::srandom(54321);
    EXPECT_NE(draws(50), first);
}

TEST(RandomTest, ScriptedSourceStandsInFrontWhileItLivesAndScopesNest) {
    platform::srandom(7);
    // The first draw after seed 7 is taken and the seed restored, so the draw after the scripted
    // scopes must match it.
    long expected = draws(1)[0];
    platform::srandom(7);
    {
        long next = 100;
        platform::ScopedRandomSource outer([&] { return next++; });
        EXPECT_EQ(draws(2), (std::vector<long>{100, 101}));
        {
            // The inner source wins while alive; afterwards the outer one resumes at 102, its
            // counter untouched by the inner scope.
            platform::ScopedRandomSource inner([] { return 5L; });
            EXPECT_EQ(platform::random(), 5);
        }
        EXPECT_EQ(platform::random(), 102);
    }
    // The library's generator was not advanced by the scripted draws.
    EXPECT_EQ(platform::random(), expected);
}

// The effects' sequence is the library's generator on a state of its own:
// seeded alike it draws alike, and neither moves the other.
TEST(RandomTest, EffectsDrawFromASequenceApartFromTheGames) {
    platform::srandom(99);
    const std::vector<long> game = draws(20);
    platform::effectsSrandom(99);
    platform::srandom(99);
    std::vector<long> interleaved;
    std::vector<long> effects;
    // Two effects draws per game draw: the game's 20 stay as drawn alone, and the first 20 effects
    // draws equal them.
    for (int i = 0; i < 20; ++i) {
        effects.push_back(platform::effectsRandom());
        effects.push_back(platform::effectsRandom());
        interleaved.push_back(platform::random());
    }
    EXPECT_EQ(interleaved, game);
    effects.resize(20);
    EXPECT_EQ(effects, game) << "effectsSrandom(s) draws what srandom(s) does";

    // A scripted effects source stands in front of the effects only.
    platform::srandom(99);
    {
        platform::ScopedEffectsRandomSource outer([] { return 3L; });
        EXPECT_EQ(platform::effectsRandom(), 3);
        {
            platform::ScopedEffectsRandomSource inner([] { return 4L; });
            EXPECT_EQ(platform::effectsRandom(), 4);
        }
        EXPECT_EQ(platform::effectsRandom(), 3);
        EXPECT_EQ(draws(20), game);
    }
    // A scripted game source leaves effectsRandom on its own seeded sequence, so it gives game[0],
    // not 5.
    platform::ScopedRandomSource scripted([] { return 5L; });
    platform::effectsSrandom(99);
    EXPECT_EQ(platform::effectsRandom(), game[0]);
}

} // namespace
