#pragma once
#include <QDialog>
#include <QLineEdit>
#include <functional>

class QLabel;
class QPushButton;

namespace brelo {

// The key-entry control of the hotkey dialog: it shows one combination and takes the next key
// pressed in it. Whatever modifiers are held, the combination is Ctrl+Alt and that key, since
// the hotkey always is. Backspace and Delete clear it; Tab and Escape keep their usual roles.
class THotKey : public QLineEdit {
    Q_OBJECT
public:
    explicit THotKey(QWidget* parent = nullptr);
    // The combination of Ctrl+Alt and key (a Qt::Key), or none for 0.
    void setKey(int key);
    int key() const { return m_key; }
    // The combination's name, modifiers first, each followed by "+" ("Ctrl+Alt+V",
    // "Ctrl+Alt+F5"); empty when none is chosen.
    QString keyText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    int m_key = 0;
};

// "Change Hotkey": the user picks Ctrl+Alt and a letter or digit for RECORD and STOP, and a
// second one for Pause and Resume; OK stores them and restarts the program, which registers the
// new combinations.
class TFormHotkey : public QDialog {
    Q_OBJECT
public:
    // current, pauseCurrent: the hotkey characters in use. accepted gets the new characters once
    // the user has agreed to the restart; it stores them and restarts.
    TFormHotkey(QChar current, QChar pauseCurrent, std::function<void(QChar, QChar)> accepted,
                QWidget* parent = nullptr);

    void Button1Click();
    void Button2Click();

    QLabel* Label1 = nullptr;
    THotKey* HotKey1 = nullptr;
    QLabel* Label2 = nullptr;
    THotKey* HotKey2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    void FormCreate(QChar current, QChar pauseCurrent);

    std::function<void(QChar, QChar)> m_accepted;
};

} // namespace brelo
