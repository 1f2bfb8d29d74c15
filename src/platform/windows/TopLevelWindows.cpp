/*
 * Lists and describes top-level windows for capture. topLevelWindows collects, through addWindow,
 * every visible window with its title, process id and program file. PozisyonHesaplaV2 finds a
 * window by handle or else by title and returns its rectangle, together with DWM's extended frame
 * bounds when composition is on. programIcon draws a program's small shell icon into a top-down
 * 32-bit bitmap, and frameExtents measures the borders around a client area. Handles travel as
 * 64-bit integers and turn back into HWND through toWindow.
 */
#include "platform/TopLevelWindows.h"

#include "platform/windows/Win32Helpers.h"
// The headers below need windows.h first.
#include <commctrl.h>
#include <dwmapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

namespace brelo::platform {

namespace {

HWND toWindow(std::uint64_t handle) {
    // Goes through uintptr_t so the conversion is exact on 32- and 64-bit builds alike.
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}

std::wstring windowText(HWND w) {
    // The length may exceed the text actually copied, so the string is cut to GetWindowTextW's
    // count.
    const int length = GetWindowTextLengthW(w);
    if (length <= 0)
        return {};
    // One extra character for the NUL that GetWindowTextW writes.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int n = GetWindowTextW(w, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    return text;
}

// The program file of a process: the full path of its first module, else the bare file name
// from the process list, else nothing.
std::string programFileOf(DWORD pid) {
    HANDLE processes = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (processes == INVALID_HANDLE_VALUE)
        return {};
    std::wstring name;
    HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (modules != INVALID_HANDLE_VALUE) {
        MODULEENTRY32W module{};
        module.dwSize = sizeof module;
        // The first module in a process's module snapshot is its executable.
        if (Module32FirstW(modules, &module))
            name = module.szExePath;
        CloseHandle(modules);
    }
    // A module snapshot can fail for some processes; the bare name from the process list is then
    // used.
    if (name.empty()) {
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL ok = Process32FirstW(processes, &entry); ok;
             ok = Process32NextW(processes, &entry)) {
            if (entry.th32ProcessID == pid) {
                name = entry.szExeFile;
                break;
            }
        }
    }
    CloseHandle(processes);
    return utf8Text(name);
}

BOOL CALLBACK addWindow(HWND w, LPARAM data) {
    auto& list = *reinterpret_cast<std::vector<TopLevelWindow>*>(data);
    // Hidden windows are left out but don't stop the enumeration.
    if (!IsWindowVisible(w))
        return TRUE;
    TopLevelWindow t;
    t.handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(w));
    t.title = utf8Text(windowText(w));
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    t.processId = pid;
    // Takes two snapshots for each visible window, so listing costs grow with both the window and
    // the process count.
    t.programFile = programFileOf(pid);
    list.push_back(std::move(t));
    return TRUE; // always on to the last window
}

CaptureRegion regionOf(const RECT& r) {
    // Edges become size: left 100 and right 420 give width 320.
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The system's shared small-icon list; shared, never destroyed by us.
HIMAGELIST systemSmallIcons() {
    SHFILEINFOW info{};
    // An empty path with SHGFI_SYSICONINDEX returns the handle of the system's small-icon list
    // itself.
    return reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
}

} // namespace

// The index of a file's small icon in the system's small-icon list.
int GetFileIconIndex(const std::string& fileName) {
    SHFILEINFOW info{};
    SHGetFileInfoW(wideText(fileName).c_str(), 0, &info, sizeof info,
                   SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    // iIcon stays 0 when the call fails, because info was zeroed, so a failure gives the list's
    // first icon.
    return info.iIcon;
}

std::vector<TopLevelWindow> topLevelWindows() {
    std::vector<TopLevelWindow> result;
    EnumWindows(addWindow, reinterpret_cast<LPARAM>(&result));
    return result;
}

std::optional<CaptureRegion> PozisyonHesaplaV2(std::uint64_t handle, const std::string& title) {
    // A zero or stale handle falls back to a window whose title matches exactly; with several such
    // windows, one of them is taken.
    HWND w = handle != 0 && IsWindow(toWindow(handle)) ? toWindow(handle) : nullptr;
    if (!w)
        w = FindWindowW(nullptr, wideText(title).c_str());
    if (!w)
        return std::nullopt;
    RECT r{};
    if (!GetWindowRect(w, &r))
        return std::nullopt;
    std::optional<CaptureRegion> extended;
    BOOL composition = FALSE;
    RECT e{};
    // The version is checked before DWM is asked; without composition only the plain rectangle is
    // passed on.
    if (LOBYTE(LOWORD(GetVersion())) >= 6 && SUCCEEDED(DwmIsCompositionEnabled(&composition)) &&
        composition &&
        SUCCEEDED(DwmGetWindowAttribute(w, DWMWA_EXTENDED_FRAME_BOUNDS, &e, sizeof e)))
        extended = regionOf(e);
    return CompositedWindowRect(regionOf(r), extended);
}

IconImage programIcon(const TopLevelWindow& window, int size) {
    IconImage image;
    HIMAGELIST list = systemSmallIcons();
    if (!list)
        return image;
    // ImageList_GetIcon returns an icon this function owns and frees with DestroyIcon; the shared
    // list stays untouched.
    HICON icon = ImageList_GetIcon(list, GetFileIconIndex(window.programFile), ILD_TRANSPARENT);
    if (!icon)
        return image;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = size;
    bmi.bmiHeader.biHeight = -size; // top row first
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // If any GDI object can't be made, image is returned as it was default-built.
    if (dc && bitmap && bits) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        // Makes sure GDI has finished drawing before the pixels are read.
        GdiFlush();
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        image.width = size;
        image.height = size;
        // size × size words, each with blue in its low byte and red in its third, as BI_RGB
        // sections store them.
        image.argb.assign(pixels, pixels + static_cast<std::size_t>(size) * size);
        SelectObject(dc, old);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    DestroyIcon(icon);
    return image;
}

FrameExtents frameExtents(std::uint64_t handle) {
    // The difference between the window rectangle and its client area on the desktop.
    HWND w = toWindow(handle);
    RECT outer{}, client{};
    if (!GetWindowRect(w, &outer) || !GetClientRect(w, &client))
        return {};
    POINT corner{0, 0};
    // The client origin in screen coordinates. With outer left 100, corner x 108, client width 800
    // and outer right 916, the left and right borders come to 8 each.
    ClientToScreen(w, &corner);
    return {corner.x - outer.left, outer.right - (corner.x + client.right), corner.y - outer.top,
            outer.bottom - (corner.y + client.bottom)};
}

} // namespace brelo::platform
