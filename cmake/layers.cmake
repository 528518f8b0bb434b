# The layers, lowest first: a layer's target may link only layers before it, and its files may
# include only the headers of what its targets link. A folder not in this tree yet is skipped.
set(GALAXY_LAYERS core files session views record run ui app python examples sweep)
get_filename_component(GALAXY_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The folders' own sources are not on any include path. Each folder FOLDER gets a folder of its
# own in the build tree, layers/FOLDER, holding one link named FOLDER to it, so that
# #include "FOLDER/x.h" works for the target given that folder and for what links it, and names
# no other folder's headers.
function(galaxy_headers target)
  foreach(folder IN LISTS ARGN)
    set(dir ${CMAKE_BINARY_DIR}/layers/${folder})
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${GALAXY_SOURCE_ROOT}/${folder} ${dir}/${folder} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      set(scope INTERFACE)
    elseif(type MATCHES "LIBRARY$")
      set(scope PUBLIC)
    else()
      set(scope PRIVATE)
    endif()
    target_include_directories(${target} ${scope} ${dir})
    # A header found through the link is named by its place in the sources, as before, in
    # __FILE__, the debug information and the coverage counts (scripts/fuzz_coverage.sh filters
    # by folder).
    target_compile_options(${target} ${scope} -ffile-prefix-map=${dir}=${GALAXY_SOURCE_ROOT})
  endforeach()
endfunction()

# galaxy_layer(TARGET): TARGET is the layer of the folder it is made in. Its headers go to it and
# to what links it; the layering test (tests/layers) reads the targets' links.
function(galaxy_layer target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  if(NOT folder IN_LIST GALAXY_LAYERS)
    message(FATAL_ERROR "${folder}/ is no layer: add it to GALAXY_LAYERS (cmake/layers.cmake) "
                        "in its place among the others")
  endif()
  galaxy_headers(${target} ${folder})
  set_property(GLOBAL APPEND PROPERTY GALAXY_LAYER_TARGETS ${target})
  set_target_properties(${target} PROPERTIES GALAXY_LAYER ${folder})
endfunction()

# galaxy_write_layers(FILE): what tests/layers/check_layers.py reads, written once every target is
# made (call it deferred to the end of the top folder). One fact a line: the layers' order; each
# layer's folder and target; for every target made in a layer's folder, the folder, the layers it
# links, the folders whose headers it sees through its links, and its sources.
function(galaxy_write_layers file)
  get_property(layers GLOBAL PROPERTY GALAXY_LAYER_TARGETS)
  list(JOIN GALAXY_LAYERS " " order)
  set(out "order ${order}\n")
  foreach(t IN LISTS layers)
    get_target_property(folder ${t} GALAXY_LAYER)
    string(APPEND out "layer ${folder} ${t}\n")
  endforeach()

  set(dirs ${PROJECT_SOURCE_DIR})
  set(targets)
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    get_property(made DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND dirs ${sub})
    list(APPEND targets ${made})
  endwhile()

  foreach(t IN LISTS targets)
    get_target_property(dir ${t} SOURCE_DIR)
    file(RELATIVE_PATH where ${GALAXY_SOURCE_ROOT} ${dir})
    string(REGEX REPLACE "/.*" "" folder "${where}")
    if(NOT folder IN_LIST GALAXY_LAYERS)
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY")
      continue()
    endif()
    string(APPEND out "target ${t} ${folder}\n")

    get_target_property(direct ${t} LINK_LIBRARIES)
    set(linked)
    foreach(l IN LISTS direct)
      if(l IN_LIST layers)
        list(APPEND linked ${l})
      endif()
    endforeach()
    list(JOIN linked " " line)
    string(APPEND out "links ${t} ${line}\n")

    # The headers a target sees: its own layer's, and through each layer it links that layer's
    # and those of what it links publicly (a private link of a static library carries only the
    # library, $<LINK_ONLY:…>, and no headers).
    set(seen)
    get_target_property(own ${t} GALAXY_LAYER)
    if(own)
      list(APPEND seen ${own})
    endif()
    set(queue ${linked})
    set(visited)
    while(queue)
      list(POP_FRONT queue l)
      if(l IN_LIST visited)
        continue()
      endif()
      list(APPEND visited ${l})
      get_target_property(f ${l} GALAXY_LAYER)
      list(APPEND seen ${f})
      get_target_property(passed ${l} INTERFACE_LINK_LIBRARIES)
      foreach(p IN LISTS passed)
        if(p IN_LIST layers)
          list(APPEND queue ${p})
        endif()
      endforeach()
    endwhile()
    list(REMOVE_DUPLICATES seen)
    list(JOIN seen " " line)
    string(APPEND out "sees ${t} ${line}\n")

    get_target_property(sources ${t} SOURCES)
    foreach(s IN LISTS sources)
      if(s MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
      cmake_path(IS_PREFIX GALAXY_SOURCE_ROOT ${path} NORMALIZE inside)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE generated)
      if(inside AND NOT generated)
        file(RELATIVE_PATH path ${GALAXY_SOURCE_ROOT} ${path})
        string(APPEND out "source ${t} ${path}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${file} "${out}")
endfunction()
