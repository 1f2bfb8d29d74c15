/*
 * Ties the Settings menu's pointer and window items to the settings store and the tray helper. The
 * constructor makes the items checkable and connects each click to a store; restore() sets the
 * ticks from the stored values without writing; the three getters read the ticks back for callers.
 * "Restore when recording is complete" depends on "Minimize when recording starts": it is enabled
 * only while minimising is on, and is unticked whenever minimising is off.
 */
#include "desktop/ui/WindowOptions.h"

#include "desktop/ui/TrayWindowState.h"
#include "widgets/MessageDialogs.h"

#include <QAction>
#include <QActionGroup>

namespace brelo {

WindowOptions::WindowOptions(Items items, TrayWindowState& tray, SettingsIni& settings,
                             QWidget* window)
    : QObject(window), m_items(items), m_tray(tray), m_settings(settings), m_window(window) {
    // The group makes the three pointer items exclusive, so ticking one unticks the others.
    auto* pointerGroup = new QActionGroup(this);
    const std::pair<QAction*, const char*> pointers[] = {{m_items.noPointer, "No"},
                                                         {m_items.drawPointer, "Draw"},
                                                         {m_items.highlightPointer, "Highlight"}};
    for (const auto& [item, value] : pointers) {
        item->setCheckable(true);
        pointerGroup->addAction(item);
        // The init-capture copies the pointer to the string literal, which lives for the whole
        // program; each click stores "No", "Draw" or "Highlight".
        connect(item, &QAction::triggered, this, [this, value = value] {
            StoreChoice(m_window, m_settings, Setting::MousePointer, QString::fromLatin1(value));
        });
    }
    // Draw holds the tick until restore() replaces it from the store.
    m_items.drawPointer->setChecked(true);
    for (QAction* item :
         {m_items.minimizeToTray, m_items.minimizeOnRecord, m_items.restoreWhenComplete})
        item->setCheckable(true);
    connect(m_items.minimizeToTray, &QAction::triggered, this, [this] {
        const bool on = m_items.minimizeToTray->isChecked();
        StoreChoice(m_window, m_settings, Setting::MinimizeToSystemTray, on ? "ON" : "OFF");
        // The tray helper is told at once, so the next minimise already follows the new choice.
        m_tray.setMinimizeToTray(on);
    });
    connect(m_items.minimizeOnRecord, &QAction::triggered, this,
            [this] { Minimizewhenrecordingstarts1Click(); });
    connect(m_items.restoreWhenComplete, &QAction::triggered, this, [this] {
        StoreChoice(m_window, m_settings, Setting::Restore,
                    m_items.restoreWhenComplete->isChecked() ? "ON" : "OFF");
    });
}

void WindowOptions::restore() {
    // Any stored value other than "No" or "Highlight", an empty one included, ticks Draw.
    const std::string pointer = ReadSetting(m_settings, Setting::MousePointer);
    (pointer == "No"          ? m_items.noPointer
     : pointer == "Highlight" ? m_items.highlightPointer
                              : m_items.drawPointer)
        ->setChecked(true);
    m_items.minimizeToTray->setChecked(ReadSwitch(m_settings, Setting::MinimizeToSystemTray));
    m_tray.setMinimizeToTray(m_items.minimizeToTray->isChecked());
    m_items.minimizeOnRecord->setChecked(ReadSwitch(m_settings, Setting::Minimize));
    // A missing Restore value counts as on; only "OFF" unticks the item.
    m_items.restoreWhenComplete->setChecked(ReadSetting(m_settings, Setting::Restore) != "OFF");
    // With minimising off, the restore item is cleared only in the menu; the stored Restore value
    // stays as it was.
    if (!m_items.minimizeOnRecord->isChecked()) {
        m_items.restoreWhenComplete->setEnabled(false);
        m_items.restoreWhenComplete->setChecked(false);
    } else {
        m_items.restoreWhenComplete->setEnabled(true);
    }
}

void WindowOptions::Minimizewhenrecordingstarts1Click() {
    const bool on = m_items.minimizeOnRecord->isChecked();
    // The restore item's stored value is not written here, although its tick changes to match.
    StoreChoice(m_window, m_settings, Setting::Minimize, on ? "ON" : "OFF");
    // Restoring only makes sense after minimising: the item follows without being stored.
    m_items.restoreWhenComplete->setEnabled(on);
    m_items.restoreWhenComplete->setChecked(on);
}

PointerOption WindowOptions::pointer() const {
    // No is checked first, then Highlight; Draw is the answer when neither is ticked.
    return m_items.noPointer->isChecked()          ? PointerOption::NoPointer
           : m_items.highlightPointer->isChecked() ? PointerOption::Highlight
                                                   : PointerOption::Draw;
}

bool WindowOptions::minimiseOnRecord() const {
    return m_items.minimizeOnRecord->isChecked();
}

bool WindowOptions::restoreWhenComplete() const {
    return m_items.restoreWhenComplete->isChecked();
}

} // namespace brelo
