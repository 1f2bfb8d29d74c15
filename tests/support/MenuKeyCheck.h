#pragma once
// Whether a menu's captions each carry one access key that no other caption of the same menu has.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <set>
#include <string>

namespace brelo::test {

// Empty when every caption of actions (and of their submenus) has a key of its own; otherwise a
// message naming each caption that has none or shares it.
inline std::string accessKeyProblems(const QList<QAction*>& actions) {
    std::string problems;
    std::set<QString> keys;
    for (const QAction* a : actions) {
        if (a->isSeparator())
            continue;
        QString t = a->text();
        t.replace("&&", "");
        const QString key = QKeySequence::mnemonic(a->text()).toString();
        if (t.count('&') != 1 || key.isEmpty())
            problems += "no single key: " + a->text().toStdString() + "; ";
        else if (!keys.insert(key.toLower()).second)
            problems += "key used twice: " + a->text().toStdString() + "; ";
        if (a->menu())
            problems += accessKeyProblems(a->menu()->actions());
    }
    return problems;
}

} // namespace brelo::test
