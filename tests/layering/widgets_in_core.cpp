// Compiled with the core layer's include path; the build of this file is expected to fail.
#include <QtWidgets/QWidget>

int layerViolation() {
    return sizeof(QWidget) > 0 ? 1 : 0;
}
