#pragma once

// Endpoint URLs may carry placeholders that are filled in per check:
// {{current_version}}, {{target}}, {{arch}} and {{bundle_type}}, written
// literally or percent-encoded as they appear after URL normalisation.

#include <string>
#include <string_view>

namespace quorvane::updates {

struct EndpointValues {
    std::string current_version;  // written out, not yet encoded
    std::string target;
    std::string arch;
    std::string bundle_type;
};

// Percent-encodes control bytes, DEL, '+' and every byte above 0x7F.
std::string percent_encode_version(std::string_view text);

std::string substitute_endpoint_placeholders(std::string_view endpoint, const EndpointValues& values);

}  // namespace quorvane::updates
