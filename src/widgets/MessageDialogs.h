#pragma once
#include "recording/RecordingEngine.h"
#include "store/SettingsKeys.h"

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace brelo {

enum class MessageDialogType {
    Warning = 0,
    Error = 1,
    Information = 2,
    Confirmation = 3,
    Custom = 4
};

inline constexpr int ModalResultYes = 6;
inline constexpr int ModalResultNo = 7;

// A modal box with one OK button; "\r" in text breaks the line.
void ShowMessageBox(QWidget* parent, MessageIcon icon, const QString& caption, const QString& text);

// The standard question box with Yes and No, captioned in button order by captions; returns the
// modal result: ModalResultYes, ModalResultNo, or 2 when closed otherwise.
int AskWithButtons(QWidget* parent, const QString& message, MessageDialogType type,
                   const QStringList& captions, const QString& title);

// Stores one of the user's choices; a value the settings file cannot hold is refused with a
// message box, and the choice stays in effect for this run. A failed file write reaches the user
// through the store's own reporter.
void StoreChoice(QWidget* parent, SettingsIni& settings, Setting setting, const QString& value);

// Message text with the recorder's "\r" line breaks, for display.
QString DisplayText(QString text);

} // namespace brelo
