#include "shell/VersionInfo.h"

#include "BuildInfo.h"

namespace brelo {

TEXEVersionData ReadExeVersionData(const QString& /*fileName*/) {
    TEXEVersionData v;
    v.CompanyName = QString::fromUtf8(build::CompanyName);
    v.ProductName = QString::fromUtf8(build::ProductName);
    v.FileDescription = v.ProductName;
    v.FileVersion = QString::fromUtf8(build::FileVersion);
    v.ProductVersion = v.FileVersion;
    v.InternalName = QStringLiteral("brelo-screen-recorder");
    v.OriginalFileName = v.InternalName;
    v.major = build::VersionMajor;
    v.minor = build::VersionMinor;
    v.patch = build::VersionPatch;
    v.build = build::VersionBuild;
    return v;
}

} // namespace brelo
