#pragma once
#include <QString>

namespace brelo {

// The executable's version information: the twelve texts, each empty when absent.
struct TEXEVersionData {
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
    int major = 0; // the fixed file version
    int minor = 0;
    int patch = 0;
    int build = 0;
};

// Reads the version information carried by the executable (platform::exeVersion). The Linux
// build carries it as generated constants; the Windows build reads its VERSIONINFO resource.
TEXEVersionData ReadExeVersionData(const QString& fileName);

} // namespace brelo
