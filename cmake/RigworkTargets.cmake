# One static library per subsystem folder, its sources being the folder's .cpp files and those of
# the topic subfolders named after SUBDIRS (core/dd, core/io, ...).
# Headers are named by their subsystem ("core/Console.h", "network/objects/NetObjTypes.h",
# "platform/concurrency/Event.h"). Each library's public include folder is a tree of its own
# headers only (rigwork_include_tree), so a target sees the headers of the libraries it links and no
# others: a header used without its link fails the build.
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
  rigwork_include_tree(${name})
  target_compile_definitions(${name} PUBLIC RIGWORK_VERSION_STRING="${RIGWORK_VERSION_STRING}")
  rigwork_warnings(${name})
  rigwork_header_check(${name} ${L_SUBDIRS})
endfunction()

# The library's include tree: <build>/include/<library>/<prefix>/..., one symbolic link per header of
# the folder and its subfolders, where the prefix is the folder's path below RigworkCommon/ (or the
# repository, for platform/ and the programs). Subfolders that build libraries of their own
# (network/objects, renderer/dx11) are left to their trees. Links are made at configure time; a new
# or removed header re-runs the configure through the glob, and stale links are removed.
function(rigwork_include_tree name)
  file(RELATIVE_PATH _folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "^RigworkCommon/" "" _prefix "${_folder}")
  set(_tree ${CMAKE_BINARY_DIR}/include/${name})
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(GLOB_RECURSE _nested LIST_DIRECTORIES false ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(_lists IN LISTS _nested)
    get_filename_component(_dir ${_lists} DIRECTORY)
    list(FILTER _headers EXCLUDE REGEX "^${_dir}/")
  endforeach()
  set(_wanted)
  foreach(_header IN LISTS _headers)
    file(RELATIVE_PATH _rel ${CMAKE_CURRENT_SOURCE_DIR} ${_header})
    set(_link ${_tree}/${_prefix}/${_rel})
    list(APPEND _wanted ${_link})
    if(IS_SYMLINK ${_link})
      file(READ_SYMLINK ${_link} _target)
      if(_target STREQUAL _header)
        continue()
      endif()
      file(REMOVE ${_link})
    endif()
    get_filename_component(_linkDir ${_link} DIRECTORY)
    file(MAKE_DIRECTORY ${_linkDir})
    file(CREATE_LINK ${_header} ${_link} SYMBOLIC)
  endforeach()
  file(GLOB_RECURSE _existing LIST_DIRECTORIES false ${_tree}/*)
  foreach(_link IN LISTS _existing)
    if(NOT _link IN_LIST _wanted)
      file(REMOVE ${_link})
    endif()
  endforeach()
  target_include_directories(${name} PUBLIC ${_tree})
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
  # Only whether the header compiles matters: no optimisation, no debug information.
  target_compile_options(${name}_header_check PRIVATE -O0 -g0)
  if(NOT TARGET rigwork_header_check)
    add_custom_target(rigwork_header_check)
  endif()
  add_dependencies(rigwork_header_check ${name}_header_check)
endfunction()

# One GoogleTest executable per tests/<folder>, its cases being the folder's .cpp files.
# LABELS gl marks suites that need a window or GL context; they run on SDL's offscreen driver.
function(rigwork_test name)
  cmake_parse_arguments(T "" "TIMEOUT;PROCESSORS;PEERS;PEER_PROCESSORS" "LIBS;LABELS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_sources})
  # The files of a suite include the same headers (GoogleTest's, the libraries' under test): compiled
  # RIGWORK_TEST_BATCH at a time, one compile parses them once for the batch, and a one-file edit
  # recompiles its batch. A batch is one translation unit, so each test file keeps its names in a
  # namespace named after the file (tests/README.md). GCC takes the files a batch includes for
  # headers, and would warn of a fixture in an anonymous namespace as of a header's type that differs
  # from one unit to the next: each file is in one batch only.
  if(RIGWORK_TEST_BATCH GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${RIGWORK_TEST_BATCH})
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} rigwork_test_support GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  rigwork_warnings(${name})
  # The suites run side by side, one per core: Mesa's software rasteriser would otherwise start a
  # thread per core in every GL process and the machine would spend its time switching between them,
  # and the device would make up to four shader loader contexts in every process, each compiling at
  # once (the memory of that many compiles per process, side by side, is more than the machine
  # has): one loader context each keeps the compiles off the main thread.
  # The environment goes in front of the command (env), because the test discovery passes each item
  # of a list-valued property on as a property of its own: only one variable fits in ENVIRONMENT.
  set(_launcher /usr/bin/env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy LP_NUM_THREADS=2
                RIGWORK_GL_LOADER_CONTEXTS=1)
  # An AddressSanitizer build preloads the GL driver (cmake/Sanitizers.cmake).
  if(RIGWORK_TEST_PRELOAD)
    list(APPEND _launcher "${RIGWORK_TEST_PRELOAD}")
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${_launcher}")
  set(_props ENVIRONMENT "RIGWORK_TEST_DATA=${CMAKE_SOURCE_DIR}/data")
  if(T_LABELS)
    list(APPEND _props LABELS "${T_LABELS}")
  endif()
  # A suite's own bound a test, in place of the command line's default.
  if(T_TIMEOUT)
    list(APPEND _props TIMEOUT ${T_TIMEOUT})
  endif()
  # The cores a test of the suite takes of ctest's -j: a whole game keeps several busy.
  # PEERS: a gtest filter of the cases that start programs of their own beside the test (a host
  # with its clients); each of those keeps its peers' cores busy too, so it counts PEER_PROCESSORS.
  # Such tests also take minutes where most take milliseconds: their cost puts them first in a
  # fresh run (one with no timings of an earlier run), so that they run beside the short tests
  # rather than after them, when no short test is left to fill the cores they leave idle (ctest
  # would otherwise start a test that needs several cores only once that many are free at once).
  # A parameterised case's test is named as GoogleTest names it (Prefix/Suite.Test/<case name>, the
  # suite giving its cases names: tests/support/CaseNames.h). Without NO_PRETTY_VALUES the discovery
  # would put the printed parameter in the name, often a case's raw bytes, pointers and all, which
  # change from build to build; with a named case it would add the parameter after the name.
  set(_discovery DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES)
  if(T_PEERS)
    set(_peerProps ${_props})
    list(APPEND _peerProps PROCESSORS ${T_PEER_PROCESSORS} COST 2000)
    gtest_discover_tests(${name} ${_discovery} TEST_FILTER "${T_PEERS}" TEST_LIST ${name}_PEER_TESTS
                         PROPERTIES ${_peerProps})
    if(T_PROCESSORS)
      list(APPEND _props PROCESSORS ${T_PROCESSORS} COST 1000)
    endif()
    gtest_discover_tests(${name} ${_discovery} TEST_FILTER "-${T_PEERS}" PROPERTIES ${_props})
    return()
  endif()
  if(T_PROCESSORS)
    list(APPEND _props PROCESSORS ${T_PROCESSORS} COST 1000)
  endif()
  gtest_discover_tests(${name} ${_discovery} PROPERTIES ${_props})
endfunction()

function(rigwork_bench name)
  cmake_parse_arguments(B "" "" "LIBS;SOURCES" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  # The set-ups the benchmarks share (bench/*.h).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
  rigwork_warnings(${name})
endfunction()
