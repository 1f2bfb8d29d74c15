/*
 * Builds four submenus of exclusive, checkable items and ties each submenu to one stored setting.
 * Each Group keeps a value and its item at the same index. restore ticks items by comparing texts,
 * ticked reads the value back, and setCaptions captions the items by position. A click stores the
 * value's text, never its caption, while restore at start-up ticks items without storing anything.
 * The getters turn the ticked text back into numbers or a quality when a recording reads them.
 */
#include "recording/ui/VideoChoice.h"

#include "localisation/QtTranslate.h"
#include "store/SettingsKeys.h"
#include "widgets/MessageDialogs.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <algorithm>

namespace brelo {

namespace {

template <std::size_t N> std::vector<QString> numbers(const std::array<int, N>& values) {
    std::vector<QString> texts;
    // Decimal texts serve both as the stored values and as the tail of each item's object name.
    for (int v : values)
        texts.push_back(QString::number(v));
    return texts;
}

std::vector<QString> qualityNames() {
    std::vector<QString> names;
    for (VideoQuality q : VideoQualities)
        names.push_back(QString::fromLatin1(VideoQualityName(q)));
    return names;
}

// The object name of an item: the menu's name and the value, "FrameRate60", "QualityBest".
QString itemName(const QString& menuName, QString value) {
    // Only the first character is upper-cased: "best" gives "QualityBest", while "60" is unchanged
    // and gives "FrameRate60".
    if (!value.isEmpty())
        value[0] = value.at(0).toUpper();
    return menuName + value;
}

} // namespace

VideoChoice::VideoChoice(QMenu* menu, QAction* before, SettingsIni& settings, QWidget* window)
    : QObject(window), m_settings(settings), m_window(window) {
    m_rates = addGroup(menu, before, QStringLiteral("FrameRate"), Setting::FrameRate,
                       numbers(FrameRates));
    m_qualities =
        addGroup(menu, before, QStringLiteral("Quality"), Setting::VideoQuality, qualityNames());
    m_limits = addGroup(menu, before, QStringLiteral("TimeLimit"), Setting::TimeLimitMinutes,
                        numbers(TimeLimits));
    m_countdowns = addGroup(menu, before, QStringLiteral("Countdown"), Setting::CountdownSeconds,
                            numbers(Countdowns));
    // Without `before`, the submenus end the menu and no separator follows them.
    if (before)
        menu->insertSeparator(before);
    // Runs last, once all four groups hold their items.
    restore();
}

VideoChoice::Group VideoChoice::addGroup(QMenu* menu, QAction* before, const QString& name,
                                         Setting setting, const std::vector<QString>& values) {
    Group group{new QMenu(menu), setting, values, {}};
    // Menus and items are found by these names, whatever language their captions are in.
    group.menu->setObjectName(name + QLatin1Char('1'));
    menu->insertMenu(before, group.menu);
    // QActionGroup is exclusive by default, so ticking one item unticks the others in its submenu.
    auto* exclusive = new QActionGroup(this);
    for (const QString& value : values) {
        QAction* item = group.menu->addAction(QString());
        item->setObjectName(itemName(name, value));
        item->setCheckable(true);
        exclusive->addAction(item);
        // The value is captured by copy and stored as its text, so the stored setting does not
        // depend on the caption's language.
        connect(item, &QAction::triggered, this,
                [this, setting, value] { StoreChoice(m_window, m_settings, setting, value); });
        group.items.push_back(item);
    }
    return group;
}

void VideoChoice::Group::restore(const QString& stored, const QString& fallback) const {
    // A value the menu does not offer (a hand-edited file) is the default.
    const bool offered = std::find(values.begin(), values.end(), stored) != values.end();
    for (std::size_t i = 0; i < values.size(); ++i)
        items[i]->setChecked(values[i] == (offered ? stored : fallback));
}

QString VideoChoice::Group::ticked() const {
    for (std::size_t i = 0; i < values.size(); ++i)
        if (items[i]->isChecked())
            return values[i];
    // Empty when no item is ticked.
    return {};
}

void VideoChoice::restore() {
    auto stored = [this](Setting setting) {
        return QString::fromStdString(ReadSetting(m_settings, setting)).trimmed().toLower();
    };
    m_rates.restore(stored(Setting::FrameRate), QString::number(CaptureFrameRate));
    m_qualities.restore(stored(Setting::VideoQuality),
                        QString::fromLatin1(VideoQualityName(VideoQuality::Balanced)));
    m_limits.restore(stored(Setting::TimeLimitMinutes), QStringLiteral("0"));
    m_countdowns.restore(stored(Setting::CountdownSeconds), QStringLiteral("0"));
}

void VideoChoice::setCaptions() {
    m_rates.menu->setTitle(TranslateQ("Frame Rate"));
    for (std::size_t i = 0; i < FrameRates.size(); ++i)
        m_rates.items[i]->setText(TranslateQ("%1 frames per second").arg(FrameRates[i]));
    m_qualities.menu->setTitle(TranslateQ("Quality"));
    // Captioned by position, so these three lines follow the order of VideoQualities that built
    // the values.
    m_qualities.items[0]->setText(TranslateQ("Smaller file"));
    m_qualities.items[1]->setText(TranslateQ("Balanced"));
    m_qualities.items[2]->setText(TranslateQ("Best"));
    m_limits.menu->setTitle(TranslateQ("Stop After"));
    // Index 0 holds the 0 of TimeLimits, meaning no limit; the remaining items name their minutes.
    m_limits.items[0]->setText(TranslateQ("No Limit"));
    for (std::size_t i = 1; i < TimeLimits.size(); ++i)
        m_limits.items[i]->setText(TranslateQ("%1 min").arg(TimeLimits[i]));
    m_countdowns.menu->setTitle(TranslateQ("Countdown"));
    m_countdowns.items[0]->setText(TranslateQ("Off"));
    for (std::size_t i = 1; i < Countdowns.size(); ++i)
        m_countdowns.items[i]->setText(TranslateQ("%1 s").arg(Countdowns[i]));
}

int VideoChoice::frameRate() const {
    // An empty tick converts to 0, which goes to OfferedFrameRate unchanged.
    return OfferedFrameRate(m_rates.ticked().toLongLong());
}

VideoQuality VideoChoice::quality() const {
    VideoQuality quality = VideoQuality::Balanced;
    // Balanced is the value passed in, and ParseVideoQuality may replace it with the ticked
    // quality.
    ParseVideoQuality(m_qualities.ticked().toStdString(), quality);
    return quality;
}

int VideoChoice::timeLimitMinutes() const {
    // An empty tick reads as 0, the same as "No Limit".
    return m_limits.ticked().toInt();
}

std::int64_t VideoChoice::slowPixelRate() const {
    return ReadIntegerSetting(m_settings, Setting::SlowPixelRate);
}

void VideoChoice::keepSlowPixelRate(std::int64_t pixelsPerSecond) {
    StoreChoice(m_window, m_settings, Setting::SlowPixelRate, QString::number(pixelsPerSecond));
}

int VideoChoice::countdownSeconds() const {
    return m_countdowns.ticked().toInt();
}

} // namespace brelo
