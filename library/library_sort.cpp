/*
 * Turns media-list cell texts into sort keys and compares them by a signed sort parameter. Its
 * absolute value picks how a text is read (truncated integer, case-folded text, date or duration,
 * decimal number), and its sign picks the direction. MakeSortKey parses once, so a sort can
 * compare keys many times; CompareSortTexts does both steps for one pair. Texts that fail to parse
 * come after parsed ones in either direction. SortTypeForColumn, HeaderSortMemory and
 * HeaderSortParameter turn a header click into that parameter.
 */
#include "library/library_sort.h"

#include <locale.h>
#include <wctype.h>

#include <cstdlib>

namespace vz {

namespace {

// Case folding by Unicode's simple lower-case mapping, independent of the user's locale.
char32_t FoldChar(char32_t c) {
    // ASCII is folded by hand without any locale lookup.
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    // The locale is made once on first use and kept. Without C.UTF-8, non-ASCII characters are
    // compared unfolded; with it, U+00C9 folds to U+00E9.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!utf8 || c > 0x10FFFF) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

// The text's code points, folded. A byte that does not start a well-formed sequence stands for
// itself (as U+DC80..U+DCFF, as Python's surrogate escape), so distinct texts stay distinct.
std::u32string FoldText(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // Lead byte 0xxxxxxx takes 0 continuation bytes, 110xxxxx takes 1, 1110xxxx takes 2 and
        // 11110xxx takes 3. A stray continuation byte or 0xF8..0xFF gives -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0   ? b
                     : extra == 1 ? (b & 0x1F)
                     : extra == 2 ? (b & 0x0F)
                                  : (b & 0x07);
        // i + extra < size ensures every continuation byte exists before it is read.
        bool ok = extra >= 0 && i + extra < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            const unsigned char n = static_cast<unsigned char>(text[i + k]);
            if ((n & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (n & 0x3F);
        }
        if (ok && extra > 0) {
            static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
            // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and
            // surrogates.
            if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ok = false;
        }
        if (!ok) {
            // Only the lead byte is consumed, and decoding resumes at the next byte. Such bytes
            // are always 0x80 or more, e.g. 0xFF becomes U+DCFF.
            out.push_back(0xDC00 + b);
            ++i;
            continue;
        }
        out.push_back(FoldChar(c));
        i += extra + 1;
    }
    return out;
}

// Reads digits at text[i]; at most max_digits of them, at least one.
std::optional<std::int64_t> Digits(std::string_view text, std::size_t& i, std::size_t max_digits) {
    std::size_t start = i;
    std::int64_t value = 0;
    // With at most 9 digits, the value always fits in int64.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < max_digits)
        value = value * 10 + (text[i++] - '0');
    if (i == start) return std::nullopt;
    return value;
}

bool Take(std::string_view text, std::size_t& i, char c) {
    if (i < text.size() && text[i] == c) {
        ++i;
        return true;
    }
    return false;
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Counts years from March, so February's leap day falls at a year's end. 1970-01-01 traces to
    // era 4, yoe 369, doy 306, doe 135080, giving 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<std::int64_t> ParseSortDateTime(std::string_view text) {
    std::size_t i = 0;
    // The first number is the day in a date and the hours in a duration.
    const auto first = Digits(text, i, 9);
    if (!first) return std::nullopt;
    // A '.' after it selects the "%d.%m.%Y %H:%M" form that FormatVideoDate writes. It is read as
    // if UTC, which is enough for ordering. "01.01.1970 00:01" gives 60.
    if (Take(text, i, '.')) {
        // Date: dd.mm.yyyy hh:mm
        const auto month = Digits(text, i, 2);
        if (!month || !Take(text, i, '.')) return std::nullopt;
        const auto year = Digits(text, i, 4);
        if (!year || !Take(text, i, ' ')) return std::nullopt;
        const auto hour = Digits(text, i, 2);
        if (!hour || !Take(text, i, ':')) return std::nullopt;
        const auto minute = Digits(text, i, 2);
        if (!minute || i != text.size()) return std::nullopt;
        if (*first < 1 || *first > 31 || *month < 1 || *month > 12 || *hour > 23 || *minute > 59)
            return std::nullopt;
        return DaysFromCivil(*year, *month, *first) * 86400 + *hour * 3600 + *minute * 60;
    }
    // Duration: h+:mm:ss (the column keeps 8 characters, so a long one may end early).
    if (!Take(text, i, ':')) return std::nullopt;
    const auto minutes = Digits(text, i, 2);
    if (!minutes || *minutes > 59 || !Take(text, i, ':')) return std::nullopt;
    const auto seconds = Digits(text, i, 2);
    if (!seconds || *seconds > 59) return std::nullopt;
    // Hundredths, as the stored description has them, are allowed and ignored.
    if (Take(text, i, '.')) Digits(text, i, 9);
    if (i != text.size()) return std::nullopt;
    // "01:02:03" gives 3723, and so does "1:02:03.44". "n/a" has no digits and stays unparsed.
    return *first * 3600 + *minutes * 60 + *seconds;
}

std::optional<double> ParseLeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool digits = false, dot = false;
    // At most one '.' is taken: "12.3 Mb" reads 12.3, ".5" reads 0.5 and "1.2.3" reads 1.2.
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            digits = true;
        else if (text[i] == '.' && !dot)
            dot = true;
        else
            break;
    }
    // A span of only a sign and a dot ("-", "+.") counts as no number.
    if (!digits) return std::nullopt;
    // strtod reads the same span; its locale's decimal point is '.' in a program that never
    // calls setlocale for numbers, and the span holds only '.' in any case.
    const std::string span(text.substr(start, i - start));
    return std::strtod(span.c_str(), nullptr);
}

SortKey MakeSortKey(std::string_view text, int sort_type) {
    SortKey key;
    // The sign is ignored when building a key; only the comparison applies it.
    switch (sort_type < 0 ? -sort_type : sort_type) {
        case kSortInteger: {
            const auto n = ParseLeadingNumber(text);
            key.parsed = n.has_value();
            // The integer type truncates toward zero: "12.9" becomes 12 and "-3.7" becomes -3.
            key.number = n ? static_cast<double>(static_cast<std::int64_t>(*n)) : 0;
            break;
        }
        case kSortText:
            key.parsed = true;
            key.folded = FoldText(text);
            break;
        case kSortDateTime: {
            const auto t = ParseSortDateTime(text);
            key.parsed = t.has_value();
            key.number = t ? static_cast<double>(*t) : 0;
            break;
        }
        case kSortNumber: {
            const auto n = ParseLeadingNumber(text);
            key.parsed = n.has_value();
            key.number = n.value_or(0);
            break;
        }
        // An unknown type leaves the key unparsed.
        default:
            break;
    }
    return key;
}

int CompareSortKeys(const SortKey& first, const SortKey& second, int sort_parameter) {
    const int d = sort_parameter < 0 ? -1 : 1;
    const int type = sort_parameter * d;
    // Under an unknown type, all keys compare equal.
    if (type < kSortInteger || type > kSortNumber) return 0;
    // This result is not multiplied by the direction, which keeps unparsed texts last both ways.
    if (!first.parsed || !second.parsed) return int(!first.parsed) - int(!second.parsed);
    if (type == kSortText) {
        const int c = first.folded.compare(second.folded);
        // Compares code points after folding, and the result is brought to -1, 0 or 1 before the
        // direction is applied.
        return (c < 0 ? -1 : c > 0 ? 1 : 0) * d;
    }
    if (first.number < second.number) return -d;
    if (first.number > second.number) return d;
    return 0;
}

int CompareSortTexts(std::string_view first, std::string_view second, int sort_parameter) {
    return CompareSortKeys(MakeSortKey(first, sort_parameter), MakeSortKey(second, sort_parameter),
                           sort_parameter);
}

// Columns 1 (date) and 4 (duration) share the date-time reading, and column 2 (size) reads a
// decimal number. All other columns, the path included, sort as folded text.
int SortTypeForColumn(int column) {
    switch (column) {
        case 1:
        case 4:
            return kSortDateTime;
        case 2:
            return kSortNumber;
        default:
            return kSortText;
    }
}

bool HeaderSortMemory::Click(int column) {
    // Clicks on columns 2, 2, 5 give true, false, true: a new column restarts at true.
    last_flag_ = column != last_column_ ? true : !last_flag_;
    last_column_ = column;
    return last_flag_;
}

int HeaderSortParameter(int column, bool flag) {
    const int type = SortTypeForColumn(column);
    // Column 2 with flag false gives -kSortNumber.
    return flag ? type : -type;
}

}  // namespace vz
