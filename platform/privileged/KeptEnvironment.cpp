#include "platform/privileged/KeptEnvironment.h"

#include "platform/audio/SoundOutputs.h"
#include "platform/core/ListEntries.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sys/auxv.h>

// A sanitizer build is a test build; see kKept.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define STAR_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define STAR_SANITIZER_BUILD 1
#endif
#endif

namespace platform {

namespace {

// The form a kept variable's value must have; any other value is taken out.
enum class Form {
    Folder,     // one absolute path, a folder's
    File,       // one absolute path, a file's
    FolderList, // absolute paths joined by ':' (other entries are dropped)
    Display,    // an X display name: [host]:display[.screen]
    Locale,     // a locale name, never a path
    LocaleList, // locale names joined by ':'
    Zone,       // a time zone's name, never a path nor a rule
    Choice,     // one of `choices`
    ChoiceList, // `choices` joined by ',', each maybe with a leading '-'
    Number,     // 1 to 3 digits
    Version,    // major.minor, digits
    Anything,   // kept as it is (a sanitizer build's own settings)
};

struct Kept {
    const char* name;
    Form form;
    KeptPlaces places = KeptPlaces::None;
    std::array<const char*, 4> choices{};
};

// The only variables a root run keeps. Each is here because the program or
// its test runs need it, and only with the form given.
constexpr Kept kKept[] = {
    // The display the window opens on, and its key. The display is trusted
    // as every X client trusts it; the key is a file read, judged.
    {"DISPLAY", Form::Display},
    {"XAUTHORITY", Form::File, KeptPlaces::Reached},
    // The home and the XDG folders: where the game keeps its settings and
    // scores, and whose names the libraries read. Judged through the user
    // folders (UserFolders.h, HomeOwner.cpp).
    {"HOME", Form::Folder},
    {"XDG_CONFIG_HOME", Form::Folder},
    {"XDG_DATA_HOME", Form::Folder},
    {"XDG_CACHE_HOME", Form::Folder},
    {"XDG_STATE_HOME", Form::Folder},
    {"XDG_RUNTIME_DIR", Form::Folder},
    {"XDG_CONFIG_DIRS", Form::FolderList},
    {"XDG_DATA_DIRS", Form::FolderList},
    // The language and formats of the texts the libraries show (the
    // locale's files come from the system's own folder: its path is not
    // kept).
    {"LANG", Form::Locale},
    {"LANGUAGE", Form::LocaleList},
    {"LC_ALL", Form::Locale},
    {"LC_CTYPE", Form::Locale},
    {"LC_NUMERIC", Form::Locale},
    {"LC_TIME", Form::Locale},
    {"LC_COLLATE", Form::Locale},
    {"LC_MONETARY", Form::Locale},
    {"LC_MESSAGES", Form::Locale},
    {"LC_PAPER", Form::Locale},
    {"LC_NAME", Form::Locale},
    {"LC_ADDRESS", Form::Locale},
    {"LC_TELEPHONE", Form::Locale},
    {"LC_MEASUREMENT", Form::Locale},
    {"LC_IDENTIFICATION", Form::Locale},
    // The clock's zone, read from the system's zone folder.
    {"TZ", Form::Zone},
    // Where the link opener and the programs it starts are found, by a run
    // that switched: each folder judged, as a program there runs as
    // whoever the game is. A run that stays root holds the system's own
    // folders instead (kSystemPath).
    {"PATH", Form::FolderList, KeptPlaces::FolderNames},
    // The backends the program's own runs and tests pick: the sound
    // library's output (none, or a local server or card; a run that stays
    // root keeps fewer, soundOutputs()), the window
    // library's video driver and its EGL path, the GL library's ES version
    // and its drawing threads.
    {"ALSOFT_DRIVERS", Form::ChoiceList, KeptPlaces::None, {"null", "pulse", "alsa", "oss"}},
    {"SDL_VIDEODRIVER", Form::Choice, KeptPlaces::None, {"x11", "offscreen", "dummy"}},
    {"SDL_VIDEO_X11_FORCE_EGL", Form::Choice, KeptPlaces::None, {"0", "1"}},
    {"MESA_GLES_VERSION_OVERRIDE", Form::Version},
    {"LP_NUM_THREADS", Form::Number},
    // How much the sound library and the sound server's client say: a
    // level, honoured as the user asked (their log files are not kept).
    {"ALSOFT_LOGLEVEL", Form::Number},
    {"PULSE_LOG", Form::Number},
#ifdef STAR_SANITIZER_BUILD
    // A sanitizer build (tests only) keeps its runtime's settings, which it
    // read before the program started, for the run started again.
    {"ASAN_OPTIONS", Form::Anything},
    {"LSAN_OPTIONS", Form::Anything},
    {"UBSAN_OPTIONS", Form::Anything},
    {"TSAN_OPTIONS", Form::Anything},
#endif
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlnum(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool allOf(std::string_view text, bool (*ok)(char)) {
    for (const char c : text)
        if (!ok(c)) return false;
    return true;
}

// "C", "POSIX", "en_US.UTF-8", "sr_RS@latin": no '/', so never a path.
bool isLocaleName(std::string_view name) {
    return !name.empty() && name.size() <= 128 && name.front() != '.' &&
           allOf(name, [](char c) { return isAlnum(c) || std::strchr("_.@=+-", c) != nullptr; });
}

// "UTC", "Europe/Paris", "EST5EDT", optionally with the leading ':' that
// says "a file of the zone folder": parts without dots, so the name stays
// in the system's zone folder.
bool isZoneName(std::string_view name) {
    if (name.starts_with(':')) name.remove_prefix(1);
    if (name.empty() || name.size() > 128) return false;
    for (const std::string_view part : listEntries(name, '/'))
        if (part.empty() ||
            !allOf(part, [](char c) { return isAlnum(c) || c == '_' || c == '+' || c == '-'; }))
            return false;
    return true;
}

// [host]:display[.screen]; the host a name, an address, "unix", or an
// address in brackets.
bool isDisplayName(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    if (colon == std::string_view::npos || name.size() > 256) return false;
    const std::string_view host = name.substr(0, colon);
    const bool hostOk =
        (host.starts_with('[') && host.ends_with(']') && host.size() > 2 &&
         allOf(host.substr(1, host.size() - 2), [](char c) { return isAlnum(c) || c == ':' || c == '.'; })) ||
        allOf(host, [](char c) { return isAlnum(c) || c == '.' || c == '-' || c == '_'; });
    const auto parts = listEntries(name.substr(colon + 1), '.');
    if (parts.size() > 2) return false;
    for (const std::string_view part : parts)
        if (part.empty() || part.size() > 5 || !allOf(part, isDigit)) return false;
    return hostOk;
}

bool isChoice(const Kept& kept, std::string_view value) {
    for (const char* choice : kept.choices)
        if (choice && value == choice) return true;
    return false;
}

// The entries of a ':' list that `ok` takes, or nothing when none is.
std::optional<std::string> keptEntries(std::string_view list, bool (*ok)(std::string_view)) {
    std::string out;
    for (const std::string_view entry : listEntries(list))
        if (ok(entry)) out += (out.empty() ? "" : ":") + std::string(entry);
    if (out.empty()) return std::nullopt;
    return out;
}

// The value kept for `kept`, or nothing: the variable is taken out.
std::optional<std::string> keptValue(const Kept& kept, std::string_view value) {
    switch (kept.form) {
    case Form::Folder:
    case Form::File:
        if (value.starts_with('/')) return std::string(value);
        return std::nullopt;
    case Form::FolderList:
        return keptEntries(value, [](std::string_view entry) { return entry.starts_with('/'); });
    case Form::Display:
        if (isDisplayName(value)) return std::string(value);
        return std::nullopt;
    case Form::Locale:
        if (isLocaleName(value)) return std::string(value);
        return std::nullopt;
    case Form::LocaleList:
        return keptEntries(value, isLocaleName);
    case Form::Zone:
        if (isZoneName(value)) return std::string(value);
        return std::nullopt;
    case Form::Choice:
        if (isChoice(kept, value)) return std::string(value);
        return std::nullopt;
    case Form::ChoiceList: {
        // The sound library's list, read as it reads it: an empty item (a
        // trailing comma) lets it try the outputs not named after those
        // named, and the outputs its own order goes without here
        // (SoundOutputs.h) may stand in the list as left out.
        for (std::string_view item : soundOutputItems(value)) {
            const bool leftOut = item.starts_with('-');
            if (leftOut) item.remove_prefix(1);
            if (!item.empty() && !isChoice(kept, item) && !(leftOut && isOutputLeftOut(item)))
                return std::nullopt;
        }
        if (value.empty()) return std::nullopt;
        return std::string(value);
    }
    case Form::Number:
        if (!value.empty() && value.size() <= 3 && allOf(value, isDigit)) return std::string(value);
        return std::nullopt;
    case Form::Version: {
        const auto parts = listEntries(value, '.');
        if (parts.size() != 2) return std::nullopt;
        for (const std::string_view part : parts)
            if (part.empty() || part.size() > 2 || !allOf(part, isDigit)) return std::nullopt;
        return std::string(value);
    }
    case Form::Anything:
        return std::string(value);
    }
    return std::nullopt;
}

const Kept* findKept(std::string_view name) {
    for (const Kept& kept : kKept)
        if (name == kept.name) return &kept;
    return nullptr;
}

// The kernel's copy of the environment the program was started with: its
// "NAME=value" strings, one after another on the stack, between the end of
// the last argument's string and the program's file name (AT_EXECFN), which
// the kernel puts right after them. The strings stay there whatever becomes
// of environ: setenv and unsetenv only change which of them the array points
// at, and a value replaced in place is no longer pointed at at all.
struct StringsArea {
    char* first = nullptr;
    char* end = nullptr;
};
StringsArea gStartEnvironment;

// Found at the start, from what glibc hands the executable's constructors
// (this one first of the program's own). A library's constructor may have
// replaced an entry of the environment's array in place already, so the
// array is not trusted to find the strings: the end of the last argument,
// which nothing before main rewrites, and the kernel's mark of the file name
// are.
__attribute__((constructor(101))) void findStartEnvironment(int argc, char** argv, char**) {
    const auto execName = reinterpret_cast<char*>(::getauxval(AT_EXECFN));
    if (argc <= 0 || !argv || !argv[argc - 1] || !execName) return;
    char* first = argv[argc - 1] + std::strlen(argv[argc - 1]) + 1;
    // The strings end with their own NUL right before the file name; else
    // this is not the layout the kernel makes, and nothing is touched.
    if (execName < first || (execName > first && execName[-1] != '\0')) return;
    gStartEnvironment = {first, execName};
}

// What the run took out stays readable in the strings the kernel copied,
// by anything in the process that looks (a user's library, once the run is
// theirs): each string there that the kept environment does not hold as it
// is gets wiped, up to its NUL. Judging the strings themselves, not the
// names in `kept.removed`, also wipes those environ no longer points at: an
// XDG value dropped or rewritten before the decision, a value a constructor
// replaced. A name kept with its value as it was stays, for a library that
// held on to its value before main. Nothing else is written: the strings
// setenv made (which the C library keeps and may hand out again) are never
// in this area.
void wipeWhatIsNotKept(const KeptEnvironment& kept) {
    const std::set<std::string_view> keptAsItWas(kept.entries.begin(), kept.entries.end());
    for (char* at = gStartEnvironment.first; at < gStartEnvironment.end;) {
        const std::size_t length = ::strnlen(at, static_cast<std::size_t>(gStartEnvironment.end - at));
        if (!keptAsItWas.contains(std::string_view(at, length))) ::explicit_bzero(at, length);
        at += length + 1;
    }
}

} // namespace

std::vector<KeptVariable> keptPlaces() {
    std::vector<KeptVariable> out;
    for (const Kept& kept : kKept)
        if (kept.places != KeptPlaces::None) out.push_back({kept.name, kept.places});
    return out;
}

KeptEnvironment keptEnvironment(const char* const* environment) {
    KeptEnvironment out;
    std::set<std::string_view> seen;
    for (const char* const* at = environment; at && *at; ++at) {
        const std::string_view entry(*at);
        const std::size_t equals = entry.find('=');
        const std::string_view name = entry.substr(0, equals);
        const Kept* kept = equals == std::string_view::npos ? nullptr : findKept(name);
        // A name met twice: the libraries do not all read the same one.
        if (!kept || !seen.insert(name).second) {
            out.removed.emplace_back(name);
            continue;
        }
        const std::string_view value = entry.substr(equals + 1);
        const std::optional<std::string> keptAs = keptValue(*kept, value);
        if (!keptAs) {
            out.removed.emplace_back(name);
            continue;
        }
        if (*keptAs != value) out.removed.emplace_back(name);
        out.entries.push_back(std::string(name) + "=" + *keptAs);
    }
    return out;
}

void applyEnvironment(const KeptEnvironment& kept) {
    ::clearenv();
    for (const std::string& entry : kept.entries) {
        const std::size_t equals = entry.find('=');
        ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
    }
    // Now that environ points at none of the start's strings.
    wipeWhatIsNotKept(kept);
}

void dropWhatIsNoXdgFolder() {
    for (const Kept& kept : kKept) {
        if (!std::string_view(kept.name).starts_with("XDG_")) continue;
        const char* value = std::getenv(kept.name);
        if (!value) continue;
        const std::optional<std::string> keptAs = keptValue(kept, value);
        if (!keptAs)
            ::unsetenv(kept.name);
        else if (*keptAs != value)
            ::setenv(kept.name, keptAs->c_str(), 1);
    }
}

std::vector<std::string> readBeforeMain(const std::vector<std::string>& names) {
    // The variables the C library's loader takes out of a set-user-id
    // program's environment, as unsafe for it: each of the loader's own
    // (LD_*) and the allocator's (MALLOC_*), and these.
    static constexpr std::string_view kUnsafe[] = {
        "GCONV_PATH", "GETCONF_DIR", "GLIBC_TUNABLES",   "HOSTALIASES", "LOCALDOMAIN", "LOCPATH",
        "NIS_PATH",   "NLSPATH",     "RESOLV_HOST_CONF", "RES_OPTIONS", "TMPDIR",      "TZDIR",
    };
    std::vector<std::string> out;
    for (const std::string& name : names) {
        bool unsafe = name.starts_with("LD_") || name.starts_with("MALLOC_");
        for (const std::string_view each : kUnsafe)
            unsafe = unsafe || name == each;
        if (unsafe && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    return out;
}

} // namespace platform
