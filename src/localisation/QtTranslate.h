#pragma once
#include "localisation/Catalogue.h"

#include <QString>

namespace brelo {

// Translate for Qt text: the catalogue works on UTF-8.
inline QString TranslateQ(const char* text) {
    return QString::fromStdString(Translate(text));
}
inline QString TranslateQ(const QString& text) {
    return QString::fromStdString(Translate(text.toStdString()));
}

} // namespace brelo
