// The media list's sort order: the comparison of two column texts by sort type and direction,
// the sort type of each column, the header-click memory and the menu sorts. Pure functions and a
// small value type; the window side (library/ui/sort_class.h) runs them over the list's rows.
//
// A sort parameter is a sort type with a sign: its absolute value picks the comparison, a negative
// sign sorts descending. The comparison is a strict weak order (equal texts give 0), which the
// list's item sort needs: a comparer that calls equal items unequal makes it run past its rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vz {

enum SortType : int {
    kSortInteger = 1,   // leading decimal integer
    kSortText = 2,      // text, Unicode case folded
    kSortDateTime = 3,  // "%d.%m.%Y %H:%M" dates and hh:mm:ss durations
    kSortNumber = 4,    // leading decimal number ("12.3 Mb")
};

// A column text made ready for comparing, once per row and sort.
struct SortKey {
    bool parsed = false;    // false: the text does not read as the type; such rows sort last
    double number = 0;      // types 1, 3 (seconds), 4
    std::u32string folded;  // type 2: the text's code points, lower case
};
SortKey MakeSortKey(std::string_view text, int sort_type);

// Negative when the first row goes before the second, 0 when they are equal, positive otherwise,
// for the sort parameter (type and sign). Texts that do not read as the type go after every text
// that does, in either direction, and equal each other. Any other type gives 0.
int CompareSortKeys(const SortKey& first, const SortKey& second, int sort_parameter);
int CompareSortTexts(std::string_view first, std::string_view second, int sort_parameter);

// The date column ("25.12.2014 18:05") or a duration ("01:02:03", hours may exceed 23 and have
// more digits) in seconds; nullopt for any other text, "n/a" and "Video Ttutorial" among them.
// Dates read as UTC fields: only their order matters, not the user's time zone.
std::optional<std::int64_t> ParseSortDateTime(std::string_view text);

// Leading decimal number (blanks, sign, digits, one '.'), nullopt without digits.
std::optional<double> ParseLeadingNumber(std::string_view text);

// The sort type of a header click on the column: 3 for date and duration, 4 for size, 2 else.
int SortTypeForColumn(int column);

// The header-click memory: the last clicked column (initially -1) and direction flag (initially
// true). A click on a new column sorts ascending (flag true), a click on the same column toggles.
class HeaderSortMemory {
  public:
    // Records the click and returns the new flag (true: ascending).
    bool Click(int column);
    int LastColumn() const { return last_column_; }
    bool LastFlag() const { return last_flag_; }

  private:
    int last_column_ = -1;
    bool last_flag_ = true;
};

// The sort parameter of a header click: the column's type, negative when the flag is false.
int HeaderSortParameter(int column, bool flag);

// The five "Order files by..." sorts (menu ids 500-504), always descending.
struct MenuSort {
    int menu_id;
    int column;
    int sort_parameter;
};
inline constexpr MenuSort kMenuSorts[] = {
    {500, 0, -kSortText},      // title
    {501, 1, -kSortDateTime},  // viewing time
    {502, 2, -kSortNumber},    // size
    {503, 3, -kSortText},      // format
    {504, 4, -kSortDateTime},  // duration
};

}  // namespace vz
