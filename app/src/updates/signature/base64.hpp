#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::updates {

// Decodes standard-alphabet base64 ("+" and "/") whose "=" padding is both
// required and canonical. The error is the text shown to the user:
//   "Invalid symbol {byte}, offset {index}."  the first byte, left to right,
//       that is neither in the alphabet nor part of the trailing padding; a
//       "=" followed by anything but "=" counts as such a byte
//   "Invalid input length: {length}"  the symbols before the padding leave a
//       single symbol in the last group, which no byte count encodes; the
//       whole input's length is given
//   "Invalid padding"  the number of trailing "=" is not the one the symbol
//       count calls for (missing, short or excess padding)
//   "Invalid last symbol {byte}, offset {index}."  the last symbol carries
//       bits beyond the encoded bytes, so another text would encode the same
//       bytes
// The checks run in that order, so each input has exactly one error.
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

}  // namespace quorvane::updates
