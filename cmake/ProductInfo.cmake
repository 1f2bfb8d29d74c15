# The names and the version the program carries, read by the desktop build and by the Windows
# build alike, so that the version resource and the generated constants can't disagree.
set(BRELO_COMPANY_NAME "CORVANE")
set(BRELO_PRODUCT_NAME "Brelo Screen Recorder")
set(BRELO_VERSION "5.2.0.0")
set(BRELO_COPYRIGHT "© 2026 CORVANE")
