/*
 * Lets the test binary rerun itself as a child that plays one role. startSelf and runSelf launch
 * /proc/self/exe with the role in ChildRoleVariable plus any extra variables. In the child, the
 * initializer of childRole runs during static initialization, before main, and calls the matching
 * role; each role ends the process with _Exit, so no test runs there. The roles report through
 * name=value lines on standard output, which runSelf gathers into ChildResult::report.
 */
#include "SelfChild.h"

#include "store/DataFolder.h"
#include "store/SettingsIni.h"

#include <QProcessEnvironment>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <signal.h>
#include <sstream>
#include <sys/prctl.h>
#include <unistd.h>

namespace brelo::test {

namespace fs = std::filesystem;

// Example: counter 1 gives length 7919 % 65521 = 7919, so the result is "#1:" followed by 7919 'b'
// characters. Counter 26 wraps the letter back to 'a'.
std::string payloadFor(long long counter) {
    const auto length = static_cast<std::size_t>((counter * 7919) % 65521);
    std::string s = "#" + std::to_string(counter) + ":";
    s.append(length, static_cast<char>('a' + counter % 26));
    return s;
}

// The system environment is copied so the child keeps this process's variables, and the given vars
// override same-named ones. Standard error is forwarded to this process, while standard output
// stays readable for the report.
std::unique_ptr<QProcess> startSelf(const std::string& role,
                                    const std::map<std::string, std::string>& vars) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(ChildRoleVariable, QString::fromStdString(role));
    for (const auto& [name, value] : vars)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // /proc/self/exe resolves to the running test binary, so the child is the same program.
    process->start(QString::fromStdString(fs::read_symlink("/proc/self/exe").string()), {});
    return process;
}

// exitCode stays -1 if the child does not start within 10 s, does not finish within 60 s (it is
// then killed), or ends by a signal. Only a normal exit sets it.
ChildResult runSelf(const std::string& role, const std::map<std::string, std::string>& vars) {
    ChildResult result;
    auto process = startSelf(role, vars);
    if (!process->waitForStarted(10000))
        return result;
    if (!process->waitForFinished(60000)) {
        process->kill();
        process->waitForFinished(5000);
    } else if (process->exitStatus() == QProcess::NormalExit) {
        result.exitCode = process->exitCode();
    }
    // Output is read even after a kill, so what the child printed before that is still reported.
    result.output = process->readAllStandardOutput().toStdString();
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        // Only the first '=' splits, so a value may contain '='. Lines without '=' are skipped,
        // and a repeated name keeps its last value.
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            result.report[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return result;
}

namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Each line is flushed because the roles end with _Exit, which does not flush stdio buffers, and
// because the write-loop parent waits for the ready line while the child is still running.
void say(const std::string& name, const std::string& value) {
    std::printf("%s=%s\n", name.c_str(), value.c_str());
    std::fflush(stdout);
}

// Root passes every permission check; the read-only cases need a user the checks apply to.
void becomeUnprivileged() {
    // A process that is not root is already subject to permission checks, so nothing changes.
    if (::geteuid() != 0)
        return;
    // Supplementary groups and the group are changed before the user, because after setuid the
    // process may no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(UnprivilegedId) != 0 ||
        ::setuid(UnprivilegedId) != 0) {
        std::perror("dropping privileges");
        // This exit code is what the tests look for when they skip instead of failing.
        std::_Exit(CannotDropPrivileges);
    }
}

// Keeps rewriting the settings until it is killed.
[[noreturn]] void writeLoop() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // PR_SET_PDEATHSIG above makes the child die by SIGKILL if its parent goes away. The counter
    // continues from the file, so each round's values grow past the previous round's.
    SettingsIni settings(env("BRELO_CHILD_SETTINGS"));
    long long counter = settings.ReadInteger(SettingsSection, "Counter", 0);
    // Fixed is written once and never changed, so every complete file starts with the same head.
    if (!settings.ValueExists(SettingsSection, "Fixed"))
        settings.WriteString(SettingsSection, "Fixed", "unchanged");
    for (int i = 0; i < 10'000'000; ++i) {
        ++counter;
        settings.WriteInteger(SettingsSection, "Counter", counter);
        settings.WriteString(SettingsSection, "Payload", payloadFor(counter));
        // Each pass stores the whole file. The ready line goes out only after the first update, so
        // the parent knows at least one write finished.
        settings.UpdateFile();
        if (i == 0)
            say("ready", std::to_string(counter));
    }
    // Reached only if the loop runs to its end without being killed; the test treats that as a
    // failure.
    std::_Exit(0);
}

// Whether the system itself refuses this user a new file in folder (the premise of the
// read-only cases), told apart from the check under test.
std::string creationRefusal(const fs::path& folder) {
    // O_EXCL makes open fail rather than reuse an existing entry, so success means a new file
    // could be created. The probe is removed at once so the folder stays empty.
    const fs::path probe = folder / "premise.tmp";
    const int fd = ::open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        return "none";
    }
    // Any other errno is reported as its number, which fails the premise check in the test.
    return errno == EACCES ? "EACCES" : std::to_string(errno);
}

[[noreturn]] void chooseDataFolder() {
    becomeUnprivileged();
    const fs::path exe = env("BRELO_CHILD_EXE_DIR");
    say("uid", std::to_string(::geteuid()));
    say("refusal", creationRefusal(exe));
    // The folder is printed before the write, so it is reported even when the write fails.
    const fs::path folder =
        ChooseDataFolder(exe, env("BRELO_CHILD_CONFIG_HOME"), "CORVANE", "Brelo Screen Recorder");
    say("folder", folder.string());
    SettingsIni settings(folder / "settings.ini");
    settings.WriteString(SettingsSection, "OutputFolder", "/videos");
    try {
        settings.UpdateFile();
        say("written", "yes");
    } catch (const SettingsWriteError& e) {
        say("written", e.what());
    }
    std::_Exit(0);
}

[[noreturn]] void openSettings() {
    becomeUnprivileged();
    const fs::path file = env("BRELO_CHILD_SETTINGS");
    say("uid", std::to_string(::geteuid()));
    // access checks with the real user id, which after the drop is the unprivileged one.
    say("readable", ::access(file.c_str(), R_OK) == 0 ? "yes" : "no");
    SettingsIni settings(file);
    say("value", settings.ReadString(SettingsSection, "Theme", "<missing>"));
    std::error_code ec;
    // symlink_status looks at the entry itself, so a dangling link would still count as existing.
    say("exists", fs::exists(fs::symlink_status(file, ec)) ? "yes" : "no");
    std::_Exit(0);
}

// Evaluated during static initialization. Without the role variable it returns 0 and the program
// runs its tests as usual; none of the three role functions returns.
[[maybe_unused]] const int childRole = [] {
    const std::string role = env(ChildRoleVariable);
    if (role.empty())
        return 0;
    try {
        if (role == "write-loop")
            writeLoop();
        if (role == "choose-data-folder")
            chooseDataFolder();
        if (role == "open-settings")
            openSettings();
    } catch (const std::exception& e) {
        // 92 means a role threw and 93 means the role name is unknown; both differ from 0 and from
        // CannotDropPrivileges.
        std::fprintf(stderr, "child role %s failed: %s\n", role.c_str(), e.what());
        std::_Exit(92);
    }
    std::fprintf(stderr, "unknown child role %s\n", role.c_str());
    std::_Exit(93);
}();

} // namespace

} // namespace brelo::test
