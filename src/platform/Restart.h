#pragma once
#include <string>
#include <vector>

namespace brelo::platform {

// Starts the program again as a process of its own that outlives this one: executable with
// arguments (UTF-8). dataFolder is the program's data folder, for what the start needs to leave
// there. Returns empty text, or why the program could not be started.
std::string startProgramAgain(const std::string& executable,
                              const std::vector<std::string>& arguments,
                              const std::string& dataFolder);

} // namespace brelo::platform
