# brelo_version_resource(OUT internalName): writes the VERSIONINFO script for an executable named
# internalName into the build tree and returns its path in OUT, for windres to compile.
function(brelo_version_resource out internal_name)
    string(REPLACE "." "," BRELO_VERSION_COMMAS "${BRELO_VERSION}")
    set(BRELO_INTERNAL_NAME "${internal_name}")
    set(rc "${CMAKE_BINARY_DIR}/generated/${internal_name}.version.rc")
    configure_file("${BRELO_SOURCE_ROOT}/resources/windows/VersionInfo.rc.in" "${rc}" @ONLY)
    set(${out} "${rc}" PARENT_SCOPE)
endfunction()
