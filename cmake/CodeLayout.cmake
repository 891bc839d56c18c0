# Where the linker puts the functions of the frame. Each function gets a section of its own, and the
# link puts the ones cmake/FrameHotFunctions.txt lists together, in its order, at the front of the
# program's code: the frame's code then shares its instruction cache lines and pages with little
# else, and pushes less of the GL driver's code and data out of the caches between two GL calls.
# Every program and library gets the same flags (a program without the listed functions keeps its
# default order). It needs lld, whose ordering file the other linkers do not read.
option(RIGWORK_HOT_CODE_ORDER "Place the frame's hot functions together (needs lld)" ON)
if(RIGWORK_HOT_CODE_ORDER AND RIGWORK_USE_LLD AND RIGWORK_HAVE_LLD)
  set(RIGWORK_HOT_FUNCTIONS_FILE ${CMAKE_SOURCE_DIR}/cmake/FrameHotFunctions.txt)
  add_compile_options(-ffunction-sections)
  add_link_options(-Wl,--symbol-ordering-file=${RIGWORK_HOT_FUNCTIONS_FILE} -Wl,--no-warn-symbol-ordering)

  # A new list links every program again: once all folders are read, each linked target depends on it.
  function(rigwork_link_depends_on_hot_functions folder)
    get_property(_targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target IN LISTS _targets)
      get_target_property(_type ${_target} TYPE)
      if(_type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
        set_property(TARGET ${_target} APPEND PROPERTY LINK_DEPENDS ${RIGWORK_HOT_FUNCTIONS_FILE})
      endif()
    endforeach()
    get_property(_folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(_folder IN LISTS _folders)
      rigwork_link_depends_on_hot_functions(${_folder})
    endforeach()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL rigwork_link_depends_on_hot_functions ${CMAKE_SOURCE_DIR})
endif()
