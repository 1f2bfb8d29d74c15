# What `cmake --install` puts into a Windows program folder: the two programs and their Languages
# folder side by side, as the build lays them out in bin/. The Qt and run-time DLLs that go with
# them are added by tools/windows-folder.sh, which lays out the whole folder to ship.
install(TARGETS brelo-screen-recorder brelo-record RUNTIME DESTINATION .)
install(DIRECTORY resources/Languages DESTINATION .)

# The licence texts of Qt, PCRE2 and FFmpeg, whose DLLs and program may go with the folder.
foreach(entry IN LISTS BRELO_LICENCE_TEXTS)
    string(REGEX REPLACE "=.*" "" alias "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" file "${entry}")
    install(FILES ${file} DESTINATION licences RENAME ${alias}.txt)
endforeach()
