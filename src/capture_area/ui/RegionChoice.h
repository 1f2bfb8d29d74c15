#pragma once
#include "recording/CaptureTypes.h"
#include "store/SettingsIni.h"

#include <functional>

class QRadioButton;
class QWidget;

namespace brelo {

// Makes a mouse press on the "Region" choice (any button, also when it is already selected), or
// Space or Return on it, select it and run onPress. When onPress shows the region dialog and it
// ends without OK, the choice that was in force before the press is given back.
void OnRegionChoicePress(QRadioButton* choice, std::function<void()> onPress);

// Opens the region dialog modally for parent; OK writes the region into captureRegion.
void ShowRegionDialog(QWidget* parent, SettingsIni& settings, CaptureRegion& captureRegion);

} // namespace brelo
