#pragma once

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>

namespace brelo::test {

// A null sink of a test's own: tests that play into the shared speakers meanwhile can't be heard
// in it or its monitor.
class QuietSink {
public:
    QuietSink() : name(QString("brelo_quiet_%1").arg(QCoreApplication::applicationPid())) {
        const auto r = runProgram("pactl", {"load-module", "module-null-sink", "sink_name=" + name,
                                            "sink_properties=device.description=Quiet"});
        if (r.exitCode == 0)
            m_module = r.output.trimmed();
    }
    ~QuietSink() {
        if (!m_module.isEmpty())
            runProgram("pactl", {"unload-module", m_module});
    }
    bool loaded() const { return !m_module.isEmpty(); }
    // Playback streams on this sink (the sink-inputs list names sinks by index).
    int streamsPlaying() const {
        const auto sinks = runProgram("pactl", {"list", "short", "sinks"}).output;
        const auto id = QRegularExpression("^(\\d+)\\s+" + QRegularExpression::escape(name) + "\\s",
                                           QRegularExpression::MultilineOption)
                            .match(sinks)
                            .captured(1);
        const auto inputs = runProgram("pactl", {"list", "short", "sink-inputs"}).output;
        return static_cast<int>(inputs.count(
            QRegularExpression("^\\d+\\s+" + id + "\\s", QRegularExpression::MultilineOption)));
    }
    const QString name;

private:
    QString m_module;
};

} // namespace brelo::test
