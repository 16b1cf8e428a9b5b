// star_art: writes the game's resource folder.
//
//     star_art <resource folder> [--preview <folder>]
//
// With --preview it also writes contact sheets and mock-ups of the screens
// built from the generated files, for looking at by eye.

#include <cstdio>
#include <string>

#include "tools/star_art/Generator.h"
#include "tools/star_art/Preview.h"

int main(int argc, char** argv) {
    std::string folder, preview;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--preview" && i + 1 < argc)
            preview = argv[++i];
        else if (folder.empty() && !arg.starts_with("--"))
            folder = arg;
        else {
            std::fprintf(stderr, "usage: star_art <resource folder> [--preview <folder>]\n");
            return 2;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: star_art <resource folder> [--preview <folder>]\n");
        return 2;
    }
    std::string error;
    if (!art::generateResources(folder, &error)) {
        std::fprintf(stderr, "star_art: %s\n", error.c_str());
        return 1;
    }
    if (!preview.empty() && !art::writePreviews(folder, preview, &error)) {
        std::fprintf(stderr, "star_art: preview: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
