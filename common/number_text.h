// Whole numbers read from text that comes from outside the program: tool output, file names,
// profiles. Every reading is checked: a number too large for the type is no number at all.
#pragma once

#include <optional>
#include <string_view>

namespace vz {

// The decimal integer at the start of the text, as C's atoll reads it: leading white space and
// one sign, then digits up to the first other character, which ends the number. nullopt when no
// digit follows or when the value does not fit in a long long.
std::optional<long long> ReadLeadingInteger(std::string_view text);

}  // namespace vz
