#include "platform/linux/XTextProperty.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <memory>

namespace brelo::platform::x11 {

std::string textPropertyToUtf8(std::uint32_t encoding, const std::string& bytes) {
    // Atoms belong to the server, so the one read through xcb names the same type here. The
    // conversion needs a display of its own only for atom names; it is opened for the rare
    // title that needs it.
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display || bytes.empty())
        return {};
    XTextProperty property{};
    property.value = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    property.encoding = encoding;
    property.format = 8;
    property.nitems = bytes.size();
    char** list = nullptr;
    int count = 0;
    // A positive result counts characters that had no UTF-8 form; the rest is still good.
    if (Xutf8TextPropertyToTextList(display.get(), &property, &list, &count) < Success || !list)
        return {};
    std::string text;
    // A property may hold several texts separated by NUL; a title is their joining.
    for (int i = 0; i < count; ++i)
        text += list[i];
    XFreeStringList(list);
    return text;
}

} // namespace brelo::platform::x11
