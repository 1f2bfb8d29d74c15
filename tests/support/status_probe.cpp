// Loaded into an installed program with LD_PRELOAD, so that a test can follow its main window
// from outside: every change of the status line and of the RECORD button is printed on standard
// output as "LabelStatus<TAB>text" or "ButtonRecord<TAB>enabled|disabled<TAB>text".
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace {

void report(const QString& line) {
    static QString last[2];
    const int slot = line.startsWith("LabelStatus") ? 0 : 1;
    if (line == last[slot])
        return;
    last[slot] = line;
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

void watchMainWindow() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (const auto* status = top->findChild<QLabel*>("LabelStatus"))
                report("LabelStatus\t" + status->text());
            if (const auto* record = top->findChild<QPushButton*>("ButtonRecord"))
                report(QStringLiteral("ButtonRecord\t") +
                       (record->isEnabled() ? "enabled" : "disabled") + "\t" + record->text());
        }
    });
    timer->start(50);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchMainWindow)
