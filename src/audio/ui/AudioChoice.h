#pragma once
#include "audio/MicrophoneDiscovery.h"

#include <QObject>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QWidget;

namespace brelo {

class SettingsIni;

// The main window's audio row: the system-audio box and the microphone list, which it fills
// from the device discovery. It restores the stored choices and stores the user's own changes;
// the list's own changes (a new listing) are never stored.
class AudioChoice : public QObject {
    Q_OBJECT
public:
    AudioChoice(QCheckBox* systemAudio, QComboBox* microphones, const QString& encoderProgram,
                SettingsIni& settings, QWidget* window);

    // Start-up: the system-audio box as stored; nothing is written.
    void restore();
    // Lists the microphones again; the stored one is selected as soon as its line arrives.
    void refresh();
    // The listing under way ends with a note of how many microphones it found.
    void announceListing() { m_announce = true; }
    // Where such a note is shown.
    std::function<void(const QString&)> onNote;

private:
    void reselectStoredMicrophone();

    QCheckBox* m_systemAudio;
    QComboBox* m_microphones;
    SettingsIni& m_settings;
    QWidget* m_window;
    MicrophoneDiscovery m_discovery;
    bool m_announce = false;
};

} // namespace brelo
