#pragma once
// The share services of this platform. There is no social network to post
// to from here, so a share that the player sends is recorded instead: one
// record file and one picture per share in the shares folder, by default
// "$XDG_DATA_HOME/star-capture/shares" (~/.local/share when unset).
//
// A record "share-<n>.txt" (n counts up from 1, past the files already
// there) holds, each line a field name, a tab and the field escaped as
// the settings store escapes its values (settings_file::escaped()):
//   StarShare 1
//   service <service name>
//   text    <the text as the player sent it>
//   link    <the link attached>
//   image   <file name of the picture beside it, or empty>
// The picture "share-<n>.jpg" is encoded with the platform's JPEG encoder.
// Both files are written atomically, the picture first, so a record never
// names a picture that is not there.
//
// Links are opened by LinkOpener: only http and https addresses, handed to
// "xdg-open" as an argument of their own (no shell ever reads them), with
// no descriptor of the game's but the standard three. The game goes on
// while the handler runs; the main loop reaps it.
//
// Main thread only.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/image/Image.h"
#include "platform/services/ServiceSupport.h"

namespace platform {

// The four share services, in the order the game lists them.
enum class ShareService { Facebook = 0, Twitter = 1, TencentWeibo = 2, SinaWeibo = 3 };
inline constexpr int kShareServiceCount = 4;
const char* shareServiceName(ShareService service);

struct SharePost {
    ShareService service = ShareService::Facebook;
    std::string text;
    std::string link;
    std::optional<Image> image;
};

class ShareServices {
public:
    static ShareServices& shared();
    // Replaces it with one writing to `folder` (tests); empty: the default.
    static void resetShared(std::filesystem::path folder = {});
    static std::filesystem::path defaultFolder();

    explicit ShareServices(std::filesystem::path folder);

    // Which services the device offers; all of them unless scripted.
    bool isAvailableForServiceType(ShareService service) const {
        return available_[static_cast<int>(service)];
    }
    void setAvailable(ShareService service, bool available) {
        available_[static_cast<int>(service)] = available;
    }

    // Records a post; the path of the record, or nullopt (logged) when it
    // could not be written.
    std::optional<std::filesystem::path> record(const SharePost& post);
    // The records written so far in this folder, oldest first.
    std::vector<std::filesystem::path> records() const;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::array<bool, kShareServiceCount> available_{true, true, true, true};
};

// Opens links in other applications.
class LinkOpener {
public:
    static LinkOpener& shared();
    LinkOpener() = default;
    // Stops looking for its handlers' ends; handlers still running go on.
    ~LinkOpener();
    LinkOpener(const LinkOpener&) = delete;
    LinkOpener& operator=(const LinkOpener&) = delete;

    // Whether `url` can be opened: an http or https address with no control
    // bytes or spaces. Links of other applications' own schemes cannot.
    static bool canOpenURL(const std::string& url);
    // Starts the desktop's handler for it and returns at once: a handler may
    // keep the browser in the foreground until it closes, and the game must
    // not stop for it. False (logged without the link) when it cannot be
    // started at all. A handler that ends with a failure (a non-zero exit,
    // or killed) is said in the log and `failed` runs on the main loop,
    // whose timer looks for the handlers' ends. While a recorder is set,
    // links go to it instead, and its answer says whether the link opened.
    bool openURL(const std::string& url, std::function<void()> failed = {});
    void setRecorder(std::function<bool(const std::string&)> recorder) { recorder_ = std::move(recorder); }

    // Handlers started and not seen to end yet.
    std::size_t runningCount() const { return running_.size(); }
    // The main loop's look for ended handlers: first this long after a
    // start, then twice as long each time up to kLongestPoll, so a browser
    // left open for hours costs one look a second.
    static constexpr double kFirstPoll = 0.1;
    static constexpr double kLongestPoll = 1.0;

private:
    struct Running {
        pid_t pid = 0;
        std::function<void()> failed;
    };
    void schedulePoll();
    void poll();

    std::function<bool(const std::string&)> recorder_;
    std::vector<Running> running_;
    double pollDelay_ = kFirstPoll;
};

} // namespace platform
