#pragma once
#include "recording/RecordingEngine.h"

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

// Message text with the recorder's "\r" line breaks, for display.
QString DisplayText(QString text);

} // namespace brelo
