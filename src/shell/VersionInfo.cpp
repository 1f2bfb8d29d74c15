/*
 * Copies the platform's version record into TEXEVersionData. A table pairs each of the twelve text
 * members with its source member, so one loop converts them all, and the four numbers are then
 * copied one by one.
 */
#include "shell/VersionInfo.h"

#include "platform/ProgramInfo.h"

#include <utility>

namespace brelo {

TEXEVersionData ReadExeVersionData(const QString& fileName) {
    using E = platform::ExeVersion;
    using T = TEXEVersionData;
    // Pointers to members: a text added to both structs needs only one more row here.
    static constexpr std::pair<QString T::*, std::string E::*> texts[] = {
        {&T::CompanyName, &E::CompanyName},           {&T::FileDescription, &E::FileDescription},
        {&T::FileVersion, &E::FileVersion},           {&T::InternalName, &E::InternalName},
        {&T::LegalCopyright, &E::LegalCopyright},     {&T::LegalTrademarks, &E::LegalTrademarks},
        {&T::OriginalFileName, &E::OriginalFileName}, {&T::ProductName, &E::ProductName},
        {&T::ProductVersion, &E::ProductVersion},     {&T::Comments, &E::Comments},
        {&T::PrivateBuild, &E::PrivateBuild},         {&T::SpecialBuild, &E::SpecialBuild},
    };
    const E e = platform::exeVersion(std::filesystem::path(fileName.toStdU16String()));
    T v;
    for (const auto& [to, from] : texts)
        v.*to = QString::fromStdString(e.*from);
    v.major = e.major;
    v.minor = e.minor;
    v.patch = e.patch;
    v.build = e.build;
    return v;
}

} // namespace brelo
