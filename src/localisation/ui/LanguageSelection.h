#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QTranslator;
class QWidget;

namespace brelo {

class SettingsIni;

// The language the program speaks: it loads the stored language file at start-up and offers the
// dialog that chooses another. A new language takes effect in the next instance, so choosing one
// asks for a restart.
class LanguageSelection {
public:
    LanguageSelection(SettingsIni& settings, QWidget* window, QStringList flagsFolders,
                      std::function<void()> restartWanted);
    ~LanguageSelection();

    // Start-up: the stored language, else the desktop's; the whole program follows its reading
    // direction, and the toolkit's own texts (a text field's menu, standard buttons) follow the
    // language where the toolkit's translations have it.
    void load(const QString& executableFolder);
    void Language1Click();
    // Stores the language file the next start loads.
    void SetLanguageFile(const QString& Filename);

private:
    SettingsIni& m_settings;
    QWidget* m_window;
    QStringList m_flagsFolders;
    std::function<void()> m_restartWanted;
    // The toolkit's translation while it is installed; it goes with the window that loaded it.
    std::unique_ptr<QTranslator> m_toolkitTexts;
};

} // namespace brelo
