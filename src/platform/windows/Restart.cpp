#include "platform/Restart.h"

#include "platform/windows/RestartScript.h"
#include "platform/windows/Win32Helpers.h"

#include <system_error>

namespace brelo::platform {

// A hidden script waits a second, so that this instance has ended, and starts the program. The
// program reads no arguments, so the script passes none; the script names the running program.
std::string startProgramAgain(const std::string&, const std::vector<std::string>&,
                              const std::string& dataFolder) {
    const std::filesystem::path folder(wideText(dataFolder));
    std::filesystem::path script;
    try {
        script = WriteRestartScript(folder);
    } catch (const std::system_error&) {
        const bool separated = !dataFolder.empty() && dataFolder.back() == '\\';
        return "The file could not be written: " + dataFolder + (separated ? "" : "\\") +
               "start.bat";
    }
    RunRestartScript(script, folder, 0);
    return {};
}

} // namespace brelo::platform
