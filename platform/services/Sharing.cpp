#include "platform/services/Sharing.h"
#include "platform/core/SettingsFile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Resources.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserFolders.h"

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
    return userFolders().shares;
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

LinkOpener::~LinkOpener() {
    if (RunLoop* loop = RunLoop::mainRunLoop()) loop->cancelPreviousPerformRequests(this);
}

bool LinkOpener::openURL(const std::string& url, std::function<void()> failed) {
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
    // The handler may start a browser that outlives the game: it gets the
    // standard three descriptors and none of ours (a store's lock kept open
    // by a browser would hold that store after the game has ended), and
    // the signals as a new program expects them.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        serviceLog(ServiceLogItem::LINK_OPEN_FAILED, "xdg-open could not be started");
        return false;
    }
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        serviceLog(ServiceLogItem::LINK_OPEN_FAILED, "xdg-open could not be started");
        return false;
    }
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    int err = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (err == 0) err = ::posix_spawnattr_setsigmask(&attributes, &none);
    if (err == 0) err = ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (err == 0)
        err = ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    if (err == 0) err = ::posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv, environ);
    ::posix_spawnattr_destroy(&attributes);
    ::posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        serviceLog(ServiceLogItem::LINK_OPEN_FAILED,
                   err == ENOENT ? "no xdg-open on the PATH" : "xdg-open could not be started");
        return false;
    }
    running_.push_back({pid, std::move(failed)});
    pollDelay_ = kFirstPoll;
    schedulePoll();
    return true;
}

void LinkOpener::schedulePoll() {
    RunLoop* loop = RunLoop::mainRunLoop();
    // A program without a main loop leaves its handlers to be reaped at its
    // exit; the game always has one.
    if (!loop) return;
    loop->cancelPreviousPerformRequests(this);
    loop->performAfterDelay(this, pollDelay_, [this] { poll(); });
}

void LinkOpener::poll() {
    // Only our own handlers, by their ids: other children of the program are
    // reaped by whoever started them.
    std::vector<std::function<void()>> failures;
    for (auto it = running_.begin(); it != running_.end();) {
        int status = 0;
        const pid_t ended = ::waitpid(it->pid, &status, WNOHANG);
        if (ended == 0 || (ended < 0 && errno == EINTR)) {
            ++it;
            continue;
        }
        // Gone another way (ECHILD: someone reaped it) counts as opened:
        // nothing says it failed.
        if (ended == it->pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            serviceLog(ServiceLogItem::LINK_OPEN_FAILED,
                       WIFEXITED(status) ? "xdg-open ended with status " + std::to_string(WEXITSTATUS(status))
                                         : std::string("xdg-open was killed"));
            if (it->failed) failures.push_back(std::move(it->failed));
        }
        it = running_.erase(it);
    }
    if (!running_.empty()) {
        pollDelay_ = std::min(pollDelay_ * 2, kLongestPoll);
        schedulePoll();
    }
    // Last: a failure's answer may open another link.
    for (auto& failure : failures)
        failure();
}

} // namespace platform
