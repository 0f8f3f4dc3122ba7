# zel_add_module(NAME SOURCES source...): a module library the host loads, built as a module
# must be: a shared library named libNAME.so, linked with the lifecycle widget module and the
# host contract, every symbol hidden unless its declaration exports it, and no symbol left
# undefined (-Wl,--no-undefined), so that a missing definition fails at link time, named,
# instead of when the host loads the library.
function(zel_add_module name)
  cmake_parse_arguments(PARSE_ARGV 1 ZEL_MODULE "" "" "SOURCES")
  if(NOT ZEL_MODULE_SOURCES)
    message(FATAL_ERROR "zel_add_module(${name}): no SOURCES")
  endif()
  if(ZEL_MODULE_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "zel_add_module(${name}): unknown arguments ${ZEL_MODULE_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} MODULE ${ZEL_MODULE_SOURCES})
  set_target_properties(${name} PROPERTIES
    PREFIX "lib"
    CXX_STANDARD 20
    CXX_STANDARD_REQUIRED ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_link_options(${name} PRIVATE LINKER:--no-undefined)
  target_link_libraries(${name} PRIVATE Zel::module Zel::contract)
endfunction()
