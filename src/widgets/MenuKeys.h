#pragma once

#include <QString>
#include <QStringList>

class QMainWindow;
class QWidget;

namespace brelo {

// captions (as shown, without access keys; a tab may lead to a shortcut's text), each with an
// access key that none of the others has: the letter alone in an open menu, Alt+letter on a menu
// bar. Beginnings of words are preferred. A caption without a letter the keyboard types (Chinese,
// Japanese, Korean) gets a Latin one appended, as those desktops do: "文件(&A)". An "&" of a
// caption is shown as it is.
QStringList WithAccessKeys(const QStringList& captions);

// The caption that text, a menu item's text with its access key, shows: "&Datei", "文件(&A)" and
// "A && B" show "Datei", "文件" and "A & B".
QString WithoutAccessKey(const QString& text);

// Keeps the items of menu (a QMenu or a QMenuBar) and of every menu it holds keyed as
// WithAccessKeys does, in whatever language: now, and whenever an item is added, removed or given
// a new caption, as menus filled when they open are. Calling it again does nothing more.
void KeepAccessKeys(QWidget& menu);

// F10 opens the first menu of window's menu bar, as on other desktops.
void OpenFirstMenuOnF10(QMainWindow& window);

} // namespace brelo
