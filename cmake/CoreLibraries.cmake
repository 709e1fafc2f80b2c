# The core's libraries, one per folder of src/, written once here for the main build and for the
# fuzz build's sanitized copy. Each links only what it uses, in one direction ("uses"):
#
#   output -> density -> geometry -> grid/model -> grid/formats -> grid/source -> grid/kernels
#          -> grid -> base
#
# so that a room calling into one above it does not link. <prefix>core is an INTERFACE target
# linking them all, for the front ends.
include_guard(GLOBAL)

set(CRUSTDENS_CORE_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../src")
get_filename_component(CRUSTDENS_CORE_SOURCE_DIR "${CRUSTDENS_CORE_SOURCE_DIR}" ABSOLUTE)

# One room: a static library of the folder's sources (position independent, since the Python
# module links the core in), then its links as target_link_libraries takes them.
function(crustdens_core_room target folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CRUSTDENS_CORE_SOURCE_DIR}/${folder}/*.cpp)
  add_library(${target} STATIC ${sources})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${target} ${ARGN})
endfunction()

# Defines <prefix>base ... <prefix>output and <prefix>core. Needs fmt, OpenMP, GDAL and netCDF
# found by the caller.
function(crustdens_core_libraries prefix)
  set(p ${prefix})
  # The message sink, owned file descriptors and whole reads and writes, staged and same files,
  # virtual paths, number text.
  crustdens_core_room(${p}base base PUBLIC fmt::fmt)
  target_include_directories(${p}base PUBLIC ${CRUSTDENS_CORE_SOURCE_DIR})
  # What a grid is: header, blanks, format code, statistics, header checks, names and fields.
  crustdens_core_room(${p}grid grid PUBLIC ${p}base)
  # Statistics and sums over blocks of nodes, large pages.
  crustdens_core_room(${p}grid_kernels grid/kernels PUBLIC ${p}grid)
  # Bytes into rows: the row source, the grid file, binary and text row machinery.
  crustdens_core_room(${p}grid_source grid/source PUBLIC ${p}grid_kernels OpenMP::OpenMP_CXX PRIVATE GDAL::GDAL)
  # One reader per format, the netCDF helpers and the table of readers tried in turn.
  crustdens_core_room(${p}grid_formats grid/formats PUBLIC ${p}grid_source PRIVATE GDAL::GDAL)
  # A grid held whole: from a file, from arrays, read back as rows.
  crustdens_core_room(${p}grid_model grid/model PUBLIC ${p}grid_formats)
  crustdens_core_room(${p}geometry geometry PUBLIC ${p}grid_model)
  crustdens_core_room(${p}density density PUBLIC ${p}geometry OpenMP::OpenMP_CXX)
  crustdens_core_room(${p}output output PUBLIC ${p}density PRIVATE GDAL::GDAL netCDF::netcdf)

  add_library(${p}core INTERFACE)
  target_link_libraries(${p}core INTERFACE ${p}base ${p}grid ${p}grid_kernels ${p}grid_source ${p}grid_formats
                                           ${p}grid_model ${p}geometry ${p}density ${p}output)
endfunction()
