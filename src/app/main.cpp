#include "shell/ui/AppForm.h"
#include "shell/ui/Application.h"

int main(int argc, char** argv) {
    brelo::Application app(argc, argv);
    brelo::Application::setApplicationName(QStringLiteral("Brelo Screen Recorder"));

    brelo::TAppForm form({});
    if (!form.startupSucceeded())
        return 1; // the user has been told what is missing
    form.show();
    return brelo::Application::exec();
}
