#include "platform/services/Sharing.h"
#include "platform/core/SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Resources.h"

extern char** environ;

namespace platform {

namespace {

std::unique_ptr<ShareServices> gSharedShares;

// The number of a "share-<n>.txt" name, or 0.
int recordNumber(const std::string& name) {
    constexpr std::string_view prefix = "share-";
    constexpr std::string_view suffix = ".txt";
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return 0;
    int n = 0;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size() - suffix.size();
    const auto [ptr, ec] = std::from_chars(first, last, n);
    return ec == std::errc() && ptr == last && n > 0 ? n : 0;
}

} // namespace

const char* shareServiceName(ShareService service) {
    switch (service) {
    case ShareService::Facebook:
        return "facebook";
    case ShareService::Twitter:
        return "twitter";
    case ShareService::TencentWeibo:
        return "tencent-weibo";
    case ShareService::SinaWeibo:
        return "sina-weibo";
    }
    return "unknown";
}

ShareServices& ShareServices::shared() {
    if (!gSharedShares) gSharedShares = std::make_unique<ShareServices>(defaultFolder());
    return *gSharedShares;
}

void ShareServices::resetShared(std::filesystem::path folder) {
    gSharedShares = std::make_unique<ShareServices>(folder.empty() ? defaultFolder() : std::move(folder));
}

std::filesystem::path ShareServices::defaultFolder() {
    const std::filesystem::path documents = documentsDirectory();
    if (documents.empty()) return {};
    return documents.parent_path() / "shares";
}

ShareServices::ShareServices(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::vector<std::filesystem::path> ShareServices::records() const {
    std::vector<std::pair<int, std::filesystem::path>> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        const int n = recordNumber(it->path().filename().string());
        if (n > 0) found.emplace_back(n, it->path());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::filesystem::path> out;
    for (auto& [n, path] : found)
        out.push_back(std::move(path));
    return out;
}

std::optional<std::filesystem::path> ShareServices::record(const SharePost& post) {
    if (folder_.empty()) {
        serviceLog(ServiceLogItem::SHARE_SAVE_FAILED, "no shares folder");
        return std::nullopt;
    }
    // Two running copies sharing at once would both pick the next number:
    // the choice and the writes under it are made under one lock.
    std::error_code ignored; // a folder that cannot be made is reported by the write
    std::filesystem::create_directories(folder_, ignored);
    const settings_file::StoreLock lock(folder_ / "share");
    if (lock.outcome() == settings_file::StoreLock::Outcome::Busy) {
        // Its next number may be the one this copy would pick.
        serviceLog(ServiceLogItem::SHARE_SAVE_FAILED, lock.note());
        return std::nullopt;
    }
    int next = 1;
    for (const auto& path : records())
        next = std::max(next, recordNumber(path.filename().string()) + 1);
    const std::string base = "share-" + std::to_string(next);

    std::string imageName;
    if (post.image && post.image->width > 0 && post.image->height > 0) {
        const Image& image = *post.image;
        std::string why;
        const auto jpeg = encodeJPEG({image.pixels.data(), image.width, image.height,
                                      static_cast<std::size_t>(image.width) * 4, false},
                                     90, &why);
        if (jpeg && writeFileAtomically(
                        (folder_ / (base + ".jpg")).string(),
                        std::string_view(reinterpret_cast<const char*>(jpeg->data()), jpeg->size()), &why)) {
            imageName = base + ".jpg";
        } else {
            serviceLog(ServiceLogItem::SHARE_IMAGE_FAILED, why);
        }
    }
    std::string data = "StarShare 1\n";
    auto field = [&](const char* name, std::string_view value) {
        data += name;
        data += '\t';
        data += settings_file::escaped(value);
        data += '\n';
    };
    field("service", shareServiceName(post.service));
    field("text", post.text);
    field("link", post.link);
    field("image", imageName);
    const std::filesystem::path file = folder_ / (base + ".txt");
    std::string why;
    if (!writeFileAtomically(file.string(), data, &why)) {
        serviceLog(ServiceLogItem::SHARE_SAVE_FAILED, why);
        return std::nullopt;
    }
    return file;
}

LinkOpener& LinkOpener::shared() {
    static LinkOpener opener;
    return opener;
}

bool LinkOpener::canOpenURL(const std::string& url) {
    const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
    if (!web) return false;
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

bool LinkOpener::openURL(const std::string& url) {
    if (!canOpenURL(url)) {
        serviceLog(ServiceLogItem::LINK_OPEN_FAILED, "not a web address");
        return false;
    }
    if (recorder_) return recorder_(url);
    // The link is one argument of its own and starts with "http", so it can
    // be neither an option nor a command; no shell reads it.
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        serviceLog(ServiceLogItem::LINK_OPEN_FAILED, "xdg-open could not be started");
        return false;
    }
    // xdg-open hands the link over and returns quickly; reap it so it does
    // not linger.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace platform
