# Tests whose process exits without the leak check (see tests/CMakeLists.txt).
set_tests_properties(ParticlesTest.OnlyVisibleFlakesAreDrawnInTheirColour PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
