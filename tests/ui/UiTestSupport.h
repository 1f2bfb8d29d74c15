#pragma once
#include "shell/ui/AppForm.h"
#include "shell/ui/RecorderRoot.h"
#include "support/TestEnv.h"
#include "support/WindowControls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace brelo::test {

// Answers every modal message box the moment it shows, and remembers what it said and what the
// window showed at that moment.
class ModalCatcher {
public:
    struct Seen {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
        bool stopEnabled;
        QString status;
    };
    explicit ModalCatcher(std::function<TAppForm*()> form = {}) : m_form(std::move(form)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(20);
    }
    const std::vector<Seen>& seen() const { return m_seen; }
    int count(const QString& needle) const {
        int n = 0;
        for (const auto& s : m_seen)
            n += s.text.contains(needle) ? 1 : 0;
        return n;
    }
    // QMessageBox::Yes or No for question boxes.
    QMessageBox::StandardButton answer = QMessageBox::No;

private:
    void poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        TAppForm* f = m_form ? m_form() : nullptr;
        m_seen.push_back({box->windowTitle(), box->text(), box->icon(),
                          f ? control<QPushButton>(f, "ButtonStop")->isEnabled() : false,
                          f ? control<QLabel>(f, "LabelStatus")->text() : QString()});
        if (box->button(QMessageBox::Yes))
            box->button(answer)->click();
        else
            box->button(QMessageBox::Ok)->click();
    }
    std::function<TAppForm*()> m_form;
    QTimer m_timer;
    std::vector<Seen> m_seen;
};

// Receives the addresses the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

inline bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// An executable folder of the recorder's own: its settings file lands here, and a stand-in
// encoder put here is found before the real one.
struct ExeFolder {
    TempDir dir;
    void useStandInEncoder() { installStandInEncoder(dir.path()); }
    std::filesystem::path settingsFile() const { return dir.path() / "settings.ini"; }
    // Writes a settings file of these lines (each ended by "\r\n") under [Settings].
    void storeSettings(const std::string& lines) const {
        std::ofstream(settingsFile(), std::ios::binary) << "\xEF\xBB\xBF[Settings]\r\n" << lines;
    }
    // A main window of this folder without the encoder probe; a restart only counts.
    TAppForm::Options windowOptions(int* restarts = nullptr) const {
        TAppForm::Options o;
        o.executableFolder = QString::fromStdString(dir.path().string());
        o.configHome = QString::fromStdString((dir.path() / "config").string());
        o.startProbe = false;
        o.startNewInstance = [restarts] {
            if (restarts)
                ++*restarts;
        };
        o.endThisInstance = [] {};
        return o;
    }
};

// How many pixels of a picture of a window are dark (lightness under 100) and how many light
// (over 160), as the user sees them; the selection colour and text in between count for neither.
struct PictureLook {
    qint64 dark = 0;
    qint64 light = 0;
};
inline PictureLook lookOf(const QImage& picture) {
    PictureLook look;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int lightness = picture.pixelColor(x, y).lightness();
            look.dark += lightness < 100 ? 1 : 0;
            look.light += lightness > 160 ? 1 : 0;
        }
    return look;
}

// A window drawn in the look just applied: mostly dark for the dark look, mostly light for the
// light one. A new look reaches the windows through events, so its drawing is waited for.
inline void expectDrawnInLook(QWidget* window, bool dark, const std::string& name) {
    PictureLook look;
    const bool drawn = waitFor(
        [&] {
            look = lookOf(window->grab().toImage());
            return dark ? look.dark > look.light : look.light > look.dark;
        },
        5000);
    EXPECT_TRUE(drawn) << name << ": " << look.dark << " dark and " << look.light
                       << " light pixels";
}

} // namespace brelo::test
