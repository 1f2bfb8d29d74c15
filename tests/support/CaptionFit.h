#pragma once
// Whether a window's captions fit their widgets: a caption that its widget cuts reads wrong in
// that language ("Системный зву").
#include "localisation/Catalogue.h"
#include "support/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QWidget>
#include <string>
#include <vector>

namespace brelo::test {

// The shown widgets of window whose caption does not fit, each as "Class 'caption' needs WxH,
// has WxH". A widget's size hint is what its style needs to draw the whole caption.
inline std::vector<std::string> cutCaptions(const QWidget& window) {
    std::vector<std::string> cut;
    auto check = [&](const QWidget& w, const QString& caption, QSize needs) {
        const QSize has = w.size();
        if (caption.isEmpty() || (needs.width() <= has.width() && needs.height() <= has.height()))
            return;
        cut.push_back(std::string(w.metaObject()->className()) + " '" + caption.toStdString() +
                      "' needs " + std::to_string(needs.width()) + "x" +
                      std::to_string(needs.height()) + ", has " + std::to_string(has.width()) +
                      "x" + std::to_string(has.height()));
    };
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&window))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->textFormat() == Qt::RichText || label->text().contains('<'))
                continue; // formatted texts lay themselves out
            QSize needs = label->sizeHint();
            if (label->wordWrap())
                needs = {label->minimumSizeHint().width(), label->heightForWidth(label->width())};
            check(*label, label->text(), needs);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            check(*button, button->text(), button->sizeHint());
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            check(*group, group->title(), {group->minimumSizeHint().width(), 0});
        }
    }
    return cut;
}

// Every shipped language file, by name.
inline std::vector<std::string> shippedLanguages() {
    std::vector<std::string> names;
    FindLanguageFiles(binDir() / "Languages", names);
    return names;
}

// Loads language (a file name; empty for English) and lays windows out in its direction, as the
// program does at start.
inline void useLanguage(const std::string& language) {
    Catalogue::global().LoadLanguage(language, binDir(), 1033);
    QApplication::setLayoutDirection(Catalogue::global().RightToLeft() ? Qt::RightToLeft
                                                                       : Qt::LeftToRight);
}

} // namespace brelo::test
