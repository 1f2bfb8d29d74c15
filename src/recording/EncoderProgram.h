#pragma once
#include <QString>
#include <QStringList>

namespace brelo {

// Where the encoder program is looked for: beside our executable first, then on the search
// path. The process is then started with exactly the file that was found, never a bare name
// that a later search could resolve differently.
class EncoderProgram {
public:
    EncoderProgram(); // our executable's folder and the PATH of the environment
    EncoderProgram(QString executableFolder, QStringList searchPath);

    // The absolute path of the encoder, or empty text when there is none.
    QString locate() const;
    // The file name the user is told about when it is missing.
    static QString fileName();

    // The program called name in folder, as an absolute path, when it is there and can be run;
    // empty text otherwise. The one check of a program beside our executable.
    static QString beside(const QString& folder, const QString& name);

private:
    QString m_executableFolder;
    QStringList m_searchPath;
    bool m_fromEnvironment = false;
};

} // namespace brelo
