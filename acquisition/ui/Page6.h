// Page6: the audio recorder window. It lists the sound devices (read on a worker as it opens),
// lets the user tick one or more and choose MP3 or WAV, and records into the recordings folder
// until Stop (acquisition/audio_recorder.h); the recordings monitor imports the file. The caption
// shows "REC.." and the elapsed time while it records.
//
// Modeless; the main window makes it through SetAudioRecorderWindowFactory. Closing it while it
// records stops the recording and waits for ffmpeg to finish the file before the window goes.
// Main thread only; the workers reach it through posts that find it gone after it closed.
#pragma once

#include <wx/brush.h>
#include <wx/dialog.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/audio_recorder.h"

class wxButton;
class wxChoice;
class wxListCtrl;
class wxStaticBox;
class wxStaticText;

namespace vz {

// Control ids of the window.
enum : int {
    IDC_PAGE6_RECORD = 1001,
    IDC_PAGE6_FORMAT = 1006,
    IDC_PAGE6_DEVICES = 1113,
    IDC_PAGE6_GROUP = 1163,
    IDC_PAGE6_FORMAT_LABEL = 1164,
};

class Page6 : public wxDialog {
  public:
    using MessageBox = std::function<void(wxWindow* parent, const std::string& text)>;

    // records_folder: where the recordings go (TempRecords); tools: searched for ffmpeg first.
    Page6(wxWindow* parent, std::filesystem::path records_folder,
          std::vector<std::filesystem::path> tools);
    ~Page6() override;

    // The message box; a modal one unless replaced (tests).
    void SetMessageBox(MessageBox box) { m_messageBox = std::move(box); }

    // Button 1001: Start recording, or Stop.
    void OnRecordClicked();
    // Esc and the close box.
    void OnCancel();

    bool DevicesListed() const { return m_listed; }
    bool IsRecording() const { return m_recording != nullptr; }
    const AudioRecording* Recording() const { return m_recording.get(); }
    wxListCtrl* DeviceList() const { return m_listDevices; }
    wxChoice* FormatBox() const { return m_comboFormat; }
    wxButton* RecordButton() const { return m_button; }
    // The device name behind a row.
    std::string DeviceName(long row) const;

  private:
    void ShowDevices(std::vector<AudioDevice> devices);
    void OnRecordingEnded(bool by_stop, const std::string& last_line);
    void ShowIdle();
    void Message(const std::string& text);

    wxBrush m_brush;
    wxListCtrl* m_listDevices = nullptr;
    wxChoice* m_comboFormat = nullptr;
    wxStaticBox* m_group = nullptr;
    wxStaticText* m_formatLabel = nullptr;
    wxButton* m_button = nullptr;
    std::filesystem::path m_recordsFolder;
    std::vector<std::filesystem::path> m_tools;
    std::vector<AudioDevice> m_devices;  // in list order
    bool m_listed = false;
    std::thread m_lister;
    std::unique_ptr<AudioRecording> m_recording;
    MessageBox m_messageBox;
    // This window while it is open; the posts of the workers check it on the main thread.
    std::shared_ptr<Page6*> m_self = std::make_shared<Page6*>(this);
};

}  // namespace vz
