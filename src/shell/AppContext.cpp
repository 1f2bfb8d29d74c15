/*
 * Builds the shared AppContext at start-up. Company and product names come from the running
 * executable's version data. The data folder is chosen from the executable's folder and a
 * configuration base, and the settings store is opened in that folder. HelpAddress and HomeAddress
 * build page addresses from the build's web address.
 */
#include "shell/AppContext.h"

#include "BuildInfo.h"
#include "platform/ProgramInfo.h"
#include "shell/VersionInfo.h"
#include "store/DataFolder.h"

#include <QCoreApplication>
#include <QDir>

namespace brelo {

std::unique_ptr<AppContext> OpenAppContext(const QString& executableFolder,
                                           const QString& configHome) {
    auto ctx = std::make_unique<AppContext>();
    // Reads the running executable's own file, not a file in executableFolder.
    const TEXEVersionData v = ReadExeVersionData(QCoreApplication::applicationFilePath());
    ctx->AppCompanyName = v.CompanyName;
    ctx->AppProductName = v.ProductName;
    // A major of 2 and a minor of 5 give "2.5".
    ctx->AppVersion = QStringLiteral("%1.%2").arg(v.major).arg(v.minor);
    ctx->AppTitle = ctx->AppCompanyName + " - " + ctx->AppProductName;
    ctx->ExecutableFolder = executableFolder;

    // Paths pass as UTF-16, which both systems' path types take without a code page.
    const std::filesystem::path base = configHome.isEmpty()
                                           ? platform::perUserSettingsBase()
                                           : std::filesystem::path(configHome.toStdU16String());
    const std::filesystem::path folder =
        ChooseDataFolder(std::filesystem::path(executableFolder.toStdU16String()), base,
                         ctx->AppCompanyName.toStdString(), ctx->AppProductName.toStdString());
    ctx->DataFolder = QDir::toNativeSeparators(QString::fromStdU16String(folder.u16string()));
    // Appended only when missing, so callers can add a file name directly.
    if (!ctx->DataFolder.endsWith(QDir::separator()))
        ctx->DataFolder += QDir::separator();
    // Built from the filesystem path, not from the display string DataFolder.
    ctx->settings = std::make_unique<SettingsIni>(folder / "settings.ini");
    return ctx;
}

QString HelpAddress(const QString& productName) {
    // The product name is lower-cased with spaces turned into hyphens: "Screen Recorder" gives the
    // web address followed by "/help/screen-recorder/".
    return QString::fromUtf8(build::WebAddress) + "/help/" +
           productName.toLower().replace(' ', '-') + "/";
}

QString HomeAddress() {
    return QString::fromUtf8(build::WebAddress) + "/";
}

} // namespace brelo
