# Read by ctest after the tests have been listed. The harness has one pair of speakers: tests
# that play into them, or measure what comes out of them, take turns, so that one test's tone
# is never heard in another's recording.
foreach(name IN LISTS test_audio_TESTS test_ui_TESTS)
    if(name MATCHES "^AvOffset\\." OR name MATCHES "^SystemAudioRecorder\\.CapturesWhatIsPlayed"
       OR name MATCHES "^([^/]*/)?SoundSources\\.")
        set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK speakers)
    endif()
endforeach()
