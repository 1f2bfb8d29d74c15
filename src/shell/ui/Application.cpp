/*
 * Keeps the program running when an event handler throws a standard exception, by showing its
 * message in a box titled with the product name. It also restarts the program with its own
 * arguments and tells the user when that restart fails.
 */
#include "shell/ui/Application.h"

#include "BuildInfo.h"
#include "localisation/QtTranslate.h"
#include "platform/Restart.h"
#include "widgets/MessageDialogs.h"

#include <exception>

namespace brelo {

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowMessageBox(activeWindow(), MessageIcon::Error, QString::fromUtf8(build::ProductName),
                       QString::fromStdString(e.what()));
    }
    // Reached only after an exception was shown; false reports the event as not handled.
    return false;
}

void StartThisProgramAgain(const QString& dataFolder) {
    std::vector<std::string> arguments;
    // mid(1) drops the program's own path, which applicationFilePath supplies separately.
    for (const QString& a : QCoreApplication::arguments().mid(1))
        arguments.push_back(a.toStdString());
    const std::string failure = platform::startProgramAgain(
        QCoreApplication::applicationFilePath().toStdString(), arguments, dataFolder.toStdString());
    if (failure.empty())
        return;
    // The choice that asked for the restart is stored: it applies at the next start.
    ShowMessageBox(nullptr, MessageIcon::Error, QString::fromUtf8(build::ProductName),
                   TranslateQ("The program could not be restarted. Please start it again.") +
                       "\r\r" + QString::fromStdString(failure));
}

} // namespace brelo
