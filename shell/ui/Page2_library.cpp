// Members of the main window that belong to the media library view: its refresh, views, sorting,
// item operations and the file information dialog. Not built yet: each does nothing.
#include "shell/ui/Page2.h"

namespace vz {

void Page2::StartRefreshLibraryThread() {}
void Page2::OnTopRowTimer() {}
void Page2::ApplyViewMode(const std::string& mode) {}
void Page2::SetListBackground() {}
void Page2::SetSortArrow(int column, bool descending) {}
void Page2::SetIconView() {}
void Page2::SetReportView() {}
void Page2::DeleteItems() {}
void Page2::RenameSelected() {}
void Page2::ImportFiles() {}
void Page2::ExportItems() {}
void Page2::OpenInExternalPlayer() {}
void Page2::ShowFileInfo() {}

}  // namespace vz
