#include "shell/ui/AppForm.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brelo Screen Recorder"));

    brelo::TAppForm form({});
    if (!form.startupSucceeded())
        return 1; // the user has been told what is missing
    form.show();
    return QApplication::exec();
}
