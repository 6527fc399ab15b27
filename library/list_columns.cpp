#include "library/list_columns.h"

namespace vz {

namespace {

// How far right of a border a press still takes hold of it (the list's own tolerance).
constexpr int kBorderReach = 3;

}  // namespace

bool ColumnHoldsText(int width) { return width >= kCellTextMargin; }

int HiddenColumnAt(const std::vector<int>& widths, int x) {
    int start = 0;  // where column c begins
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
        const bool first_hidden_at_border = widths[c] <= 0 && (c == 0 || widths[c - 1] > 0);
        if (first_hidden_at_border && x >= start && x < start + kBorderReach) return c;
        if (widths[c] > 0) start += widths[c];
    }
    return -1;
}

}  // namespace vz
