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
    if(NOT IS_SYMLINK ${dir}/${folder})
      file(MAKE_DIRECTORY ${dir})
      file(CREATE_LINK ${GALAXY_SOURCE_ROOT}/${folder} ${dir}/${folder} SYMBOLIC)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      target_include_directories(${target} INTERFACE ${dir})
    elseif(type MATCHES "LIBRARY$")
      target_include_directories(${target} PUBLIC ${dir})
    else()
      target_include_directories(${target} PRIVATE ${dir})
    endif()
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
