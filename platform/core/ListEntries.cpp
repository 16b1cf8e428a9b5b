/*
 * Splits a list at each separator into views into `list`, keeping empty entries.
 */
#include "platform/core/ListEntries.h"

namespace platform {

std::vector<std::string_view> listEntries(std::string_view list, char separator) {
    std::vector<std::string_view> out;
    for (std::size_t from = 0;;) {
        const std::size_t at = list.find(separator, from);
        // "a:" gives "a" and then "".
        out.push_back(list.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) return out;
        from = at + 1;
    }
}

} // namespace platform
