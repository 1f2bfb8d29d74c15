#pragma once
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace brelo::platform {

// UTF-8, as the shared code keeps its texts, to the system's UTF-16.
std::wstring wideText(const std::string& utf8);
// And back.
std::string utf8Text(const std::wstring& text);

// Registers a window class of this program once; later calls with the same name return the
// atom of the first. 0 when the system refused.
ATOM registerWindowClass(const wchar_t* name, WNDPROC procedure);

} // namespace brelo::platform
