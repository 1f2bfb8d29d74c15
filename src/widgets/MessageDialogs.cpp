/*
 * Wraps QMessageBox for the program. ShowMessageBox and AskWithButtons map the program's kinds to
 * QMessageBox icons, pass text through DisplayText and run the box modally. StoreChoice writes one
 * setting and turns an exception into an error box.
 */
#include "widgets/MessageDialogs.h"

#include "BuildInfo.h"

#include <QAbstractButton>
#include <QPushButton>

namespace brelo {

QString DisplayText(QString text) {
    // "\r\n" is replaced first so it becomes one break: "a\r\nb" gives "a\nb", whereas the other
    // order would give "a\n\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace('\r', '\n');
    return text;
}

void ShowMessageBox(QWidget* parent, MessageIcon icon, const QString& caption,
                    const QString& text) {
    // Any icon other than Error or Warning shows as Information.
    const QMessageBox::Icon qicon = icon == MessageIcon::Error     ? QMessageBox::Critical
                                    : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                                   : QMessageBox::Information;
    QMessageBox box(qicon, caption, DisplayText(text), QMessageBox::Ok, parent);
    box.exec();
}

int AskWithButtons(QWidget* parent, const QString& message, MessageDialogType type,
                   const QStringList& captions, const QString& title) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (type) {
    case MessageDialogType::Warning:
        icon = QMessageBox::Warning;
        break;
    case MessageDialogType::Error:
        icon = QMessageBox::Critical;
        break;
    case MessageDialogType::Information:
        icon = QMessageBox::Information;
        break;
    case MessageDialogType::Confirmation:
        icon = QMessageBox::Question;
        break;
    case MessageDialogType::Custom:
        break;
    }
    QMessageBox box(icon, title, DisplayText(message), QMessageBox::Yes | QMessageBox::No, parent);
    // The push buttons in creation order take the captions in order.
    const QList<QAbstractButton*> buttons = {box.button(QMessageBox::Yes),
                                             box.button(QMessageBox::No)};
    // With fewer captions the remaining buttons keep their standard text; extra captions are
    // ignored.
    for (qsizetype i = 0; i < buttons.size() && i < captions.size(); ++i)
        buttons[i]->setText(captions[i]);
    box.exec();
    const auto* clicked = box.clickedButton();
    if (clicked == box.button(QMessageBox::Yes))
        return ModalResultYes;
    if (clicked == box.button(QMessageBox::No))
        return ModalResultNo;
    // Returned when neither Yes nor No was the clicked button.
    return 2;
}

void StoreChoice(QWidget* parent, SettingsIni& settings, Setting setting, const QString& value) {
    try {
        WriteSetting(settings, setting, value.toStdString());
    } catch (const std::exception& e) {
        ShowMessageBox(parent, MessageIcon::Error, QString::fromUtf8(build::ProductName),
                       QString::fromStdString(e.what()));
    }
}

} // namespace brelo
