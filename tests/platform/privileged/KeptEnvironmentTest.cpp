// A root run keeps a fixed list of variables, each only with a value of its
// form; everything else is taken out, and keeping twice changes nothing.

#include "platform/privileged/KeptEnvironment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> kept(const std::vector<std::string>& entries) {
    std::vector<const char*> environment;
    for (const std::string& entry : entries)
        environment.push_back(entry.c_str());
    environment.push_back(nullptr);
    return platform::keptEnvironment(environment.data()).entries;
}

TEST(KeptEnvironment, OnlyTheListedVariablesWithValuesOfTheirForm) {
    struct Case {
        std::string entry;
        std::string keptAs; // empty: taken out
    };
    const Case cases[] = {
        // What no root run keeps, whatever it holds.
        {"LD_LIBRARY_PATH=/home/user/lib", ""},
        {"LD_PRELOAD=/home/user/evil.so", ""},
        {"GALLIUM_TRACE=/home/user/trace.xml", ""},
        {"SDL_DYNAMIC_API=/home/user/libSDL.so", ""},
        {"SDL_VIDEO_GL_DRIVER=/home/user/libGL.so", ""},
        {"DBUS_SESSION_BUS_ADDRESS=unixexec:path=/home/user/x", ""},
        {"PULSE_SERVER=unix:/home/user/socket", ""},
        {"FONTCONFIG_FILE=~/fonts.conf", ""},
        {"TMPDIR=/tmp", ""},
        {"no equals sign", ""},
        // The display and its key.
        {"DISPLAY=:0", "DISPLAY=:0"},
        {"DISPLAY=localhost:10.0", "DISPLAY=localhost:10.0"},
        {"DISPLAY=[::1]:1", "DISPLAY=[::1]:1"},
        {"DISPLAY=/tmp/launch/org:0", ""},
        {"DISPLAY=:0.0.0", ""},
        {"XAUTHORITY=/run/user/0/xauth", "XAUTHORITY=/run/user/0/xauth"},
        {"XAUTHORITY=.Xauthority", ""},
        // Folders: absolute paths only; a list keeps its absolute entries.
        {"HOME=/root", "HOME=/root"},
        {"HOME=relative", ""},
        {"XDG_RUNTIME_DIR=", ""},
        {"XDG_CONFIG_DIRS=cfg::/etc/xdg:", "XDG_CONFIG_DIRS=/etc/xdg"},
        {"XDG_DATA_DIRS=cfg", ""},
        {"PATH=/usr/bin::.:bin:/bin", "PATH=/usr/bin:/bin"},
        // Locales and the zone: names, never paths nor rules.
        {"LANG=en_US.UTF-8", "LANG=en_US.UTF-8"},
        {"LC_ALL=sr_RS@latin", "LC_ALL=sr_RS@latin"},
        {"LC_MESSAGES=/home/user/locale", ""},
        {"LC_CTYPE=..", ""},
        {"LANGUAGE=zh_TW:../x:en", "LANGUAGE=zh_TW:en"},
        {"TZ=Europe/Paris", "TZ=Europe/Paris"},
        {"TZ=:UTC", "TZ=:UTC"},
        {"TZ=/home/user/zone", ""},
        {"TZ=../../home/user/zone", ""},
        {"TZ=CET-1CEST,M3.5.0,M10.5.0/3", ""},
        // Backends by name.
        {"ALSOFT_DRIVERS=null", "ALSOFT_DRIVERS=null"},
        {"ALSOFT_DRIVERS=-alsa,pulse,", "ALSOFT_DRIVERS=-alsa,pulse,"},
        {"ALSOFT_DRIVERS=sndio", ""},
        {"ALSOFT_DRIVERS=wave", ""},
        {"ALSOFT_DRIVERS=-jack,-port,", "ALSOFT_DRIVERS=-jack,-port,"},
        {"ALSOFT_DRIVERS=pulse,jack", ""},
        {"SDL_VIDEODRIVER=x11", "SDL_VIDEODRIVER=x11"},
        {"SDL_VIDEODRIVER=/home/user/driver", ""},
        {"SDL_VIDEO_X11_FORCE_EGL=1", "SDL_VIDEO_X11_FORCE_EGL=1"},
        {"MESA_GLES_VERSION_OVERRIDE=2.0", "MESA_GLES_VERSION_OVERRIDE=2.0"},
        {"MESA_GLES_VERSION_OVERRIDE=2.0/x", ""},
        {"LP_NUM_THREADS=0", "LP_NUM_THREADS=0"},
        {"LP_NUM_THREADS=-1", ""},
        {"ALSOFT_LOGLEVEL=3", "ALSOFT_LOGLEVEL=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        const std::vector<std::string> out = kept({c.entry});
        EXPECT_EQ(out, c.keptAs.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.keptAs});
        // Kept twice, the same: a run started again with it keeps it all.
        EXPECT_EQ(kept(out), out);
    }
}

TEST(KeptEnvironment, TheFirstOfANameAloneInTheOrderMet) {
    std::vector<const char*> environment{"SHELL=/bin/sh", "HOME=/root", "LANG=C", "HOME=/home/user", nullptr};
    const platform::KeptEnvironment out = platform::keptEnvironment(environment.data());
    EXPECT_EQ(out.entries, (std::vector<std::string>{"HOME=/root", "LANG=C"}));
    EXPECT_EQ(out.removed, (std::vector<std::string>{"SHELL", "HOME"}));
    EXPECT_TRUE(out.changed());
    std::vector<const char*> clean{"HOME=/root", "LANG=C", nullptr};
    EXPECT_FALSE(platform::keptEnvironment(clean.data()).changed());
}

// What forces a start again: a variable the loader or the C library may have
// read before main (those its loader takes out of a set-user-id program's
// environment), each once.
TEST(KeptEnvironment, WhatTheLoaderMayHaveReadBeforeMain) {
    const std::vector<std::string> removed{
        "TERM",       "LD_PRELOAD", "SHELL",         "LD_BIND_NOW",
        "GCONV_PATH", "LOCPATH",    "MALLOC_CHECK_", "GLIBC_TUNABLES",
        "TMPDIR",     "NLSPATH",    "LD_PRELOAD",    "DBUS_SESSION_BUS_ADDRESS",
        "LANGUAGE",   "TZDIR",      "HOSTALIASES",   "RES_OPTIONS"};
    EXPECT_EQ(platform::readBeforeMain(removed),
              (std::vector<std::string>{"LD_PRELOAD", "LD_BIND_NOW", "GCONV_PATH", "LOCPATH", "MALLOC_CHECK_",
                                        "GLIBC_TUNABLES", "TMPDIR", "NLSPATH", "TZDIR", "HOSTALIASES",
                                        "RES_OPTIONS"}));
    EXPECT_EQ(platform::readBeforeMain({"TERM", "SHELL", "USER", "PWD"}), std::vector<std::string>{});
}

} // namespace
