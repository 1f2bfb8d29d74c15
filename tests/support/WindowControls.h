#pragma once
#include "encoders/EncoderChoice.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <array>
#include <memory>
#include <stdexcept>
#include <string>

namespace brelo::test {

inline const QObject& asObject(const QObject& o) {
    return o;
}
inline const QObject& asObject(const QObject* o) {
    return *o;
}
template <class T> const QObject& asObject(const std::unique_ptr<T>& o) {
    return *o;
}

// A control of a window, found by the name it carries; a renamed or missing control fails the
// test that asked for it rather than crashing it.
template <class T, class Window> T* control(const Window& window, const char* name) {
    T* found = asObject(window).template findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("the window has no control named ") + name);
    return found;
}

// The main window's hardware encoder items, in the probe's candidate order.
template <class Window> std::array<QAction*, 6> hardwareItems(const Window& window) {
    std::array<QAction*, 6> items{};
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = control<QAction>(
            window, ("Hardwareencoding" + StoredEncoderValue(HardwareCandidates[i])).c_str());
    return items;
}

} // namespace brelo::test
