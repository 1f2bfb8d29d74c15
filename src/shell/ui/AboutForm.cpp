#include "shell/ui/AboutForm.h"

#include "feedback/FeedbackRules.h"
#include "localisation/QtTranslate.h"
#include "shell/VersionInfo.h"
#include "shell/ui/ProgramIcon.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The licence texts live in a static library: registered by name, outside any namespace.
static void registerLicenceTexts() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so it is called from this file-scope
    // function.
    Q_INIT_RESOURCE(licences);
}

namespace brelo {

namespace {

constexpr int IconSide = 64;

// A component that goes with the program: what the list shows, the notice that heads its licence
// text and the licence texts that follow it (names of the embedded texts). Licences are legal
// texts in English; they are shown as they stand in every language.
struct ShippedComponent {
    QString entry;
    QString notice;
    QStringList texts;
};

std::vector<ShippedComponent> shippedComponents() {
    // Run-time versions: qVersion reports the Qt library actually loaded, not the one built
    // against.
    const QString qt = QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
    const QString pcre2 =
        QStringLiteral("PCRE2 ") + QString::fromStdString(AddressCheckLibraryVersion());
    // Three components, each naming its embedded licence texts in the order they are shown.
    return {
        {qt + QStringLiteral(" \u2014 GNU LGPL v3"),
         qt + QStringLiteral(
                  "\nCopyright (C) The Qt Company Ltd. and other contributors.\n"
                  "Used under the GNU Lesser General Public License version 3 (below), which adds "
                  "its permissions to the GNU General Public License version 3 (after it).\n"
                  "The source code of Qt is available at https://download.qt.io/."),
         {"LGPL-3", "GPL-3"}},
        {QStringLiteral("FFmpeg \u2014 GNU GPL v2+"),
         QStringLiteral(
             "FFmpeg, the encoder program, run as a program of its own.\n"
             "Copyright (C) the FFmpeg developers.\n"
             "As Debian builds it, FFmpeg is licensed under the GNU General Public License "
             "version 2 or later (below); most of its source files are under the GNU Lesser "
             "General Public License version 2.1 or later (after it).\n"
             "The source code of FFmpeg is available at https://ffmpeg.org/."),
         {"GPL-2", "LGPL-2.1"}},
        {pcre2 + QStringLiteral(" \u2014 BSD 3-Clause"),
         pcre2 + QStringLiteral(", the regular-expression library that checks e-mail "
                                "addresses.\nIts copyright and licence, as Debian records them:"),
         {"PCRE2"}},
    };
}

QString licenceText(const QString& name) {
    QFile file(QStringLiteral(":/brelo/licences/") + name);
    // A missing resource gives an empty text, and the notice is still shown.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent) {
    // A function-local static registers the resources once per process, however many About boxes
    // are opened.
    static const bool registered = (registerLicenceTexts(), true);
    (void)registered;
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The menu item's caption without its ellipsis ("About..." gives "About").
    QString title = TranslateQ("About...").trimmed();
    // Strips any run of trailing full stops and ellipsis characters, so a translation ending in
    // either still gives a bare title.
    while (title.endsWith('.') || title.endsWith(QChar(0x2026)))
        title.chop(1);
    setWindowTitle(title.trimmed());

    const TEXEVersionData version = ReadExeVersionData(QApplication::applicationFilePath());

    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(IconSide, IconSide));
    icon->setAlignment(Qt::AlignTop);
    ProductLabel = new QLabel(version.ProductName, this);
    QFont big = ProductLabel->font();
    big.setBold(true);
    // Bold, at 1.4 times the label font's point size.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    ProductLabel->setFont(big);
    VersionLabel = new QLabel(TranslateQ("Version") + " " + version.ProductVersion, this);
    CopyrightLabel = new QLabel(version.LegalCopyright, this);
    icon->setAccessibleName(version.ProductName);
    for (QLabel* l : {ProductLabel, VersionLabel, CopyrightLabel})
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* facts = new QVBoxLayout;
    facts->addWidget(ProductLabel);
    facts->addWidget(VersionLabel);
    facts->addWidget(CopyrightLabel);
    facts->addStretch(1);
    auto* head = new QHBoxLayout;
    head->addWidget(icon);
    head->addSpacing(12);
    head->addLayout(facts, 1);

    auto* listLabel = new QLabel(TranslateQ("Components and their licences:"), this);
    Components = new QListWidget(this);
    Components->setObjectName("Components");
    listLabel->setBuddy(Components);
    // The label's caption without its colon becomes the list's accessible name.
    Components->setAccessibleName(listLabel->text().remove(':').trimmed());
    const std::vector<ShippedComponent> components = shippedComponents();
    for (const ShippedComponent& c : components)
        Components->addItem(c.entry);
    // As tall as its rows: the list never scrolls for three entries.
    Components->setFixedHeight(Components->sizeHintForRow(0) * Components->count() +
                               2 * Components->frameWidth() + 4);

    LicenceText = new QPlainTextEdit(this);
    LicenceText->setObjectName("LicenceText");
    LicenceText->setReadOnly(true);
    // Read with the keyboard as well: the arrows and Page keys move through it, Tab leaves it.
    LicenceText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    LicenceText->setTabChangesFocus(true);
    LicenceText->setAccessibleName(TranslateQ("Licence text"));
    LicenceText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The licences are set in lines of up to 80 characters.
    const QFontMetrics metrics(LicenceText->font());
    // 82 of the widest letter in the fixed font gives 80 columns plus some room; the pane is at
    // least 16 lines tall.
    LicenceText->setMinimumSize(metrics.horizontalAdvance(QString(82, 'M')),
                                metrics.lineSpacing() * 16);

    ButtonClose = new QPushButton(TranslateQ("Close"), this);
    ButtonClose->setDefault(true);
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonClose);

    auto* column = new QVBoxLayout(this);
    column->addLayout(head);
    column->addSpacing(8);
    column->addWidget(listLabel);
    column->addWidget(Components);
    column->addWidget(LicenceText, 1);
    column->addLayout(buttons);

    // Connected before setCurrentRow(0), so the first component's text is already shown when the
    // box opens.
    connect(Components, &QListWidget::currentRowChanged, this, &TAboutForm::showLicenceOf);
    Components->setCurrentRow(0);
    Components->setFocus();
}

void TAboutForm::showLicenceOf(int row) {
    const std::vector<ShippedComponent> components = shippedComponents();
    // Row -1, meaning no current row, and rows past the list leave the text as it is.
    if (row < 0 || row >= static_cast<int>(components.size()))
        return;
    const ShippedComponent& c = components[static_cast<std::size_t>(row)];
    QString text = c.notice;
    for (const QString& name : c.texts)
        text +=
            QStringLiteral("\n\n") + QString(72, '-') + QStringLiteral("\n\n") + licenceText(name);
    LicenceText->setPlainText(text);
}

} // namespace brelo
