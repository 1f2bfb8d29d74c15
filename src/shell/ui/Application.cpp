#include "shell/ui/Application.h"

#include "BuildInfo.h"
#include "shell/ui/MessageDialogs.h"

#include <exception>

namespace brelo {

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowMessageBox(activeWindow(), MessageIcon::Error, QString::fromUtf8(build::ProductName),
                       QString::fromStdString(e.what()));
    }
    return false;
}

} // namespace brelo
