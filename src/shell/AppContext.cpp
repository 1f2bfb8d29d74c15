#include "shell/AppContext.h"

#include "BuildInfo.h"
#include "desktop/HotkeyRules.h"
#include "shell/VersionInfo.h"
#include "store/DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace brelo {

std::unique_ptr<AppContext> OpenAppContext(const QString& executableFolder,
                                           const QString& configHome) {
    auto ctx = std::make_unique<AppContext>();
    const TEXEVersionData v = ReadExeVersionData(QCoreApplication::applicationFilePath());
    ctx->AppCompanyName = v.CompanyName;
    ctx->AppProductName = v.ProductName;
    ctx->AppVersion = QStringLiteral("%1.%2").arg(v.major).arg(v.minor);
    ctx->AppTitle = ctx->AppCompanyName + " - " + ctx->AppProductName;
    ctx->ExecutableFolder = executableFolder;

    QString base = configHome;
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const std::filesystem::path folder =
        ChooseDataFolder(executableFolder.toStdString(), base.toStdString(),
                         ctx->AppCompanyName.toStdString(), ctx->AppProductName.toStdString());
    ctx->DataFolder = QDir::toNativeSeparators(QString::fromStdString(folder.string()));
    if (!ctx->DataFolder.endsWith(QDir::separator()))
        ctx->DataFolder += QDir::separator();
    ctx->settings = std::make_unique<SettingsIni>(folder / "settings.ini");
    return ctx;
}

QString HotkeyCharacter(const SettingsIni& settings) {
    const std::string stored = settings.ReadString(SettingsSection, "HotkeyChar", "V");
    return QString(QChar::fromLatin1(StoredHotkeyCharacter(stored, DefaultHotkeyCharacter)));
}

QString HotkeyLabelFor(const QString& character) {
    return QStringLiteral("(Ctrl + Alt + ") + character + ")";
}

QString HelpAddress(const QString& productName) {
    return QString::fromUtf8(build::WebAddress) + "/help/" +
           productName.toLower().replace(' ', '-') + "/";
}

QString HomeAddress() {
    return QString::fromUtf8(build::WebAddress) + "/";
}

} // namespace brelo
