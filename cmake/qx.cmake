# Helpers that keep each library directory's CMakeLists.txt to one line.
#
# Prebuilt objects that belong in the core (a dependency's archive members)
# are appended to the global property QX_EXTRA_OBJS.
#
# qx_library(name [LIBS lib...]) makes an object library of every .cpp/.c file
# in the calling directory. All of them are gathered into one static library,
# qxcore, because the platform layer, the logger and the shell call each other.

set_property(GLOBAL PROPERTY QX_LIBS "")
set_property(GLOBAL PROPERTY QX_LINK_LIBS "")
set_property(GLOBAL PROPERTY QX_EXTRA_OBJS "")

function(qx_library name)
  cmake_parse_arguments(Q "" "" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    return()  # headers only so far
  endif()
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src/lib ${CMAKE_SOURCE_DIR}/src)
  set_property(GLOBAL APPEND PROPERTY QX_LIBS ${name})
  if(Q_LIBS)
    target_link_libraries(${name} PUBLIC ${Q_LIBS})
    set_property(GLOBAL APPEND PROPERTY QX_LINK_LIBS ${Q_LIBS})
  endif()
endfunction()

function(qx_core_library)
  get_property(libs GLOBAL PROPERTY QX_LIBS)
  get_property(links GLOBAL PROPERTY QX_LINK_LIBS)
  get_property(extra GLOBAL PROPERTY QX_EXTRA_OBJS)
  set(objs ${extra})
  foreach(l IN LISTS libs)
    list(APPEND objs $<TARGET_OBJECTS:${l}>)
  endforeach()
  add_library(qxcore STATIC ${objs})
  target_include_directories(qxcore PUBLIC ${CMAKE_SOURCE_DIR}/src/lib ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(qxcore PUBLIC Threads::Threads ${links} ${CMAKE_DL_LIBS})
endfunction()

# Links the whole core archive, so tables that nothing names directly
# (applet rows, allocator replacements) are never dropped by the linker.
function(qx_link_core target)
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,qxcore>" Threads::Threads)
  get_property(links GLOBAL PROPERTY QX_LINK_LIBS)
  if(links)
    target_link_libraries(${target} PRIVATE ${links})
  endif()
endfunction()
