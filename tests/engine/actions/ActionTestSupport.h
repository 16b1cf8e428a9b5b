#pragma once
// Probes for the action tests: an interval action and an instant action that
// write what they receive (start, update with its progress, stop) into a
// shared log, so a test can compare whole call sequences.

#include <string>
#include <typeinfo>
#include <vector>

#include "engine/actions/CCActionInstant.h"
#include "engine/actions/CCActionInterval.h"
#include "engine/core/ccFormat.h"

namespace actiontest {

// The dynamic type of the object a pointer holds. typeid of `*pointer` would
// evaluate a call inside typeid, which clang warns about.
template <class Pointer> const std::type_info& dynamicType(const Pointer& pointer) {
    const auto& object = *pointer;
    return typeid(object);
}

using Log = std::vector<std::string>;

// A node in a running scene, so its actions are not held paused.
template <class T> RefPtr<T> entered(RefPtr<T> node) {
    node->onEnter();
    return node;
}

class IntervalProbe : public CCActionInterval {
public:
    static RefPtr<IntervalProbe> make(const char* name, double duration, Log* log) {
        auto p = makeInit<IntervalProbe>(&IntervalProbe::initWithDuration, duration);
        p->name = name;
        p->log = log;
        return p;
    }
    void startWithTarget(CCObject* target) override {
        CCActionInterval::startWithTarget(target);
        ++starts;
        if (log) log->push_back(name + " start");
    }
    void update(double t) override {
        last = t;
        ++updates;
        if (log) log->push_back(ccFormat("%s %g", name.c_str(), t));
    }
    void stop() override {
        ++stops;
        if (log) log->push_back(name + " stop");
        CCActionInterval::stop();
    }
    RefPtr<CCAction> copy() const override { return make(name.c_str(), duration(), log); }
    RefPtr<CCFiniteTimeAction> reverse() const override {
        return make((name + "'").c_str(), duration(), log);
    }

    std::string name;
    Log* log = nullptr;
    double last = -1;
    int starts = 0, updates = 0, stops = 0;
};

class InstantProbe : public CCActionInstant {
public:
    static RefPtr<InstantProbe> make(const char* name, Log* log) {
        auto p = makeInit<InstantProbe>(&InstantProbe::init);
        p->name = name;
        p->log = log;
        return p;
    }
    void update(double /*t*/) override {
        ++performed;
        if (log) log->push_back(name);
    }
    RefPtr<CCAction> copy() const override { return make(name.c_str(), log); }

    std::string name;
    Log* log = nullptr;
    int performed = 0;
};

} // namespace actiontest
