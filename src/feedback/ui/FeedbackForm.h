#pragma once
#include <QDialog>
#include <QUrl>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace brelo {

class FeedbackSender;

// "Send Feedback": an optional like or dislike mark, a text and an optional e-mail address, sent
// to the maker's web site. Sending runs in the background: the form shows that it is busy and
// refuses another Send meanwhile, and the rest of the program goes on.
class TFeedbackForm : public QDialog {
    Q_OBJECT
public:
    struct Application {
        QString productName; // the form's caption begins with it
        QString title;       // "appname": the main window's caption
        QString version;     // major.minor
    };
    TFeedbackForm(Application application, QUrl address, QWidget* parent = nullptr);
    ~TFeedbackForm() override;

    void Image1MouseDown(Qt::MouseButton button);
    void Image2MouseDown(Qt::MouseButton button);
    void BitBtn1Click();
    bool sending() const;
    // A mark is a toggle button: selected exactly when it is checked.
    static bool selected(const QToolButton* mark);

    QToolButton* Panel4 = nullptr; // "I like it!"
    QToolButton* Panel5 = nullptr; // "I dislike it!"
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

signals:
    // The exchange has ended, with the message shown for it.
    void sendingEnded(bool delivered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void FormCreate();
    QToolButton* markButton(const char* iconName);
    void setSelected(QToolButton* mark, bool on);
    void answered(bool answered, const QString& text);

    Application m_application;
    QUrl m_address;
    FeedbackSender* m_sender;
};

} // namespace brelo
