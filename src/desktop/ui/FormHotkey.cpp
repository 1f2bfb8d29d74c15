#include "desktop/ui/FormHotkey.h"

#include "desktop/HotkeyRules.h"
#include "localisation/QtTranslate.h"
#include "widgets/MessageDialogs.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace brelo {

namespace {

bool isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Shift:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

} // namespace

THotKey::THotKey(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    // The control shows the combination; the blinking caret of a read-only field is no help.
    setContextMenuPolicy(Qt::NoContextMenu);
}

void THotKey::setKey(int key) {
    m_key = key;
    setText(keyText());
}

QString THotKey::keyText() const {
    if (m_key == 0)
        return QString();
    // The portable names are the same in every language and on every system.
    return QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key(m_key)))
        .toString(QKeySequence::PortableText);
}

void THotKey::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // The combination is replaced by the next key, never edited: nothing to select.
    deselect();
}

bool THotKey::event(QEvent* e) {
    // Tab would move the focus and shortcuts would fire before the key reaches the control;
    // here every key but Tab, Backtab and Escape is a candidate for the combination.
    if (e->type() == QEvent::ShortcutOverride) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab && k->key() != Qt::Key_Escape) {
            e->accept();
            return true;
        }
    }
    return QLineEdit::event(e);
}

void THotKey::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    e->accept();
    if (isModifierKey(key))
        return;
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        setKey(0);
        return;
    }
    setKey(key);
}

TFormHotkey::TFormHotkey(QChar current, QChar pauseCurrent,
                         std::function<void(QChar, QChar)> accepted, QWidget* parent)
    : QDialog(parent), m_accepted(std::move(accepted)) {
    // A title and a close box, nothing else: the hints count only with CustomizeWindowHint.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* column = new QVBoxLayout(this);
    auto* rows = new QGridLayout;
    Label1 = new QLabel(this);
    HotKey1 = new THotKey(this);
    HotKey1->setObjectName("HotKey1");
    Label1->setBuddy(HotKey1);
    Label2 = new QLabel(this);
    HotKey2 = new THotKey(this);
    HotKey2->setObjectName("HotKey2");
    Label2->setBuddy(HotKey2);
    rows->addWidget(Label1, 0, 0);
    rows->addWidget(HotKey1, 0, 1);
    rows->addWidget(Label2, 1, 0);
    rows->addWidget(HotKey2, 1, 1);
    rows->setColumnStretch(1, 1);
    column->addLayout(rows);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Button1 = new QPushButton(this);
    Button2 = new QPushButton(this);
    Button1->setAutoDefault(false);
    Button2->setAutoDefault(false);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    column->addLayout(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    FormCreate(current, pauseCurrent);
    setFixedSize(sizeHint().expandedTo(QSize(265, 88)));
}

void TFormHotkey::FormCreate(QChar current, QChar pauseCurrent) {
    setWindowTitle(TranslateQ("Change Hotkey"));
    Label1->setText(TranslateQ("Hotkey:"));
    Button1->setText(TranslateQ("OK"));
    Button2->setText(TranslateQ("Cancel"));
    Label2->setText(TranslateQ("Pause hotkey:"));
    HotKey1->setKey(QKeySequence(QString(current))[0].key());
    HotKey2->setKey(QKeySequence(QString(pauseCurrent))[0].key());
    HotKey1->setFocus();
}

void TFormHotkey::Button1Click() {
    // A key that cannot be used is said first: the restart question is only for one that will.
    const HotkeyChoice choice = HotkeyFromKeyText(HotKey1->keyText().toStdString());
    const HotkeyChoice pause = HotkeyFromKeyText(HotKey2->keyText().toStdString());
    for (const auto& [key, c] : {std::pair{HotKey1, choice}, {HotKey2, pause}}) {
        // One key for both would leave only one of them: the second is as invalid as a bad one.
        if (c.character != 0 && (key == HotKey1 || c.character != choice.character))
            continue;
        key->setFocus();
        // The prefix stays English in every language, as the key names do.
        ShowMessageBox(this, MessageIcon::Warning, TranslateQ("WARNING"),
                       QStringLiteral("Invalid Hotkey: ") + QString::fromStdString(c.shown));
        // The keyboard comes back here for the next key: a window manager that sees the warning
        // go before it has given it the focus leaves the focus wherever it falls.
        activateWindow();
        return;
    }
    if (AskWithButtons(this, TranslateQ("Restart Application?"), MessageDialogType::Confirmation,
                       {TranslateQ("Yes"), TranslateQ("No")},
                       TranslateQ("Confirmation")) != ModalResultYes)
        return;
    close();
    m_accepted(QChar::fromLatin1(choice.character), QChar::fromLatin1(pause.character));
}

void TFormHotkey::Button2Click() {
    close();
}

} // namespace brelo
