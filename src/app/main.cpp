#include "shell/ui/AppForm.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brelo Screen Recorder"));
    // Icons come from the desktop's theme; Adwaita is installed with the program as fallback.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));

    brelo::TAppForm form({});
    if (!form.startupSucceeded())
        return 1; // the user has been told what is missing
    form.show();
    return QApplication::exec();
}
