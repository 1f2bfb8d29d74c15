/*
 * Formats a recording's elapsed time and file size for display. One helper handles each part, and
 * ProgressText joins the parts that are known with a middle dot.
 */
#include "recording/ProgressText.h"

#include "localisation/QtTranslate.h"

namespace brelo {

namespace {

// Whole seconds only, truncated: 3723000 ms gives "1:02:03", and 4100 ms gives "0:04".
QString elapsedText(qint64 ms) {
    const qint64 s = ms / 1000;
    const QChar zero('0');
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, zero)
            .arg(s % 60, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
}

// Cut, not rounded: a size just below a unit never reads as a whole one of it ("1024.0 MB").
QString sizeText(qint64 bytes, const QLocale& locale) {
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = KiB * KiB;
    constexpr qint64 GiB = MiB * KiB;
    // Splits an already scaled integer into whole and fractional digits. With digits 1, a scaled
    // value of 12 becomes "1" + point + "2".
    auto decimal = [&](qint64 scaled, int digits, const QString& unit) {
        qint64 divisor = 1;
        for (int i = 0; i < digits; ++i)
            divisor *= 10;
        return QString::number(scaled / divisor) + locale.decimalPoint() +
               QString::number(scaled % divisor).rightJustified(digits, QChar('0')) + " " + unit;
    };
    // Below 1 MiB only whole kB are shown, so 1023 bytes reads "0 kB".
    if (bytes < MiB)
        return QString::number(bytes / KiB) + " " + TranslateQ("kB");
    // 1258291 bytes × 10 / 1048576 = 12, which reads "1.2 MB".
    if (bytes < GiB)
        return decimal(bytes * 10 / MiB, 1, TranslateQ("MB"));
    // The division by KiB comes first so that bytes × 100 cannot overflow. 1610612736 / 1024 × 100
    // / 1048576 = 150 gives "1.50 GB".
    return decimal(bytes / KiB * 100 / MiB, 2, TranslateQ("GB"));
}

} // namespace

QString ProgressText(qint64 elapsedMs, qint64 bytes, const QLocale& locale) {
    QStringList parts;
    if (elapsedMs >= 0)
        parts << elapsedText(elapsedMs);
    if (bytes >= 0)
        parts << sizeText(bytes, locale);
    return parts.join(QStringLiteral(" \u00B7 "));
}

} // namespace brelo
