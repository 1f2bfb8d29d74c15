/*
 * Finds the encoder program as an absolute path, looking first in one folder and then on a search
 * path. The default constructor makes locate read the application's own folder and the
 * environment's PATH at each call; the other constructor uses the folder and list it was given.
 */
#include "recording/EncoderProgram.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace brelo {

// Only this constructor sets m_fromEnvironment, so the stored folder and search path stay empty
// and unused here.
EncoderProgram::EncoderProgram() : m_fromEnvironment(true) {}

EncoderProgram::EncoderProgram(QString executableFolder, QStringList searchPath)
    : m_executableFolder(std::move(executableFolder)), m_searchPath(std::move(searchPath)) {}

QString EncoderProgram::fileName() {
#if defined(_WIN32)
    return QStringLiteral("ffmpeg.exe");
#else
    return QStringLiteral("ffmpeg");
#endif
}

QString EncoderProgram::beside(const QString& folder, const QString& name) {
    // Searching only the given folder keeps a same-named program elsewhere on PATH from being
    // taken as the one beside us.
    const QString found = QStandardPaths::findExecutable(name, {folder});
    return found.isEmpty() ? QString() : QFileInfo(found).absoluteFilePath();
}

QString EncoderProgram::locate() const {
    const QString folder =
        m_fromEnvironment ? QCoreApplication::applicationDirPath() : m_executableFolder;
    // The executable's folder wins over PATH.
    if (const QString found = beside(folder, fileName()); !found.isEmpty())
        return found;
    // The environment's PATH is read at every check, so a program installed while we run is
    // found by the next RECORD.
    const QString found = m_fromEnvironment
                              ? QStandardPaths::findExecutable(fileName())
                              : QStandardPaths::findExecutable(fileName(), m_searchPath);
    return found.isEmpty() ? QString() : QFileInfo(found).absoluteFilePath();
}

} // namespace brelo
