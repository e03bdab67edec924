#pragma once

#include <optional>
#include <string>

namespace shell {

enum class MessageKind { Info, Warning, Error };

// A native message dialog without an owner window. With no button labels it
// has a single OK button with the system's own label.
struct MessageDialog {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::Info;
    struct Choice {
        std::string accept;
        std::string decline;
    };
    std::optional<Choice> choice;
};

}  // namespace shell
