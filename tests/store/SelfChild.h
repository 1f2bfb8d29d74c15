#pragma once
// Runs this test program again as a child that plays one role (chosen by an environment
// variable) before main starts: a writer to be killed, or a check run as an unprivileged user.
#include <QProcess>
#include <map>
#include <memory>
#include <string>

namespace brelo::test {

inline constexpr const char* ChildRoleVariable = "BRELO_SETTINGS_TEST_CHILD";

// Starts the child; vars are added to this process's environment.
std::unique_ptr<QProcess> startSelf(const std::string& role,
                                    const std::map<std::string, std::string>& vars);

struct ChildResult {
    int exitCode = -1;                         // -1: did not finish in time or crashed
    std::map<std::string, std::string> report; // "name=value" lines of the child's output
    std::string output;
};
ChildResult runSelf(const std::string& role, const std::map<std::string, std::string>& vars);

// The payload the writer child stores together with a counter value: its length grows and
// shrinks with the counter, so a torn file cannot pass for a complete one.
std::string payloadFor(long long counter);

// The user the privilege-dropping roles become when started as root, and the exit code of such
// a role when the system refuses the change.
inline constexpr unsigned UnprivilegedId = 65534;
inline constexpr int CannotDropPrivileges = 90;

} // namespace brelo::test
