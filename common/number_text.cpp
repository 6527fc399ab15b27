/*
 * Skips C white space and at most one sign, then leaves the digit scan and range check to
 * std::from_chars.
 */
#include "common/number_text.h"

#include <charconv>

namespace vz {

std::optional<long long> ReadLeadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    text.remove_prefix(i);
    // from_chars takes a '-' but no '+'.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars would accept this '-', so "+-5" would read -5; it is refused here so the text
        // carries at most one sign.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) return std::nullopt;
    return value;
}

}  // namespace vz
