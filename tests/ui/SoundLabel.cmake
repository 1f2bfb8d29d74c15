# Read by ctest after the window tests have been listed: those whose suite is named Sound...
# carry the audio label too.
foreach(name IN LISTS test_ui_TESTS)
    if(name MATCHES "^([^/]*/)?Sound[^.]*\\.")
        set_tests_properties("${name}" PROPERTIES LABELS "ui;audio")
    endif()
endforeach()
# So does the command-line recording whose microphone is unplugged: PipeWire moves the stream
# its own way.
foreach(name IN LISTS test_integration_TESTS)
    if(name MATCHES "^CommandLineRecorder\\.AnUnpluggedMicrophone")
        set_tests_properties("${name}" PROPERTIES LABELS "integration;audio")
    endif()
endforeach()
