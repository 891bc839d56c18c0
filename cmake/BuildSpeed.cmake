# How much the build spends on links and debug information.
#
# Links hold the most memory of the build (a test program links every library it uses): they run
# in a pool of their own, sized by the memory free when the build is configured (about 3 GiB a
# link) unless RIGWORK_LINK_JOBS (cache or environment) says otherwise.
set(RIGWORK_LINK_JOBS "$ENV{RIGWORK_LINK_JOBS}" CACHE STRING "Concurrent links (empty: by free memory)")
if(RIGWORK_LINK_JOBS)
  set(_linkJobs ${RIGWORK_LINK_JOBS})
else()
  cmake_host_system_information(RESULT _freeMiB QUERY AVAILABLE_PHYSICAL_MEMORY)
  math(EXPR _linkJobs "${_freeMiB} / 3072")
  if(_linkJobs LESS 1)
    set(_linkJobs 1)
  endif()
endif()
set_property(GLOBAL PROPERTY JOB_POOLS rigwork_link=${_linkJobs})
set(CMAKE_JOB_POOL_LINK rigwork_link)

# LLVM's linker links the same programs in a fraction of the time and memory of the default one
# (which also compresses debug sections on one thread); it is used when the compiler finds it.
option(RIGWORK_USE_LLD "Link with lld when it is installed" ON)
if(RIGWORK_USE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" RIGWORK_HAVE_LLD)
  if(RIGWORK_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Debug information of the optimised build (RelWithDebInfo):
#  split  full information kept beside each object (.dwo), out of the libraries and programs, so
#         links stay small and fast and a debugger still finds it (the default);
#  full   full information inside every object and program, compressed;
#  lines  line tables only: backtraces and sanitizer reports keep file and line (CI, fuzzing);
#  none   no debug information.
set(RIGWORK_DEBUG_INFO "split" CACHE STRING "Debug information: split, full, lines or none")
set_property(CACHE RIGWORK_DEBUG_INFO PROPERTY STRINGS split full lines none)
if(RIGWORK_DEBUG_INFO STREQUAL "split")
  set(_debugFlags "-g -gsplit-dwarf")
  # What stays in the programs (line tables, addresses) is still most of a test program's size:
  # compressed, a build tree takes half the disk.
  add_link_options(-Wl,--compress-debug-sections=zlib)
elseif(RIGWORK_DEBUG_INFO STREQUAL "full")
  set(_debugFlags "-g")
  # Test and bench programs each carry the debug information of every library they link;
  # compressed, a build tree takes a third of the disk.
  add_link_options(-Wl,--compress-debug-sections=zlib)
elseif(RIGWORK_DEBUG_INFO STREQUAL "lines")
  set(_debugFlags "-g1")
elseif(RIGWORK_DEBUG_INFO STREQUAL "none")
  set(_debugFlags "")
else()
  message(FATAL_ERROR "RIGWORK_DEBUG_INFO must be split, full, lines or none, not '${RIGWORK_DEBUG_INFO}'")
endif()
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 ${_debugFlags} -DNDEBUG")
set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O2 ${_debugFlags} -DNDEBUG")

# The test files a suite compiles as one (rigwork_test): most of a test file's compile is the
# headers it shares with its neighbours. 1 compiles each file on its own.
set(RIGWORK_TEST_BATCH 8 CACHE STRING "Test files of a suite compiled as one (1: each on its own)")
