# One static library per subsystem folder, its sources being the folder's .cpp files and those of
# the topic subfolders named after SUBDIRS (core/dd, core/io, ...).
# Include paths are rooted at the repository and at RigworkCommon/, so that headers are
# named by their subsystem: "core/Console.h", "platform/concurrency/Event.h".
function(rigwork_library name)
  cmake_parse_arguments(L "" "" "SUBDIRS" ${ARGN})
  set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(_dir IN LISTS L_SUBDIRS)
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/*.cpp)
  endforeach()
  file(GLOB _sources CONFIGURE_DEPENDS ${_globs})
  # RIGWORK_SHARED_LIBS makes every library shared, where CMake refuses a cycle in the link graph
  # (static libraries may link in a circle); scripts/check generates such a build to prove the
  # direction.
  if(RIGWORK_SHARED_LIBS)
    add_library(${name} SHARED ${_sources})
  else()
    add_library(${name} STATIC ${_sources})
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/RigworkCommon)
  target_compile_definitions(${name} PUBLIC RIGWORK_VERSION_STRING="${RIGWORK_VERSION_STRING}")
  rigwork_warnings(${name})
  rigwork_header_check(${name} ${L_SUBDIRS})
endfunction()

# Every header must compile on its own: one generated source per header, each including only it,
# built into an object library under the aggregate target rigwork_header_check (not part of ALL;
# scripts/check builds it).
function(rigwork_header_check name)
  set(_globs ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(_dir IN LISTS ARGN)
    list(APPEND _globs ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/*.h)
  endforeach()
  file(GLOB _headers CONFIGURE_DEPENDS ${_globs})
  if(NOT _headers)
    return()
  endif()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/header_check)
  set(_units)
  foreach(_header IN LISTS _headers)
    file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR} ${_header})
    string(MAKE_C_IDENTIFIER "${_rel}" _id)
    set(_unit ${_out}/${_id}.cpp)
    set(_text "#include \"${_header}\"\n")
    if(EXISTS ${_unit})
      file(READ ${_unit} _old)
    else()
      set(_old "")
    endif()
    if(NOT _old STREQUAL _text)
      file(WRITE ${_unit} "${_text}")
    endif()
    list(APPEND _units ${_unit})
  endforeach()
  add_library(${name}_header_check OBJECT EXCLUDE_FROM_ALL ${_units})
  # Compiled as the library's own sources are: its include folders, definitions and every library
  # it links, private ones included.
  target_include_directories(${name}_header_check PRIVATE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name}_header_check PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  target_link_libraries(${name}_header_check PRIVATE $<TARGET_PROPERTY:${name},LINK_LIBRARIES>)
  rigwork_warnings(${name}_header_check)
  if(NOT TARGET rigwork_header_check)
    add_custom_target(rigwork_header_check)
  endif()
  add_dependencies(rigwork_header_check ${name}_header_check)
endfunction()

# One GoogleTest executable per tests/<folder>, its cases being the folder's .cpp files.
# LABELS gl marks suites that need a window or GL context; they run on SDL's offscreen driver.
function(rigwork_test name)
  cmake_parse_arguments(T "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE ${T_LIBS} rigwork_test_support GTest::gtest GTest::gtest_main GTest::gmock)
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
