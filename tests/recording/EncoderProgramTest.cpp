// Where the encoder program is found: beside our executable first, then on the search path, and
// only a file that can be run.
#include "recording/EncoderProgram.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QString>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace brelo::test {
namespace {

namespace fs = std::filesystem;

// What a folder holds under the encoder's name.
enum class Entry { Nothing, Program, PlainFile, Folder };

void place(const fs::path& folder, Entry entry) {
    const fs::path file = folder / EncoderProgram::fileName().toStdString();
    switch (entry) {
    case Entry::Nothing:
        break;
    case Entry::Program:
    case Entry::PlainFile:
        std::ofstream(file) << "#!/bin/sh\n";
        if (entry == Entry::Program)
            fs::permissions(file, fs::perms::owner_all, fs::perm_options::add);
        break;
    case Entry::Folder:
        fs::create_directory(file);
        break;
    }
}

TEST(EncoderProgram, IsTheProgramBesideUsElseOnTheSearchPath) {
    struct Case {
        const char* name;
        Entry beside;
        Entry onPath;
        const char* found; // "beside", "path" or ""
    } const cases[] = {
        {"beside us wins over the path", Entry::Program, Entry::Program, "beside"},
        {"only on the path", Entry::Nothing, Entry::Program, "path"},
        {"a file beside us that can't run", Entry::PlainFile, Entry::Program, "path"},
        {"a folder of that name beside us", Entry::Folder, Entry::Program, "path"},
        {"nowhere", Entry::Nothing, Entry::Nothing, ""},
        {"nothing that runs", Entry::PlainFile, Entry::Folder, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir beside, path;
        place(beside.path(), c.beside);
        place(path.path(), c.onPath);
        const QString besideFolder = QString::fromStdString(beside.path().string());
        const QString pathFolder = QString::fromStdString(path.path().string());
        const QString found = EncoderProgram(besideFolder, {pathFolder}).locate();
        const std::string expected =
            std::string(c.found) == "beside"
                ? (beside / EncoderProgram::fileName().toStdString()).string()
            : std::string(c.found) == "path"
                ? (path / EncoderProgram::fileName().toStdString()).string()
                : std::string();
        EXPECT_EQ(found.toStdString(), expected);
        // The check beside a folder alone, as the process runner makes it for a bare name.
        EXPECT_EQ(EncoderProgram::beside(besideFolder, EncoderProgram::fileName()).isEmpty(),
                  c.beside != Entry::Program);
    }
}

} // namespace
} // namespace brelo::test
