# Strict warnings for the project's own files only: JUCE's sources warn under this compiler.
set(FATHOMRIG_WARNING_FLAGS -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-unused-parameter -Werror)

# fathomrig_sources(<target> <files...>): adds files (relative to the calling folder) to a
# target and gives them the project's warning flags.
function(fathomrig_sources target)
  set(files)
  foreach(f IN LISTS ARGN)
    get_filename_component(abs "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND files "${abs}")
  endforeach()
  target_sources(${target} PRIVATE ${files})
  set_source_files_properties(${files} TARGET_DIRECTORY ${target}
    PROPERTIES COMPILE_OPTIONS "${FATHOMRIG_WARNING_FLAGS}")
endfunction()
