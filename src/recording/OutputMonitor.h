#pragma once
#include <string_view>

namespace brelo {

// What one line of the screen encoder's console output says.
struct VideoLineVerdict {
    bool progress = false;         // "frame=" at the start: the encoder produces frames
    bool conversionFailed = false; // "Conversion failed!" at the start: the encoder gave up
    bool regionInvalid = false;    // the grab rectangle lies outside the screen
    bool diskFull = false;         // the output could not be written: no space left
};

// The line tests, case-sensitive. Windows' grabber ends its region error with
// "desktop: I/O error"; x11grab names its input (":0.0+X,Y") followed by ": Invalid argument".
VideoLineVerdict ClassifyVideoLine(std::string_view line);

} // namespace brelo
