# The licence texts of the components that go with the program (Qt, the encoder program, PCRE2),
# as Debian carries them. They travel inside the program, where the About box shows them, and a
# Windows folder gets them as files beside the DLLs whose licences ask for them.
set(BRELO_COMMON_LICENSES /usr/share/common-licenses
    CACHE PATH "Debian's folder of the common licence texts (base-files)")
set(BRELO_PCRE2_COPYRIGHT /usr/share/doc/libpcre2-8-0/copyright
    CACHE FILEPATH "Debian's copyright file of PCRE2, which holds its licence")

# alias=file: the name the program asks for, and where the text comes from.
set(BRELO_LICENCE_TEXTS
    LGPL-3=${BRELO_COMMON_LICENSES}/LGPL-3
    GPL-3=${BRELO_COMMON_LICENSES}/GPL-3
    GPL-2=${BRELO_COMMON_LICENSES}/GPL-2
    LGPL-2.1=${BRELO_COMMON_LICENSES}/LGPL-2.1
    PCRE2=${BRELO_PCRE2_COPYRIGHT})

set(licence_entries "")
foreach(entry IN LISTS BRELO_LICENCE_TEXTS)
    string(REGEX REPLACE "=.*" "" alias "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
    if(NOT EXISTS "${file}")
        message(FATAL_ERROR "The licence text ${alias} is missing: ${file} (script/bootstrap "
                            "installs the packages that carry it)")
    endif()
    string(APPEND licence_entries "    <file alias=\"${alias}\">${file}</file>\n")
endforeach()
set(BRELO_LICENCES_QRC ${CMAKE_BINARY_DIR}/generated/licences.qrc)
file(CONFIGURE OUTPUT ${BRELO_LICENCES_QRC} CONTENT
"<!DOCTYPE RCC>
<RCC version=\"1.0\">
  <qresource prefix=\"/brelo/licences\">
${licence_entries}  </qresource>
</RCC>
")
