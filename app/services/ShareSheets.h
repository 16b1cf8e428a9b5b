#pragma once
// The share services' own sheets, drawn by the program: the list of services
// (an action sheet) and the compose sheet of one service.

#include <functional>
#include <string>
#include <vector>

#include "engine/nodes/CCLayer.h"

namespace sharesheets {

// A sheet at the bottom of the window: `title`, one button per label and the
// cancel button. `clicked(index)`: 0 for cancel, 1 onwards for the labels in
// order. The sheet dismisses itself first.
RefPtr<CCLayer> actionSheet(const std::string& title, const std::string& cancel,
                            const std::vector<std::string>& labels, std::function<void(int index)> clicked);

struct ComposeContent {
    int service = 0;
    std::string text;
    std::string link;
    std::string imageFile; // a resource name
    // The sheet's words, in the game's language: the heading (the service's
    // name; empty: its English name) and the two buttons.
    std::string serviceName;
    std::string post = "Post";
    std::string cancel = "Cancel";
};
// The compose sheet: the service's name, the text, the picture and the link,
// the post and cancel buttons. `finished(sent, text)` after it has dismissed
// itself.
RefPtr<CCLayer> composeSheet(const ComposeContent& content,
                             std::function<void(bool sent, const std::string& text)> finished);

} // namespace sharesheets
