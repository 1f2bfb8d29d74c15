#pragma once
#include "store/SettingsIni.h"

#include <QString>
#include <memory>

namespace brelo {

// Values fixed at start-up that the whole program shares.
struct AppContext {
    QString AppCompanyName;
    QString AppProductName;
    QString AppTitle;
    QString AppVersion;
    QString ExecutableFolder;
    QString DataFolder; // ends with a separator
    std::unique_ptr<SettingsIni> settings;
};

// Reads the version information, fixes DataFolder and opens the settings store.
// configHome empty: the platform's per-user configuration folder.
std::unique_ptr<AppContext> OpenAppContext(const QString& executableFolder,
                                           const QString& configHome = QString());

// The maker's pages.
QString HelpAddress(const QString& productName);
QString HomeAddress();

} // namespace brelo
