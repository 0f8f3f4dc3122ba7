# Checks what a module's shared library takes from outside (CMAKE_NM -D --undefined-only): none
# of it is a host control (a class or function declared in a header of CONTROLS, or anything the
# controls' library CONTROLS_LIBRARY exports), and every symbol of the host's it takes (one that
# names Zel or the contract's free functions) is one the stand-in exports (STANDIN). The rest
# (the C and C++ runtimes, the sanitizers') is not the host's.
#   -DEXPECT=refused  the library must be refused, and the problem must name REFUSED_NAME
#                     (for the scratch modules that show the check at work).
#   -DLINKED=<list>   the module target's link libraries, separated by "|": none may be a control.
cmake_minimum_required(VERSION 3.25)

include(${CONTROLS}/ZelControlNames.cmake)
zel_control_names(${CONTROLS} ZEL)

function(zel_symbols library mode out)
  zel_nm_lines(${NM} "-D;-C;${mode};${library}" lines)
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(zel_exports library out)
  zel_symbols(${library} --defined-only lines)
  set(exports "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[0-9a-fA-F]+ [A-Za-z] " "" symbol "${line}")
    list(APPEND exports "${symbol}")
  endforeach()
  set(${out} "${exports}" PARENT_SCOPE)
endfunction()
zel_exports(${STANDIN} exported)
zel_exports(${CONTROLS_LIBRARY} controls_exported)

set(problems "")
zel_symbols(${LIBRARY} --undefined-only module_lines)
foreach(line ${module_lines})
  if(NOT line MATCHES "^ +U (.+)$")
    continue()  # weak references, empty lines
  endif()
  set(symbol "${CMAKE_MATCH_1}")
  if(NOT symbol MATCHES "Zel|^(Tie_|fct_|ToCreateBOA|NRVSys|CreateCmdHdrArgs|Check_|JSON::)")
    continue()  # not the host's
  endif()
  zel_control_in("${symbol}" ZEL control)
  if(control OR symbol IN_LIST controls_exported)
    string(APPEND problems "takes the host control ${symbol}\n")
  elseif(NOT symbol IN_LIST exported)
    string(APPEND problems "takes ${symbol}, which the stand-in does not export\n")
  endif()
endforeach()

string(REPLACE "|" ";" linked "${LINKED}")
foreach(library ${linked})
  if(library MATCHES "^(zelcontrols|Zel::controls)$")
    string(APPEND problems "links the host controls (${library})\n")
  endif()
endforeach()

if(EXPECT STREQUAL "refused")
  if(NOT problems)
    message(FATAL_ERROR "${LIBRARY} was not refused")
  endif()
  string(FIND "${problems}" "${REFUSED_NAME}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${LIBRARY} was refused for another reason:\n${problems}")
  endif()
  message(STATUS "refused as it should be:\n${problems}")
elseif(problems)
  message(FATAL_ERROR "${LIBRARY}:\n${problems}")
endif()
