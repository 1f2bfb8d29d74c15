#include "platform/Restart.h"

#include <QProcess>
#include <QStringList>

namespace brelo::platform {

std::string startProgramAgain(const std::string& executable,
                              const std::vector<std::string>& arguments, const std::string&) {
    // The program itself with its argument list: no shell reads the path.
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    QProcess process;
    process.setProgram(QString::fromStdString(executable));
    process.setArguments(args);
    if (!process.startDetached())
        return process.errorString().toStdString();
    return {};
}

} // namespace brelo::platform
