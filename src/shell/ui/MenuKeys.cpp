#include "shell/ui/MenuKeys.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <vector>

namespace brelo {

namespace {

// Where the caption without its key is kept, and the caption as given it: a caption that has
// not been set anew since is keyed again from the same plain text.
constexpr char PlainProperty[] = "breloPlainCaption";
constexpr char KeyedProperty[] = "breloKeyedCaption";

bool typeable(QChar c) {
    if (!c.isLetterOrNumber())
        return false;
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
    case QChar::Script_Bopomofo:
        return false;
    default:
        return true;
    }
}

QString plainCaption(QAction& action) {
    const QString text = action.text();
    if (text == action.property(KeyedProperty).toString())
        return action.property(PlainProperty).toString();
    return text;
}

// caption with an access key not in used (which gains it), or caption as it is when none is free.
QString withAccessKey(const QString& caption, std::vector<QChar>& used) {
    auto free = [&](QChar c) {
        return std::find(used.begin(), used.end(), c.toLower()) == used.end();
    };
    QString escaped = caption;
    escaped.replace('&', QStringLiteral("&&"));
    // Beginnings of words first, then any letter the keyboard types.
    int chosen = -1;
    for (int pass = 0; pass < 2 && chosen < 0; ++pass)
        for (int i = 0; i < caption.size() && chosen < 0; ++i) {
            const bool wordStart = i == 0 || !caption[i - 1].isLetterOrNumber();
            if ((pass == 1 || wordStart) && typeable(caption[i]) && free(caption[i]))
                chosen = i;
        }
    if (chosen >= 0) {
        used.push_back(caption[chosen].toLower());
        // The position in the escaped text: each '&' before it became two.
        const int at = chosen + static_cast<int>(caption.left(chosen).count('&'));
        return escaped.insert(at, '&');
    }
    for (char c = 'A'; c <= 'Z'; ++c)
        if (free(QChar::fromLatin1(c))) {
            used.push_back(QChar::fromLatin1(c).toLower());
            return escaped + QStringLiteral("(&") + QChar::fromLatin1(c) + ')';
        }
    return escaped;
}

void assignWithin(const QList<QAction*>& actions) {
    std::vector<QChar> used;
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        const QString plain = plainCaption(*action);
        // A caption not set yet is keyed once it is.
        if (!plain.isEmpty()) {
            const QString keyed = withAccessKey(plain, used);
            action->setProperty(PlainProperty, plain);
            action->setProperty(KeyedProperty, keyed);
            action->setText(keyed);
        }
        if (QMenu* sub = action->menu())
            assignWithin(sub->actions());
    }
}

} // namespace

void AssignAccessKeys(QMenuBar& bar) {
    assignWithin(bar.actions());
}

void OpenFirstMenuOnF10(QMainWindow& window) {
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), &window);
    QObject::connect(f10, &QShortcut::activated, &window, [&window] {
        QMenuBar* bar = window.menuBar();
        for (QAction* title : bar->actions())
            if (title->isVisible() && title->isEnabled() && title->menu()) {
                bar->setActiveAction(title);
                return;
            }
    });
}

} // namespace brelo
