#pragma once
#include "recording/CaptureTypes.h"
#include "store/SettingsIni.h"

#include <QString>
#include <functional>

class QRadioButton;
class QWidget;

namespace brelo {

// Makes a mouse press on the "Region" choice (any button, also when it is already selected), or
// Space or Return on it, select it and run onPress. When onPress shows the region dialog and it
// ends without OK, the choice that was in force before the press is given back.
void OnRegionChoicePress(QRadioButton* choice, std::function<void()> onPress);

// While the pointer is over choice, an outline on screen shows where region() lies (when it has
// a size), drawn just outside it so that it is not recorded.
void ShowRegionWhileHovered(QRadioButton* choice, std::function<CaptureRegion()> region);

// The region's size and place as the main window shows it beside "Region": "640×480 (10, 20)";
// empty when no region has been chosen.
QString RegionSummary(const CaptureRegion& region);

// Opens the region dialog modally for parent; OK writes the region into captureRegion, and into
// sharedWindow whether a window picked by a Wayland desktop's dialog is recorded instead.
void ShowRegionDialog(QWidget* parent, SettingsIni& settings, CaptureRegion& captureRegion,
                      bool& sharedWindow);

} // namespace brelo
