#pragma once
#include <QLocale>
#include <QString>

namespace brelo {

// A recording's elapsed time and file size as the status bar and the terminal show them:
// "0:04 · 1.2 MB", "1:02:03 · 845 kB". A part that is not known (-1) is left out; empty when
// neither is known. The units are translated, the decimal mark is the locale's.
QString ProgressText(qint64 elapsedMs, qint64 bytes, const QLocale& locale = QLocale());

} // namespace brelo
