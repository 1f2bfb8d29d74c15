#include "desktop/ui/FormHotkey.h"

#include "desktop/HotkeyRules.h"
#include "localisation/QtTranslate.h"
#include "widgets/MessageDialogs.h"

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

TFormHotkey::TFormHotkey(QChar current, std::function<void(QChar)> accepted, QWidget* parent)
    : QDialog(parent), m_accepted(std::move(accepted)) {
    // A title and a close box, nothing else: the hints count only with CustomizeWindowHint.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    Label1 = new QLabel(this);
    HotKey1 = new THotKey(this);
    HotKey1->setObjectName("HotKey1");
    Label1->setBuddy(HotKey1);
    row->addWidget(Label1);
    row->addWidget(HotKey1, 1);
    column->addLayout(row);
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
    FormCreate(current);
    setFixedSize(sizeHint().expandedTo(QSize(265, 88)));
}

void TFormHotkey::FormCreate(QChar current) {
    setWindowTitle(TranslateQ("Change Hotkey"));
    Label1->setText(TranslateQ("Hotkey:"));
    Button1->setText(TranslateQ("OK"));
    Button2->setText(TranslateQ("Cancel"));
    HotKey1->setKey(QKeySequence(QString(current))[0].key());
    HotKey1->setFocus();
}

void TFormHotkey::Button1Click() {
    // A key that cannot be used is said first: the restart question is only for one that will.
    const HotkeyChoice choice = HotkeyFromKeyText(HotKey1->keyText().toStdString());
    if (choice.character == 0) {
        HotKey1->setFocus();
        // The prefix stays English in every language, as the key names do.
        ShowMessageBox(this, MessageIcon::Warning, TranslateQ("WARNING"),
                       QStringLiteral("Invalid Hotkey: ") + QString::fromStdString(choice.shown));
        return;
    }
    if (AskWithButtons(this, TranslateQ("Restart Application?"), MessageDialogType::Confirmation,
                       {TranslateQ("Yes"), TranslateQ("No")},
                       TranslateQ("Confirmation")) != ModalResultYes)
        return;
    close();
    m_accepted(QChar::fromLatin1(choice.character));
}

void TFormHotkey::Button2Click() {
    close();
}

} // namespace brelo
