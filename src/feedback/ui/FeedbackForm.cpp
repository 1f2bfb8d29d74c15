/*
 * Builds the feedback dialog: two mutually exclusive mark buttons, a message field capped at
 * MaxTextLength characters, an optional e-mail field and a Send button, laid out at a fixed size.
 * The constructor creates the widgets, connects the sender's finished signal to answered, and then
 * sets every caption through FormCreate. Send trims and checks the input, builds the fields with
 * the feedback rules and hands them to the FeedbackSender it owns. answered restores the button,
 * reports the outcome, emits sendingEnded and closes the form only on delivery; Escape or the
 * close box cancels a post under way, so no report follows.
 */
#include "feedback/ui/FeedbackForm.h"

#include "feedback/FeedbackRules.h"
#include "feedback/FeedbackSender.h"
#include "localisation/QtTranslate.h"
#include "widgets/MessageDialogs.h"
#include "widgets/Themes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace brelo {

namespace {

// The count is in QString UTF-16 units, as text.size() measures it, not in bytes of the UTF-8
// sent.
constexpr int MaxTextLength = 10000;
constexpr int MaxAddressLength = 100;

// The text goes through UTF-8 and back so that the form uses the same trim as the rules, which
// removes control characters and not only blanks.
QString trimmedText(const QString& text) {
    return QString::fromStdString(TrimmedFeedbackText(text.toStdString()));
}

} // namespace

TFeedbackForm::TFeedbackForm(Application application, QUrl address, QWidget* parent)
    : QDialog(parent), m_application(std::move(application)), m_address(std::move(address)),
      m_sender(new FeedbackSender(this)) {
    setObjectName("FeedbackForm");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("mail-send-symbolic")));

    Panel4 = markButton("face-smile-symbolic");
    Panel4->setObjectName("Panel4");
    Panel5 = markButton("face-sad-symbolic");
    Panel5->setObjectName("Panel5");
    // A click has already toggled the mark; at most one of the two stays checked.
    connect(Panel4, &QToolButton::clicked, this, [this](bool on) {
        // setSelected repaints the button as well as setting its check state, so colours and state
        // stay together.
        setSelected(Panel4, on);
        if (on)
            setSelected(Panel5, false);
    });
    connect(Panel5, &QToolButton::clicked, this, [this](bool on) {
        setSelected(Panel5, on);
        if (on)
            setSelected(Panel4, false);
    });
    auto* marks = new QHBoxLayout;
    marks->addWidget(Panel4);
    marks->addWidget(Panel5);

    Label1 = new QLabel(this);
    QFont heading = font();
    heading.setPixelSize(16);
    heading.setBold(true);
    Label1->setFont(heading);
    Label2 = new QLabel(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumSize(420, 160);
    // A message rarely needs a tab character; the keyboard must be able to leave the field.
    Memo1->setTabChangesFocus(true);
    Memo1->installEventFilter(this);
    Label2->setBuddy(Memo1);
    // At most MaxTextLength characters: what is typed or pasted beyond is cut off.
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = Memo1->toPlainText();
        if (text.size() <= MaxTextLength)
            return;
        // setPlainText fires textChanged again, but the text is then within the limit, so the
        // handler returns at once. The cursor is clamped; for example, a paste that leaves it at
        // 10050 puts it at 10000.
        QTextCursor cursor = Memo1->textCursor();
        const int at = cursor.position();
        Memo1->setPlainText(text.left(MaxTextLength));
        cursor.setPosition(std::min(at, MaxTextLength));
        Memo1->setTextCursor(cursor);
    });
    Label3 = new QLabel(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    // The limit applies to the raw input, before trimming.
    Edit1->setMaxLength(MaxAddressLength);
    Label3->setBuddy(Edit1);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(Label3);
    addressRow->addWidget(Edit1, 1);
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setIcon(QIcon::fromTheme(QStringLiteral("mail-send-symbolic")));
    // Send does not become the default button when it has focus, so Return alone does not post
    // through it.
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    auto* column = new QVBoxLayout(this);
    column->addWidget(Label1);
    column->addLayout(marks);
    column->addWidget(Label2);
    column->addWidget(Memo1, 1);
    column->addLayout(addressRow);
    column->addWidget(BitBtn1, 0, Qt::AlignRight);
    // The dialog takes its layout's size hint and cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_sender, &FeedbackSender::finished, this, &TFeedbackForm::answered);
    // Captions are set after every widget exists; the mark texts set here are also the shown
    // captions that BitBtn1Click passes to FeedbackValue.
    FormCreate();
}

TFeedbackForm::~TFeedbackForm() = default;

QToolButton* TFeedbackForm::markButton(const char* iconName) {
    auto* mark = new QToolButton(this);
    mark->setCheckable(true);
    mark->setFocusPolicy(Qt::StrongFocus);
    mark->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    mark->setIcon(QIcon::fromTheme(QString::fromLatin1(iconName)));
    mark->setIconSize(QSize(24, 24));
    mark->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mark->setMinimumHeight(40);
    mark->setCursor(Qt::PointingHandCursor);
    mark->setAutoFillBackground(true);
    // Applies the unselected colours from the start, so both marks look alike before any click.
    setSelected(mark, false);
    return mark;
}

void TFeedbackForm::FormCreate() {
    setWindowTitle(m_application.productName + " " + TranslateQ("feedback"));
    Panel4->setText(TranslateQ("I like it!"));
    Panel5->setText(TranslateQ("I dislike it!"));
    Label1->setText(TranslateQ("We would really appreciate your feedback."));
    Label2->setText(TranslateQ("What did you like or dislike?"));
    Label3->setText(TranslateQ("Include my e-mail:"));
    BitBtn1->setText(TranslateQ("Send"));
}

bool TFeedbackForm::selected(const QToolButton* mark) {
    return mark->isChecked();
}

// The marks keep the system's own colours in every look; only their border follows the theme.
void TFeedbackForm::setSelected(QToolButton* mark, bool on) {
    // autoFillBackground paints the Window role and the button face uses Button, so both roles are
    // set to the same system colour.
    const QPalette system = StandardPalette();
    QPalette p = mark->palette();
    for (const auto role : {QPalette::Window, QPalette::Button})
        p.setColor(role, system.color(on ? QPalette::Highlight : QPalette::Button));
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText})
        p.setColor(role, system.color(on ? QPalette::HighlightedText : QPalette::ButtonText));
    mark->setPalette(p);
    // setChecked does not emit clicked, so this call never runs the click handlers again.
    mark->setChecked(on);
}

void TFeedbackForm::Image1MouseDown(Qt::MouseButton button) {
    // click() toggles the checkable mark and emits clicked, so the image acts exactly like a click
    // on the mark.
    if (button == Qt::LeftButton)
        Panel4->click();
}

void TFeedbackForm::Image2MouseDown(Qt::MouseButton button) {
    if (button == Qt::LeftButton)
        Panel5->click();
}

// Ctrl+Tab leaves the message too, as it leaves a text field in other programs.
bool TFeedbackForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            key->modifiers().testFlag(Qt::ControlModifier)) {
            // Ctrl+Shift+Tab arrives as Key_Backtab, so it moves focus back; returning true keeps
            // the key from the text field.
            focusNextPrevChild(key->key() == Qt::Key_Tab &&
                               !key->modifiers().testFlag(Qt::ShiftModifier));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TFeedbackForm::sending() const {
    return m_sender->busy();
}

void TFeedbackForm::BitBtn1Click() {
    if (sending())
        return; // one exchange at a time
    const QString text = trimmedText(Memo1->toPlainText());
    if (text.isEmpty()) {
        ShowMessageBox(this, MessageIcon::Warning, TranslateQ("feedback"),
                       TranslateQ("Nothing was sent: please write your feedback first."));
        Memo1->setFocus();
        return; // a mark alone is not sent
    }
    const QString address = trimmedText(Edit1->text());
    // The address is optional: when it is empty, the check is skipped and FeedbackFields adds no
    // "email" field.
    if (!address.isEmpty() && !ValidFeedbackAddress(address.toStdString())) {
        Edit1->setFocus();
        ShowMessageBox(this, MessageIcon::Error, TranslateQ("Failure"),
                       TranslateQ("Invalid e-mail address!"));
        return;
    }
    // A checked mark adds its line in English, plus the shown caption in parentheses when the
    // interface is translated; with neither mark checked, only the text is sent.
    const std::string feedback =
        FeedbackValue(selected(Panel4), selected(Panel5), Panel4->text().toStdString(),
                      Panel5->text().toStdString(), text.toStdString());
    const FormFields fields =
        FeedbackFields(m_application.title.toStdString(), m_application.version.toStdString(),
                       feedback, address.toStdString());
    if (!m_sender->PostFeedback(m_address, fields)) {
        answered(false, QString()); // not an address it may send to: nothing went out
        return;
    }
    // The button stays disabled until answered runs, which blocks a second click even before
    // sending() reports busy.
    BitBtn1->setEnabled(false);
    BitBtn1->setText(TranslateQ("Sending..."));
    setCursor(Qt::BusyCursor);
}

void TFeedbackForm::answered(bool answered, const QString& text) {
    unsetCursor();
    BitBtn1->setEnabled(true);
    BitBtn1->setText(TranslateQ("Send"));
    // Any HTTP status counts as an answer, so only the body decides: "OK" with surrounding white
    // space counts as delivered, and anything else is a failure.
    const bool delivered = answered && FeedbackAnswerIsSuccess(text.toStdString());
    if (delivered) {
        ShowMessageBox(this, MessageIcon::Information, TranslateQ("Success"),
                       TranslateQ("Your feedback is received.") + "\r\r" +
                           TranslateQ("Thank you!"));
    } else {
        // The form stays open with the marks, the text and the address as they were.
        ShowMessageBox(this, MessageIcon::Error, TranslateQ("Failure"),
                       TranslateQ("Something went wrong. Your feedback could not be delivered.") +
                           "\r\r" + TranslateQ("Please try again later."));
    }
    // The signal goes out before accept(), so a listener sees the outcome while the dialog is
    // still open.
    emit sendingEnded(delivered);
    if (delivered)
        accept();
}

// Escape or the close box: the form closes, and an exchange under way ends unreported.
void TFeedbackForm::reject() {
    // cancel disconnects the reply first, so answered never runs for an aborted post; the busy
    // cursor is reset here instead.
    m_sender->cancel();
    unsetCursor();
    QDialog::reject();
}

} // namespace brelo
