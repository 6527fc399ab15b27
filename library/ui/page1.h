// page1: the modal "File information" dialog. A tree of the file's streams as ffprobe lists them
// (library/stream_info.h): a root for the file, a node per video or audio stream with its
// properties, all expanded. Main thread; ffprobe runs while the dialog is made.
#pragma once

#include <wx/dialog.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <string>

namespace vz {

class page1 : public wxDialog {
  public:
    // The file and how the library shows it: its title and format ("MP4", or "" for none). An
    // empty path (no row) shows the root alone.
    page1(wxWindow* parent, const std::string& title, const std::string& format,
          const std::filesystem::path& path);

    wxTreeCtrl* Tree() const { return m_tree; }

  private:
    wxTreeCtrl* m_tree = nullptr;  // control 1158
};

}  // namespace vz
