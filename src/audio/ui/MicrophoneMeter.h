#pragma once
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <memory>

namespace brelo {

namespace platform {
class SoundLevelMeter;
}

// A small live level meter beside the microphone list: a bar on a decibel scale (−60 dB to
// full scale) that shows whether the chosen microphone hears anything, also while nothing
// records, and turns red for a while after a sample reached full scale (clipping). Its value
// (0-100) and its description ("Clipping") are what a screen reader says.
class MicrophoneMeter : public QProgressBar {
    Q_OBJECT
public:
    explicit MicrophoneMeter(QWidget* parent = nullptr);
    ~MicrophoneMeter() override;

    // The recording device to watch (its source name); empty: none, the bar stays empty.
    void setDevice(const QString& source);
    const QString& device() const { return m_device; }
    // A sample reached full scale within the last moments.
    bool clipping() const { return m_clipped.isValid() && m_clipped.elapsed() < ClipHoldMs; }

    static constexpr int ClipHoldMs = 1500;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void poll();

    QString m_device;
    std::unique_ptr<platform::SoundLevelMeter> m_meter;
    QTimer m_timer;
    double m_shown = 0; // the bar's level, 0..1 on the decibel scale, falling back slowly
    QElapsedTimer m_clipped;
};

} // namespace brelo
