// star_stats_images: writes the engine's statistics glyph images as a C++
// source (tools/star_art/StatsImages.h).
//
//     star_stats_images <source file>

#include <cstdio>
#include <string>

#include "tools/star_art/StatsImages.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: star_stats_images <source file>\n");
        return 2;
    }
    std::string error;
    if (!art::writeStatsImagesSource(argv[1], &error)) {
        std::fprintf(stderr, "star_stats_images: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
