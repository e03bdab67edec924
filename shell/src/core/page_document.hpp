#pragma once

#include <compare>
#include <string>

namespace shell {

// The document a page call came from: the window showing it and the token
// its start-up script drew at random when the document was created. What a
// document makes is filed under both, so that it neither outlives the
// document nor reaches the next one shown in the same window.
struct PageDocument {
    std::string window;
    std::string token;

    auto operator<=>(const PageDocument&) const = default;
};

}  // namespace shell
