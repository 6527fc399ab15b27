// Rules of the media list's columns that do not need the list itself: which cells may hold their
// text, and which hidden column a press on the header reveals. Display-free.
#pragma once

#include <vector>

namespace vz {

// The list control keeps a margin of this many pixels in each cell; a cell narrower than that
// draws a few pixels of its text into the cell on its left.
inline constexpr int kCellTextMargin = 8;

// Whether the list may hold the texts of a column this wide. Columns made zero wide to hide them
// (resolution, address, ID) hold no text there; the library view keeps every row's texts and puts
// a column's texts in as soon as the column is widened.
bool ColumnHoldsText(int width);

// Hidden columns are zero wide, so their borders lie on the border before them, where a press
// resizes the visible column on its left. As in the list views of Windows, a press just right of
// that border (up to 3 pixels) takes hold of the first hidden column there instead.
// widths: every column's width in order; x: the press in the header's unscrolled coordinates.
// Returns that hidden column, or -1 when the press is not there.
int HiddenColumnAt(const std::vector<int>& widths, int x);

}  // namespace vz
