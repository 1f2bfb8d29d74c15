#pragma once
// A platform interface that reaches up into the engine: the include-direction check must refuse
// it.
#include "recording/CaptureTypes.h"
