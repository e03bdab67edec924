# Our own targets build with warnings as errors; third-party headers are
# included as system headers so their warnings do not stop the build.
function(quorvane_warnings target)
  # -Wrestrict: g++ 12 reports false overlaps inside std::string at -O2
  # (GCC bug 105329), so it is left out rather than failing good code.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# Adds every immediate subdirectory of the current source directory that has
# its own CMakeLists.txt, so parts of the tree can grow without editing a
# central list.
function(quorvane_add_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

