/*
 * Routes every read and write of a Setting to the store's settings section under the name
 * SettingKeys gives it, so each call looks up the key by its enumeration value. Single writers
 * update the whole file after each value; WriteIntegerSettings updates it once after all of them.
 */
#include "store/SettingsKeys.h"

namespace brelo {

// Fails the build when any row's setting differs from its index, since settingKey indexes the
// array by the enumeration's value: swapping two rows stops compilation.
static_assert([] {
    for (std::size_t i = 0; i < SettingKeys.size(); ++i)
        if (static_cast<std::size_t>(SettingKeys[i].setting) != i)
            return false;
    return true;
}());

std::string ReadSetting(const SettingsIni& store, Setting setting) {
    return ReadSetting(store, setting, std::string(settingKey(setting).missing));
}

std::string ReadSetting(const SettingsIni& store, Setting setting, const std::string& missing) {
    return store.ReadString(SettingsSection, settingKey(setting).name, missing);
}

std::int64_t ReadIntegerSetting(const SettingsIni& store, Setting setting) {
    // The missing text is parsed with std::stoll, so this suits keys whose missing text is a
    // number, such as FrameRate's "30"; on "" std::stoll throws std::invalid_argument.
    return store.ReadInteger(SettingsSection, settingKey(setting).name,
                             std::stoll(std::string(settingKey(setting).missing)));
}

bool ReadSwitch(const SettingsIni& store, Setting setting) {
    // Only the exact text "ON" counts; "on", "OFF" or a missing key read as off.
    return ReadSetting(store, setting) == "ON";
}

bool SettingStored(const SettingsIni& store, Setting setting) {
    return store.ValueExists(SettingsSection, settingKey(setting).name);
}

void WriteSetting(SettingsIni& store, Setting setting, const std::string& value) {
    store.WriteString(SettingsSection, settingKey(setting).name, value);
    store.UpdateFile();
}

void WriteSwitch(SettingsIni& store, Setting setting, bool on) {
    WriteSetting(store, setting, on ? "ON" : "OFF");
}

void WriteIntegerSettings(SettingsIni& store,
                          std::initializer_list<std::pair<Setting, std::int64_t>> values) {
    for (const auto& [setting, value] : values)
        store.WriteInteger(SettingsSection, settingKey(setting).name, value);
    store.UpdateFile();
}

} // namespace brelo
