// app_grid_compare <screenshot.png> <reference.grid> [<threshold> <percent>]
// Reduces a screenshot to the grid of the reference and compares: exit 0
// when at most <percent> of the cells (default 5) differ by more than
// <threshold> (default 32) in a channel; 1 when more do; 2 on bad input.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/image/Image.h"
#include "tests/app/ImageGrid.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr,
                     "usage: app_grid_compare <screenshot.png> <reference.grid> [<threshold> <percent>]\n");
        return 2;
    }
    const int threshold = argc == 5 ? std::atoi(argv[3]) : 32;
    const double percent = argc == 5 ? std::atof(argv[4]) : 5;
    std::string error;
    const auto image = platform::decodeImageFile(argv[1], &error);
    if (!image) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 2;
    }
    const auto reference = startest::ImageGrid::load(argv[2]);
    if (!reference) {
        std::fprintf(stderr, "%s: not a grid\n", argv[2]);
        return 2;
    }
    const auto shot = startest::ImageGrid::fromPixels(image->pixels.data(), static_cast<int>(image->width),
                                                      static_cast<int>(image->height), 4, reference->columns,
                                                      reference->rows);
    const startest::GridDifference d = startest::compareGrids(shot, *reference, threshold);
    std::printf("%s: %.1f%% of the cells differ by more than %d (largest %d)\n", argv[1], d.farCells * 100,
                threshold, d.largest);
    return d.comparable && d.farCells * 100 <= percent ? 0 : 1;
}
