# The engine is compiled once, as objects. The shared library and the tests both link them,
# so tests reach functions that the library hides.

find_package(Threads REQUIRED)
find_package(BLAS REQUIRED)
find_package(LAPACK REQUIRED)

add_library(zq_objects OBJECT)
target_include_directories(zq_objects PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
target_link_libraries(zq_objects PUBLIC LAPACK::LAPACK BLAS::BLAS Threads::Threads ${CMAKE_DL_LIBS})
target_compile_options(zq_objects PRIVATE -fno-semantic-interposition)

add_library(ZQMin SHARED)
add_library(ZQMin::ZQMin ALIAS ZQMin)
target_link_libraries(ZQMin PRIVATE $<BUILD_INTERFACE:zq_objects>)
target_include_directories(ZQMin PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)
target_link_options(ZQMin PRIVATE
    LINKER:-Bsymbolic-functions
    LINKER:--version-script=${CMAKE_CURRENT_LIST_DIR}/exports.map)
set_target_properties(ZQMin PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# Adds sources of the calling folder to the engine.
function(zq_sources)
    target_sources(zq_objects PRIVATE ${ARGN})
endfunction()

# The build tree is laid out like an installation: params/ lies beside bin/.
file(GLOB parameter_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/params/params.*)
foreach(file IN LISTS parameter_files)
    cmake_path(GET file FILENAME name)
    configure_file(${file} ${PROJECT_BINARY_DIR}/params/${name} COPYONLY)
endforeach()
