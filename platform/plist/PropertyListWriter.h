#pragma once
// Writing XML property lists: the same tree the reader gives back, in the
// layout every property-list reader accepts (XML declaration, DOCTYPE, one
// element per value, two-space indent). The output depends only on the tree:
// dictionaries keep their order, reals are written in their shortest form
// that reads back to the same double, so the same tree always gives the same
// bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/plist/PropertyList.h"

namespace platform::plist {

// The whole document for a root value. Strings and keys are escaped; a string
// that holds bytes XML cannot carry (control characters other than tab and
// line breaks, or invalid UTF-8) is refused with a message, since no reader
// could give it back.
std::optional<std::string> writeXML(const Value& root, std::string* error = nullptr);

// The document written to `path` as the stores write their files
// (platform/core/SettingsFile.h): a temporary in the same folder renamed
// over the name, so a reader never meets half a document and a failed write
// leaves the old file whole; a link at `path` is written through to its end
// and stays. The folder must exist. False, with a message, when the tree
// cannot be written or the file cannot.
bool writeFile(const std::string& path, const Value& root, std::string* error = nullptr);

// Standard base64 with padding, as data elements are written (and as
// property-list values embed files in text).
std::string base64Encode(std::span<const std::uint8_t> data);

} // namespace platform::plist
