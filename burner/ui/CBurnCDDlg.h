// The burner's one window: the file list, device and media choice, capacity meter, and the
// Burn/Cancel button with progress and time estimates.
//
// Main thread only. A burn runs on its own thread (BurnThread), which reaches the dialog through
// reports posted to the main thread and the cancel flag; a folder scan runs on another. Both
// threads end before the dialog does: closing the dialog during a burn cancels it and closes
// when the burn has reported its end.
#pragma once

#include <wx/dialog.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "burner/burn_job.h"
#include "burner/disc_layer.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxGauge;
class wxStaticText;
class wxTextCtrl;
class CFileListBox;
class CapacityMeter;

class CBurnCDDlg : public wxDialog {
  public:
    // Control ids.
    enum {
        IDC_FILE_LIST = 1000,
        IDC_ADD_FILES = 1001,
        IDC_ADD_FOLDER = 1002,
        IDC_REMOVE_FILES = 1003,
        IDC_DEVICE = 1004,
        IDC_BURN = 1011,
        IDC_STATUS = 1012,
        IDC_PROGRESS = 1013,
        IDC_ESTIMATED = 1016,
        IDC_TIME_LEFT = 1017,
        IDC_SUPPORTED_MEDIA = 1019,
        IDC_MEDIA_SIZE = 1020,
        IDC_CAPACITY = 1021,
        IDC_MAX_SIZE = 1022,
        IDC_VOLUME_LABEL = 1023,
        IDC_CLOSE_MEDIA = 1024,
        IDC_EJECT = 1025,
    };

    // The dialog over a disc layer: libburn's in the program, a fake in tests.
    CBurnCDDlg(wxWindow* parent, vz::IDiscLayer& layer);
    ~CBurnCDDlg() override;

    // Lists the devices and sets the controls up. False when there is nothing to burn with:
    // the reason was shown and the dialog is to end.
    bool OnInitDialog();

    // Shows a message box; tests replace it. Returns wxYES, wxNO or wxOK.
    std::function<int(const wxString& text, long style)> m_messageBox;

    // What the handlers do, callable without the file dialogs.
    void AddFilePath(const std::filesystem::path& path);
    // Scans the folder on a worker thread and adds it when the scan is done.
    void AddFolderPath(const std::filesystem::path& path);
    bool IsScanning() const { return m_scanning; }
    bool IsBurning() const { return m_burning; }

    bool IsCancelRequested();
    void SetCancelRequested(bool cancel);

    void OnDeviceChanged();
    void OnMediaTypeChanged();
    void OnFileListSelChange();
    void OnRemoveFiles();
    void OnBurn();

    // The burn thread's reports, handled on the main thread.
    void OnBurnStatus(const std::string& text);
    void OnBurnProgress(int action, const vz::BurnProgressRecord& record);
    void OnBurnFinished(vz::HResult code, const std::string& text);

    // The whole status text, as it was set (the line shows it wrapped to its width).
    const wxString& StatusText() const { return m_statusText; }

    CFileListBox* FileList() const { return m_fileList; }
    CapacityMeter* Capacity() const { return m_capacity; }
    int MediaSizeIndex() const { return m_mediaSizeIndex; }

  private:
    void CreateControls();
    bool FillDeviceCombo();
    void UpdateCapacity();
    void UpdateBurnButton();
    void EnableUI(bool enable);
    void SetStatus(const wxString& text);
    void WrapStatus();
    void ShowTimes(int total, int remaining);
    void ShowProgress(int written, int total);
    void OnAddFiles();
    void OnAddFolder();
    void OnFolderScanned(std::shared_ptr<vz::CDirObject> tree);
    void OnClose(wxCloseEvent& event);
    void BurnThread(vz::BurnRequest request);
    void StopThreads();
    int ErrorBox(const wxString& text);

    vz::IDiscLayer& m_layer;
    int m_mediaSizeIndex = -1;
    bool m_cdSeen = false, m_dvdSeen = false, m_dualLayerSeen = false;
    bool m_burning = false;
    bool m_cancel = false;
    std::mutex m_cancelLock;  // guards m_cancel, which the burn thread reads

    wxChoice* m_deviceCombo = nullptr;
    CFileListBox* m_fileList = nullptr;
    wxStaticText* m_status = nullptr;
    wxStaticText* m_estimated = nullptr;
    wxStaticText* m_timeLeft = nullptr;
    wxGauge* m_progress = nullptr;
    wxStaticText* m_supportedMedia = nullptr;
    CapacityMeter* m_capacity = nullptr;
    wxStaticText* m_maxSize = nullptr;
    wxChoice* m_mediaSize = nullptr;
    wxTextCtrl* m_volumeLabelEdit = nullptr;
    wxCheckBox* m_closeMediaCheck = nullptr;
    wxCheckBox* m_ejectCheck = nullptr;
    wxButton* m_addFiles = nullptr;
    wxButton* m_addFolder = nullptr;
    wxButton* m_removeFiles = nullptr;
    wxButton* m_burnButton = nullptr;

    wxString m_statusText;

    // The inputs read when Burn was pressed.
    std::string m_volumeLabel;
    bool m_closeMedia = false;
    bool m_ejectWhenFinished = false;

    std::unique_ptr<vz::BurnReporter> m_reporter;
    std::thread m_burnThread;
    std::thread m_scanThread;
    std::atomic<bool> m_scanStop{false};
    bool m_scanning = false;
    bool m_closeWhenFinished = false;
    // Posted reports hold a weak reference: they do nothing once the dialog is gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
