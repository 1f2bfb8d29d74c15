#pragma once

class QMainWindow;
class QMenuBar;

namespace brelo {

// Gives every menu title of bar and every item of its menus an access key (Alt+letter on the
// title, the letter alone in an open menu), unique within its menu and chosen from the caption as
// it stands now, in the chosen language. A caption without a letter the keyboard types (Chinese,
// Japanese, Korean) gets a Latin one appended, as those desktops do: "文件(&A)". Call it again
// whenever the captions have been set anew.
void AssignAccessKeys(QMenuBar& bar);

// F10 opens the first menu of window's menu bar, as on other desktops.
void OpenFirstMenuOnF10(QMainWindow& window);

} // namespace brelo
