# One static library per subsystem folder, its sources being the folder's .cpp files.
# Include paths are rooted at the repository and at RigworkCommon/, so that headers are
# named by their subsystem: "core/Console.h", "platform/concurrency/Event.h".
function(rigwork_library name)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${name} STATIC ${_sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/RigworkCommon)
  target_compile_definitions(${name} PUBLIC RIGWORK_VERSION_STRING="${RIGWORK_VERSION_STRING}")
  rigwork_warnings(${name})
endfunction()

# One GoogleTest executable per tests/<folder>, its cases being the folder's .cpp files.
# LABELS gl marks suites that need a window or GL context; they run on SDL's offscreen driver.
function(rigwork_test name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  rigwork_warnings(${name})
  set(_props ENVIRONMENT "RIGWORK_TEST_DATA=${CMAKE_SOURCE_DIR}/data;SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  if(T_LABELS)
    list(APPEND _props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
endfunction()

function(rigwork_bench name)
  cmake_parse_arguments(B "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  rigwork_warnings(${name})
endfunction()
