#include "platform/core/NotificationCenter.h"

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: observers held by objects of static life (the shared
    // services) remove themselves in their destructors, which run at exit()
    // in whatever order the statics were made, after the centre's own would
    // have run.
    static NotificationCenter* const center = new NotificationCenter();
    return *center;
}

void NotificationCenter::addObserver(Observer observer, std::string name, const void* object,
                                     Callback callback) {
    auto registration =
        std::make_shared<Registration>(Registration{observer, std::move(name), object, std::move(callback)});
    std::lock_guard lock(mutex_);
    registrations_.push_back(std::move(registration));
}

void NotificationCenter::removeObserver(Observer observer) {
    removeIf([&](const Registration& r) { return r.observer == observer; });
}

void NotificationCenter::removeObserver(Observer observer, std::string_view name, const void* object) {
    removeIf([&](const Registration& r) {
        return r.observer == observer && r.name == name && (!object || r.object == object);
    });
}

void NotificationCenter::removeIf(const std::function<bool(const Registration&)>& match) {
    // Released outside the lock: a callback's captures may remove observers
    // as they go.
    std::vector<std::shared_ptr<Registration>> removed;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(registrations_, [&](const std::shared_ptr<Registration>& r) {
            if (!match(*r)) return false;
            r->removed = true;
            removed.push_back(r);
            return true;
        });
    }
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& r : registrations_) {
            if (r->name == notification.name && (!r->object || r->object == notification.object))
                matching.push_back(r);
        }
    }
    for (const auto& r : matching) {
        bool removed;
        {
            std::lock_guard lock(mutex_);
            removed = r->removed;
        }
        if (!removed && r->callback) r->callback(notification);
    }
}

void NotificationCenter::post(std::string name, const void* object, std::any userInfo) {
    post(Notification{std::move(name), object, std::move(userInfo)});
}

} // namespace platform
