// The test programs that need a real desktop with several monitors and a window manager start
// their own (tools/desktop-server.sh) before the application connects to it, and stop it at the
// end. When this machine can't run one, the tests skip with the reason.
#include <QApplication>
#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {

std::string run(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p))
        out += buffer;
    const int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

} // namespace

int main(int argc, char** argv) {
    bool listing = false;
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string(argv[i]).starts_with("--gtest_list_tests");
    std::string state;
    if (!listing) {
        char folder[] = "/tmp/brelo-desktop.XXXXXX";
        if (mkdtemp(folder)) {
            state = folder;
            int status = 0;
            const std::string display =
                run("'" BRELO_DESKTOP_SERVER "' start '" + state + "'", status);
            if (status == 0 && display.starts_with(":")) {
                setenv("DISPLAY", display.c_str(), 1);
                setenv("XAUTHORITY", "/dev/null", 1);
                setenv("BRELO_DESKTOP_DISPLAY", display.c_str(), 1);
            } else if (status == 3) {
                setenv("BRELO_DESKTOP_UNAVAILABLE", "this machine can't run the private desktop",
                       1);
            } else {
                std::fprintf(stderr, "the private desktop did not start\n");
                run("'" BRELO_DESKTOP_SERVER "' stop '" + state + "'", status);
                return 1;
            }
        }
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (!state.empty()) {
        int status = 0;
        run("'" BRELO_DESKTOP_SERVER "' stop '" + state + "'", status);
    }
    return result;
}
