#pragma once
#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace brelo {

// The About box: the program's icon, name, version and copyright, and the components that go with
// the program, each with its licence, whose whole text shows below the list.
class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget* parent = nullptr);

    QLabel* ProductLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* CopyrightLabel = nullptr;
    QListWidget* Components = nullptr;
    QPlainTextEdit* LicenceText = nullptr;
    QPushButton* ButtonClose = nullptr;

private:
    void showLicenceOf(int row);
};

} // namespace brelo
