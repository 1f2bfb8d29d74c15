// Time from process start to "Ready" of the main window on this machine, including the encoder
// probe, and the number of encoder runs the probe needed. Starts from a fresh data folder.
// Run: tools/with-harness.sh build/bench/bench_startup [--assume-devices]
// --assume-devices: every graphics device counts as present, so the probe tries every
// encoder, as on a machine whose GPU has no working encoder.
#include "shell/ui/AppForm.h"
#include "shell/ui/RecorderRoot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Seconds since this process started, from the kernel's own start time.
double secondsSinceProcessStart() {
    std::ifstream statFile("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field; // field 22: start time in clock ticks after boot
    const double start = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0;
    uptimeFile >> uptime;
    return uptime - start;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir folder;
    brelo::TAppForm::Options o;
    o.executableFolder = folder.path();
    o.configHome = folder.path() + "/config";
    const bool assumeDevices = argc > 1 && std::strcmp(argv[1], "--assume-devices") == 0;
    if (assumeDevices)
        o.gpuDevicePresent = [](brelo::platform::GpuVendor) { return true; };
    const double beforeWindow = secondsSinceProcessStart();
    brelo::TAppForm form(o);
    const double windowCreated = secondsSinceProcessStart();
    form.show();
    QElapsedTimer guard;
    guard.start();
    while (form.root().probe().running() && guard.elapsed() < 300000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const double ready = secondsSinceProcessStart();
    std::printf("graphics devices                 %s\n",
                assumeDevices ? "all assumed present" : "as this machine has them");
    std::printf("process start -> window created  %.3f s (Qt start-up %.3f s)\n", windowCreated,
                beforeWindow);
    std::printf("process start -> \"Ready\"         %.3f s\n", ready);
    std::printf("status                           %s\n",
                qPrintable(form.findChild<QLabel*>("LabelStatus")->text()));
    std::printf("probe passes                     %d\n", form.root().probe().passes());
    std::printf("encoder runs                     %d\n", form.root().probe().testRuns());
    return 0;
}
