/*
 * Ties the system-audio box and the microphone list to the settings and to MicrophoneDiscovery.
 * The box is stored on each click. A listing clears the list, puts "No Microphone" at index 0 and
 * appends each found device with its source as item data. After each delivered line it tries to
 * select the stored device again.
 */
#include "audio/ui/AudioChoice.h"

#include "localisation/QtTranslate.h"
#include "widgets/MessageDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <utility>

namespace brelo {

AudioChoice::AudioChoice(QCheckBox* systemAudio, QComboBox* microphones,
                         const QString& encoderProgram, SettingsIni& settings, QWidget* window)
    : QObject(window), m_systemAudio(systemAudio), m_microphones(microphones), m_settings(settings),
      m_window(window) {
    m_discovery.setProgram(encoderProgram);
    // clicked fires only for user toggles, not for setChecked, so restore() stores nothing.
    connect(m_systemAudio, &QCheckBox::clicked, this, [this] {
        StoreChoice(m_window, m_settings, Setting::SystemAudio,
                    m_systemAudio->isChecked() ? "ON" : "OFF");
    });
    // Only the user's picks are stored (activated), never the list's own changes.
    connect(m_microphones, &QComboBox::activated, this, [this] {
        StoreChoice(m_window, m_settings, Setting::AudioDevice, m_microphones->currentText());
    });
    connect(&m_discovery, &MicrophoneDiscovery::listingStarted, this, [this] {
        m_microphones->clear();
        m_microphones->addItem(TranslateQ("No Microphone"));
        m_microphones->setCurrentIndex(0);
    });
    connect(&m_discovery, &MicrophoneDiscovery::microphoneFound, this,
            [this](const Microphone& m) { m_microphones->addItem(m.shown, m.source); });
    connect(&m_discovery, &MicrophoneDiscovery::lineDelivered, this,
            &AudioChoice::reselectStoredMicrophone);
    connect(&m_discovery, &MicrophoneDiscovery::listingFinished, this, [this] {
        // std::exchange clears the flag, so one announceListing gives at most one note; without
        // onNote the flag is still cleared.
        if (!std::exchange(m_announce, false) || !onNote)
            return;
        // The first entry is "No Microphone".
        onNote(TranslateQ("Microphones found: %1").arg(m_microphones->count() - 1));
    });
}

void AudioChoice::restore() {
    m_systemAudio->setChecked(ReadSwitch(m_settings, Setting::SystemAudio));
}

void AudioChoice::refresh() {
    m_discovery.refresh();
}

// The stored choice is selected again as soon as its line has arrived; nothing is written.
void AudioChoice::reselectStoredMicrophone() {
    const QString stored = QString::fromStdString(ReadSetting(m_settings, Setting::AudioDevice));
    if (stored.isEmpty())
        return;
    // Matches by shown text, not by source. setCurrentIndex does not emit activated, so nothing is
    // stored. With duplicate names, the last match stays selected.
    for (int i = 0; i < m_microphones->count(); ++i)
        if (m_microphones->itemText(i) == stored)
            m_microphones->setCurrentIndex(i);
}

} // namespace brelo
