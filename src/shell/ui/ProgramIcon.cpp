#include "shell/ui/ProgramIcon.h"

// The resources live in a static library: they are registered by name, outside any namespace.
static void registerProgramResources() {
    Q_INIT_RESOURCE(brelo);
}

namespace brelo {

QIcon ProgramIcon() {
    static const bool registered = (registerProgramResources(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/brelo/icon.svg"));
}

} // namespace brelo
