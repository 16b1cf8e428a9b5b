#pragma once
// Notifications by name: whoever posts does not know who listens. Observers
// run on the posting thread, in the order they were added; adding and
// removing are safe from any thread.
//
// An observer removed while a notification is being delivered (by another
// observer, or by itself) is not called for it any more; one added during a
// delivery first hears the next notification.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender, when it matters
    std::any userInfo;
};

class NotificationCenter {
public:
    using Observer = const void*;
    using Callback = std::function<void(const Notification&)>;

    // The program's shared centre; it outlives every static object, so an
    // observer may remove itself at any point of the process's end.
    static NotificationCenter& defaultCenter();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Calls `callback` for every notification named `name` whose object is
    // `object` (nullptr: from any sender). `observer` is the owner token used
    // for removal.
    void addObserver(Observer observer, std::string name, const void* object, Callback callback);
    // Removes every registration of `observer`.
    void removeObserver(Observer observer);
    // Removes the registrations of `observer` for `name` (and `object`, when
    // not nullptr).
    void removeObserver(Observer observer, std::string_view name, const void* object = nullptr);

    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr, std::any userInfo = {});

private:
    struct Registration {
        Observer observer;
        std::string name;
        const void* object;
        Callback callback;
        bool removed = false;
    };

    void removeIf(const std::function<bool(const Registration&)>& match);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Registration>> registrations_;
};

} // namespace platform
