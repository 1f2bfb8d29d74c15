#pragma once
#include <QIcon>

namespace brelo {

// The stop symbol: a filled square in the colour of the button's caption (dimmed with it when
// the button is disabled), so that it reads as "stop" in either look and never as the empty
// square of a check box.
QIcon StopSymbol();

} // namespace brelo
