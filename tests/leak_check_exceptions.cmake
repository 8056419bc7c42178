# Tests that run without the leak check. Included once the tests are
# discovered, so that their names exist.
#
# The window tests close their X display at the end, which unloads the GL
# driver. On some machines the driver keeps a small block (128 bytes) that
# only its own data points at; once the driver is gone nothing points at the
# block and its allocation stack points into unmapped code, so the leak check
# reports a leak that is not the game's and cannot be suppressed by name.
foreach(name IN ITEMS EverySpecialKeyArrivesWithItsCode OrdinaryKeysArriveAsThemselves KeysWithoutACodeNeverArrive
                      HeldKeyWithRepeatOffGivesOnePressAndOneRelease AltReturnTogglesFullscreenAndIsNotDelivered
                      MouseMotionGoesToDragOnlyWithAButtonHeld EachSizeChangeReachesTheReshapeHandlerOnce
                      RedisplayRequestChoosesTheDisplayHandlerOnce TheWindowTakesTheGamesIconTopRowFirst)
  set_tests_properties(WinsysTest.${name} PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
endforeach()
