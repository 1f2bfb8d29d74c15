/*
 * Builds the language dialog: a list of the catalogue's language entries, each with a flag and the
 * title from its file's first line, a read-only box of the selected language's translators, a link
 * to the translation page and an OK button. Changing the selection re-reads that language's file
 * for its translators. OK with the language shown at opening just closes; with another one it asks
 * to restart and, on Yes, accepts and hands "<entry>.lang.txt" to the chosen callback.
 */
#include "localisation/ui/TranslateForm.h"

#include "BuildInfo.h"
#include "localisation/Catalogue.h"
#include "localisation/LanguageChoice.h"
#include "localisation/QtTranslate.h"
#include "store/FileBytes.h"
#include "widgets/LinkLabel.h"
#include "widgets/MenuKeys.h"
#include "widgets/MessageDialogs.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace brelo {

namespace {

// Serves both as the list's icon size and as the size of the empty picture given to languages
// without a flag, so every entry's text starts at the same place.
const QSize FlagSize(16, 11);

// The pictures of Debian's flag collection are named after countries; a few of the dialog's
// images are languages rather than countries, or have no country picture at all.
QString flagPictureName(const std::string& image) {
    if (image == "english")
        return QStringLiteral("gb");
    if (image == "vi")
        return QStringLiteral("vn"); // Vietnamese, not the Virgin Islands
    if (image == "ca")
        return QStringLiteral("catalonia"); // Catalan, not Canada
    if (image == "xx" || image == "ab")
        return {};
    return QString::fromStdString(image);
}

// Returns a copy of base with a pixel size; the dialog's own font is not changed.
QFont pixelFont(const QFont& base, int pixels) {
    QFont f = base;
    f.setPixelSize(pixels);
    return f;
}

} // namespace

QString TranslationPageAddress() {
    return QString::fromUtf8(build::WebAddress) + "/translation/";
}

TTranslateForm::TTranslateForm(const Catalogue& catalogue, QStringList flagsFolders,
                               std::function<void(const QString&)> chosen, QWidget* parent)
    : QDialog(parent), m_catalogue(catalogue), m_flagsFolders(std::move(flagsFolders)),
      m_chosen(std::move(chosen)) {
    setObjectName("TranslateForm");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowIcon(QIcon::fromTheme(QStringLiteral("preferences-desktop-locale")));

    const QFont big = pixelFont(font(), 16);
    Label1 = new QLabel(this);
    Label1->setFont(big);
    Label2 = new QLabel(this);
    Label2->setFont(big);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->setFont(pixelFont(font(), 13));
    ComboBox1->setIconSize(FlagSize);
    // The fixed width matches the translators' box below (355), so both fill the same column.
    ComboBox1->setFixedWidth(355);
    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName("RichEdit1");
    RichEdit1->setReadOnly(true);
    RichEdit1->setFont(big);
    RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->viewport()->setBackgroundRole(QPalette::Button);
    RichEdit1->setFixedSize(355, 151);
    RichEdit1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu1 = new QMenu(this);
    Copy1 = PopupMenu1->addAction(QIcon::fromTheme(QStringLiteral("edit-copy")), QString());
    SelectAll1 = PopupMenu1->addAction(QString());
    KeepAccessKeys(*PopupMenu1);
    connect(Copy1, &QAction::triggered, this, [this] { Copy1Click(); });
    connect(SelectAll1, &QAction::triggered, this, [this] { SelectAll1Click(); });
    // The menu opens at the click point, mapped from the box's coordinates to the screen's.
    connect(RichEdit1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(RichEdit1->mapToGlobal(at)); });

    // The labels name the list and the translators' box for screen readers.
    Label1->setBuddy(ComboBox1);
    Label2->setBuddy(RichEdit1);
    auto* grid = new QGridLayout;
    grid->setContentsMargins(12, 12, 12, 8);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Label2, 1, 0, Qt::AlignTop);
    grid->addWidget(RichEdit1, 1, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    auto* link = new LinkLabel(this);
    link->setLinkFont(big);
    link->setToolTip(TranslationPageAddress());
    link->clicked = [this] { Label3Click(); };
    Label3 = link;
    Button1 = new QPushButton(this);
    Button1->setObjectName("Button1");
    Button1->setFont(big);
    Button1->setIcon(QIcon::fromTheme(QStringLiteral("object-select-symbolic")));
    Button1->setFixedWidth(172);
    // As the default button, it is pressed by Enter anywhere in the dialog.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    auto* strip = new QHBoxLayout;
    strip->setContentsMargins(12, 4, 12, 8);
    strip->addWidget(Label3);
    strip->addStretch(1);
    strip->addWidget(Button1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(grid);
    column->addWidget(line);
    column->addLayout(strip);
    // The dialog takes its layout's size and cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Texts and entries are filled before the change signal is connected, so filling the list
    // triggers no ComboBox1Change per entry; FormCreate calls it once itself.
    FormCreate();
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Change(); });
}

QIcon TTranslateForm::flag(const QString& entry) const {
    const QString picture = flagPictureName(FlagImageName(entry.toStdString()));
    if (!picture.isEmpty())
        for (const QString& folder : m_flagsFolders) {
            const QString file = folder + "/" + picture + ".png";
            if (QFile::exists(file))
                return QIcon(file);
        }
    // A language without a flag keeps its text in line with the others.
    QPixmap blank(FlagSize);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

void TTranslateForm::FormCreate() {
    // These texts go through the global catalogue, while the list is built from the catalogue
    // passed in.
    setWindowTitle(TranslateQ("Language"));
    Label1->setText(TranslateQ("User Interface Language:"));
    Label2->setText(TranslateQ("Translated by:"));
    Button1->setText(TranslateQ("OK"));
    Label3->setText(TranslateQ("Contribute to Translation"));
    Copy1->setText(TranslateQ("Copy"));
    SelectAll1->setText(TranslateQ("Select All"));

    // Each language shows under its own name; the entry (the file's name) is what is stored.
    for (const std::string& entry : LanguageEntries(m_catalogue.LanguageFileNames())) {
        const QString text = QString::fromStdString(entry);
        // The shown text is the title, while the item's data is the entry; selection, lookups and
        // the stored choice all use the data.
        ComboBox1->addItem(flag(text), title(text), text);
    }
    const QString current = QString::fromStdString(m_catalogue.CurrentLanguageName());
    int selected = ComboBox1->findData(current);
    // An empty current name is not looked up, since a file name without ".lang.txt" yields an
    // empty entry that would match it. "English" is always found, because LanguageEntries adds it.
    if (current.isEmpty() || selected < 0)
        selected = ComboBox1->findData(QStringLiteral("English"));
    ComboBox1->setCurrentIndex(selected);
    ComboBox1Change();
    // Read after the selection is set, so Button1Click can recognise an OK without a change.
    LanguageAtOpen = ComboBox1->currentData().toString();
}

QString TTranslateForm::title(const QString& entry) const {
    // "English" has no file to read.
    if (entry == "English")
        return entry;
    std::string bytes;
    // The whole file is read just for its first line. Example: entry "German" reads
    // "German.lang.txt" in the Languages folder.
    const auto file = m_catalogue.LanguagesFolder() / (entry.toStdString() + ".lang.txt");
    if (ReadWholeFile(file, bytes)) {
        const std::vector<std::string> lines = SplitTextLines(bytes);
        if (!lines.empty()) {
            const std::string title = LanguageTitle(lines.front());
            if (!title.empty())
                return QString::fromStdString(title);
        }
    }
    return entry; // a file that names no language shows its own name
}

void TTranslateForm::ComboBox1Change() {
    const QString name = ComboBox1->currentData().toString();
    std::string text;
    if (name == "English") {
        // English has no file, so a fixed text is shown instead.
        text = "Corvane";
    } else {
        std::string bytes;
        const auto file = m_catalogue.LanguagesFolder() / (name.toStdString() + ".lang.txt");
        // An unreadable file shows no translators and says nothing.
        if (ReadWholeFile(file, bytes))
            text = LookupKey("INFO:Translated By", SplitTextLines(bytes));
    }
    QStringList lines;
    for (const std::string& line : TranslatorLines(text))
        lines << QString::fromStdString(line);
    // Each translator goes on its own line; an empty text gives an empty box.
    RichEdit1->setPlainText(lines.join('\n'));
}

void TTranslateForm::Button1Click() {
    const QString selected = ComboBox1->currentData().toString();
    // The same language closes the dialog without calling back, so no restart is asked for.
    if (selected == LanguageAtOpen) {
        accept();
        return;
    }
    // Any answer but Yes leaves the dialog open with its selection unchanged.
    if (AskWithButtons(this, TranslateQ("Restart Application?"), MessageDialogType::Confirmation,
                       {TranslateQ("Yes"), TranslateQ("No")},
                       TranslateQ("Confirmation")) != ModalResultYes)
        return;
    accept();
    // Called after accept(); entry "German" is reported as "German.lang.txt".
    m_chosen(selected + ".lang.txt");
}

void TTranslateForm::Label3Click() {
    // Opens the same address the link's tooltip shows, with the desktop's handler for web
    // addresses.
    QDesktopServices::openUrl(QUrl(TranslationPageAddress()));
}

void TTranslateForm::Copy1Click() {
    // Copies only the selected part of the translators' box.
    RichEdit1->copy();
}

void TTranslateForm::SelectAll1Click() {
    // Paired with Copy in the same menu to take every line at once.
    RichEdit1->selectAll();
}

} // namespace brelo
