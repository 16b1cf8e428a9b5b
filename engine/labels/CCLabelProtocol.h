#pragma once
// What every label answers to: its text.

#include <optional>
#include <string>
#include <string_view>

class CCLabelProtocol {
public:
    // Nothing until a first non-empty text was accepted.
    virtual std::optional<std::string> string() const = 0;
    virtual void setString(std::string_view string) = 0;

protected:
    ~CCLabelProtocol() = default;
};

namespace labels {

// Whether `text` would change a label holding `current`. Texts are compared
// themselves, never through a digest, so two different texts always count as
// a change; an empty text is the same as no text.
inline bool isSameText(const std::optional<std::string>& current, std::string_view text) noexcept {
    return current ? *current == text : text.empty();
}

} // namespace labels
