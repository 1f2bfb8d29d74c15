#include "widgets/MenuKeys.h"

#include <QAction>
#include <QActionEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QShortcut>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <vector>

namespace brelo {

namespace {

// The canonical combining class of a virama, which joins the consonants around it.
constexpr int ViramaClass = 9;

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

// caption with an access key not in used (which gains it), or caption as it is when none is free.
QString withAccessKey(const QString& caption, std::vector<QChar>& used) {
    // A shortcut's text after a tab is shown as it is, and holds no key.
    const qsizetype tab = caption.indexOf('\t');
    const QString head = tab < 0 ? caption : caption.left(tab);
    const QString tail = tab < 0 ? QString() : caption.mid(tab);
    auto free = [&](QChar c) {
        return std::find(used.begin(), used.end(), c.toLower()) == used.end();
    };
    QString escaped = head;
    escaped.replace('&', QStringLiteral("&&"));
    // A key is drawn on its character alone: one that a mark joins to its neighbours (a vowel
    // sign of Devanagari, a virama's conjunct) would be drawn broken.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    const auto standsAlone = [&](int i) {
        graphemes.setPosition(i);
        const bool startsCluster = graphemes.isAtBoundary();
        graphemes.setPosition(i + 1);
        return startsCluster && graphemes.isAtBoundary() &&
               (i == 0 || head[i - 1].combiningClass() != ViramaClass);
    };
    // Beginnings of words first, then any letter the keyboard types.
    int chosen = -1;
    for (int pass = 0; pass < 2 && chosen < 0; ++pass)
        for (int i = 0; i < head.size() && chosen < 0; ++i) {
            const bool wordStart = i == 0 || !head[i - 1].isLetterOrNumber();
            if ((pass == 1 || wordStart) && typeable(head[i]) && free(head[i]) && standsAlone(i))
                chosen = i;
        }
    if (chosen >= 0) {
        used.push_back(head[chosen].toLower());
        // The position in the escaped text: each '&' before it became two.
        const auto at = chosen + head.left(chosen).count('&');
        return escaped.insert(at, '&') + tail;
    }
    for (char c = 'A'; c <= 'Z'; ++c)
        if (free(QChar::fromLatin1(c))) {
            used.push_back(QChar::fromLatin1(c).toLower());
            return escaped + QStringLiteral("(&") + QChar::fromLatin1(c) + ')' + tail;
        }
    return escaped + tail;
}

// Marks a menu that has its keeper.
constexpr char KeptProperty[] = "breloKeepsAccessKeys";

// Watches one menu or menu bar and keys its items again whenever they change.
class AccessKeyKeeper : public QObject {
public:
    explicit AccessKeyKeeper(QWidget& menu) : QObject(&menu), m_menu(menu) {
        menu.setProperty(KeptProperty, true);
        menu.installEventFilter(this);
        for (QAction* action : menu.actions())
            if (QMenu* sub = action->menu())
                KeepAccessKeys(*sub);
        rekey();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &m_menu)
            return false;
        switch (event->type()) {
        case QEvent::ActionAdded:
            if (QMenu* sub = static_cast<QActionEvent*>(event)->action()->menu())
                KeepAccessKeys(*sub);
            rekey();
            break;
        case QEvent::ActionChanged:
        case QEvent::ActionRemoved:
            rekey();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void rekey() {
        // Giving an item its key changes it, which brings this back here.
        if (m_busy)
            return;
        m_busy = true;
        QList<QAction*> items;
        QStringList captions;
        for (QAction* action : m_menu.actions()) {
            // Separators, and captions not set yet, hold no key.
            const QString caption = WithoutAccessKey(action->text());
            if (action->isSeparator() || caption.isEmpty())
                continue;
            items << action;
            captions << caption;
        }
        const QStringList keyed = WithAccessKeys(captions);
        for (qsizetype i = 0; i < items.size(); ++i)
            if (items[i]->text() != keyed[i])
                items[i]->setText(keyed[i]);
        m_busy = false;
    }

    QWidget& m_menu;
    bool m_busy = false;
};

} // namespace

QStringList WithAccessKeys(const QStringList& captions) {
    std::vector<QChar> used;
    QStringList keyed;
    for (const QString& caption : captions)
        keyed << withAccessKey(caption, used);
    return keyed;
}

QString WithoutAccessKey(const QString& text) {
    const qsizetype tab = text.indexOf('\t');
    QString head = tab < 0 ? text : text.left(tab);
    static const QRegularExpression appended(QStringLiteral("\\(&[A-Z]\\)$"));
    head.remove(appended);
    QString shown;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head[i] == '&' && i + 1 < head.size())
            ++i; // "&&" shows one "&"; "&x" shows x
        shown += head[i];
    }
    return tab < 0 ? shown : shown + text.mid(tab);
}

void KeepAccessKeys(QWidget& menu) {
    if (!menu.property(KeptProperty).toBool())
        new AccessKeyKeeper(menu);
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
