#pragma once
#include <QDialog>
#include <QString>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace brelo {

class Catalogue;

// "Language": English and every language file found at start-up, each with its flag, who
// translated the selected one, and a link to the translation page. OK on another language than
// the one the dialog opened with asks to restart; on Yes the choice is handed to chosen (which
// stores it and restarts) and the dialog closes.
class TTranslateForm : public QDialog {
    Q_OBJECT
public:
    // flagsFolders: where the flag pictures are looked for, in order.
    TTranslateForm(const Catalogue& catalogue, QStringList flagsFolders,
                   std::function<void(const QString& languageFile)> chosen,
                   QWidget* parent = nullptr);

    void ComboBox1Change();
    void Button1Click();
    void Label3Click();
    void Copy1Click();
    void SelectAll1Click();

    // The entry selected once the dialog had been filled.
    const QString& languageAtOpen() const { return LanguageAtOpen; }

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPlainTextEdit* RichEdit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* SelectAll1 = nullptr;

private:
    void FormCreate();
    QIcon flag(const QString& entry) const;
    QString title(const QString& entry) const;

    const Catalogue& m_catalogue;
    QStringList m_flagsFolders;
    std::function<void(const QString&)> m_chosen;
    QString LanguageAtOpen;
};

// The address of the maker's translation page.
QString TranslationPageAddress();

} // namespace brelo
