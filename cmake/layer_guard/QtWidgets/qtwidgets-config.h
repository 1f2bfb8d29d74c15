// Every QtWidgets header includes this file. The core layer finds this copy first, so a
// widget include in recording, settings or catalogue code stops the build right here.
#error "brelo_core must not use Qt Widgets: move window code into a ui/ folder"
