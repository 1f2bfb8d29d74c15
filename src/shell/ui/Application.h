#pragma once
#include <QApplication>

namespace brelo {

// The application object. An error that escapes an event handler is shown in a message box and
// that handler is abandoned; the program goes on.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// Starts this program again with the arguments it was given, once the main window has gone;
// tells the user when that fails.
void StartThisProgramAgain(const QString& dataFolder);

} // namespace brelo
