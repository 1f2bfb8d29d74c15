#include "shell/ui/ProgramIcon.h"

#include <QImageReader>

// The resources live in a static library: they are registered by name, outside any namespace.
static void registerProgramResources() {
    Q_INIT_RESOURCE(brelo);
}

namespace brelo {

QIcon ProgramIcon() {
    static const bool registered = (registerProgramResources(), true);
    (void)registered;
    // A Qt without the SVG plug-in (the Windows build has none) would give an empty icon: the
    // drawing's ICO form, which the executable's own icon is made of, serves it in every size.
    static const bool svg = QImageReader::supportedImageFormats().contains("svg");
    return QIcon(svg ? QStringLiteral(":/brelo/icon.svg") : QStringLiteral(":/brelo/icon.ico"));
}

} // namespace brelo
