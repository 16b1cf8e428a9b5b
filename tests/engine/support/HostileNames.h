#pragma once
// Names that a resource file may hold to lead a reader out of the resource
// root, with the files that make each one real: an image outside the root
// (so a reader that followed the name would load it, not merely miss it) and
// a link inside the root's folder that points at it.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace hostile {

struct Case {
    const char* what;
    std::string name;
};

class OutsideFile {
public:
    // Writes `bytes` as "secret.png" in a fresh folder outside the root and
    // links `folder`/"escape.png" to it.
    OutsideFile(const std::filesystem::path& folder, std::span<const std::uint8_t> bytes) {
        std::string pattern = (std::filesystem::temp_directory_path() / "star-outside-XXXXXX").string();
        outside_ = ::mkdtemp(pattern.data());
        secret_ = outside_ / "secret.png";
        std::ofstream(secret_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::filesystem::create_directories(folder);
        std::filesystem::create_symlink(secret_, folder / "escape.png");
        // From `folder` up to "/" and down again to the secret.
        for (const auto& part : std::filesystem::canonical(folder).relative_path()) {
            (void)part;
            climb_ += "../";
        }
        climb_ += secret_.relative_path().string();
    }
    ~OutsideFile() {
        std::error_code ec;
        std::filesystem::remove_all(outside_, ec);
    }
    OutsideFile(const OutsideFile&) = delete;
    OutsideFile& operator=(const OutsideFile&) = delete;

    const std::filesystem::path& secret() const { return secret_; }

    // Each name, as it would stand inside a file kept in `folder`.
    std::vector<Case> cases() const {
        return {
            {"absolute", secret_.string()},
            {"up and out", climb_},
            {"down then up and out", "sub/../" + climb_},
            {"a link out of the folder", "escape.png"},
        };
    }

private:
    std::filesystem::path outside_;
    std::filesystem::path secret_;
    std::string climb_;
};

} // namespace hostile
