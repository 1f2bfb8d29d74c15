#include "shell/ui/AppForm.h"
#include "shell/ui/Application.h"
#include "shell/ui/ProgramIcon.h"
#include "shell/ui/RecorderRoot.h"
#include "shell/ui/SessionEnd.h"

int main(int argc, char** argv) {
    brelo::Application app(argc, argv);
    brelo::Application::setApplicationName(QStringLiteral("Brelo Screen Recorder"));
    brelo::Application::setWindowIcon(brelo::ProgramIcon());

    bool restart = false;
    QString dataFolder;
    int status = 0;
    {
        brelo::TAppForm::Options options;
        // The new instance starts once this one has let go of its window, hotkey and encoders.
        options.startNewInstance = [&restart] { restart = true; };
        brelo::TAppForm form(options);
        if (!form.root().startupSucceeded())
            return 1; // the user has been told what is missing
        dataFolder = form.root().context().DataFolder;
        brelo::SessionEnd sessionEnd(form.root().engine(), [] { brelo::Application::quit(); });
        sessionEnd.install();
        form.show();
        status = brelo::Application::exec();
    }
    if (restart)
        brelo::StartThisProgramAgain(dataFolder);
    return status;
}
