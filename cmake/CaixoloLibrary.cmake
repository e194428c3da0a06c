# One static library per folder of src/, on an explicit list of its files. Each library sees
# only its own headers and those of the libraries it links, through an include root of its own
# (build/layers/<library>/<folder>/...), so that an include of a layer above fails to compile.
#   caixolo_library(<name> <folder> FILES <file>... [LINKS <target>...] [PRIVATE_LINKS <target>...])
function(caixolo_library name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "FILES;LINKS;PRIVATE_LINKS")
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${root})
  set(sources)
  foreach(file IN LISTS arg_FILES)
    set(path ${CMAKE_SOURCE_DIR}/src/${folder}/${file})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "${name}: src/${folder}/${file} is listed but does not exist")
    endif()
    list(APPEND sources ${path})
    if(file MATCHES "\\.h$")
      get_filename_component(dir ${root}/${folder}/${file} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(CREATE_LINK ${path} ${root}/${folder}/${file} SYMBOLIC)
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY CAIXOLO_LISTED ${sources})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${arg_LINKS} PRIVATE ${arg_PRIVATE_LINKS})
endfunction()

# Fails the configuration when a source or header under src/ is in no library's list: a file not
# listed would not be built at all.
function(caixolo_check_listed)
  file(GLOB_RECURSE present CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp
       ${CMAKE_SOURCE_DIR}/src/*.h)
  get_property(listed GLOBAL PROPERTY CAIXOLO_LISTED)
  list(REMOVE_ITEM present ${listed})
  if(present)
    list(TRANSFORM present REPLACE "^${CMAKE_SOURCE_DIR}/" "")
    list(JOIN present "\n  " missing)
    message(FATAL_ERROR "Files under src/ in no library's list (add each to the CMakeLists.txt "
                        "of its folder):\n  ${missing}")
  endif()
endfunction()

# Links the target to the libraries whose headers the files include ("books/...": caixolo_books,
# "data/pg/...": caixolo_pg): a test or benchmark links the layers it uses.
function(caixolo_link_included target)
  set(libraries)
  foreach(file IN LISTS ARGN)
    file(STRINGS ${file} includes REGEX "^#include \"[a-z]+/")
    foreach(include IN LISTS includes)
      string(REGEX MATCH "\"(data/sqlite|data/pg|[a-z]+)/" folder "${include}")
      set(library caixolo_${CMAKE_MATCH_1})
      string(REGEX REPLACE "^caixolo_data/(sqlite|pg)$" "caixolo_\\1" library ${library})
      list(APPEND libraries ${library})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES libraries)
  target_link_libraries(${target} PRIVATE ${libraries})
endfunction()
