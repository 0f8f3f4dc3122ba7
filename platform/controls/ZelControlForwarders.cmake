# Writes the two halves of the way from the host controls' library to the stand-in, from what
# the stand-in's objects define (OBJECTS, separated by "|", read with NM) and the names the
# control headers declare (CONTROLS, ZelControlNames.cmake):
#   TABLE       compiled into the stand-in: one slot per control, a function that calls the
#               stand-in's own (hidden) definition, offered to the controls' library when the
#               stand-in is loaded beside it (ZelControlChannel.h).
#   FORWARDERS  compiled into the controls' library: each control, defined with the signature
#               the stand-in's definition has, calls its slot.
# Types are spelled as the demangler spells them; return types are taken from the headers'
# declarations (decltype of a call), so nothing of a signature is written twice by hand.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/ZelControlNames.cmake)
zel_control_names(${CONTROLS} ZEL)
# The journal's recorder is the controls' own (ZelJournalRecorder.cpp): it holds events, and
# only observes the journal through its forwarded functions.
list(REMOVE_ITEM ZEL_CLASSES ZelJournalRecorder)

string(REPLACE "|" ";" objects "${OBJECTS}")
zel_nm_lines(${NM} "-C;--defined-only;${objects}" lines)

# Splits a demangled parameter list at its top-level commas.
function(zel_split_parameters text out)
  set(parameters "")
  set(current "")
  set(depth 0)
  string(LENGTH "${text}" length)
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${text}" ${i} 1 c)
    if(c STREQUAL "<" OR c STREQUAL "(")
      math(EXPR depth "${depth} + 1")
    elseif(c STREQUAL ">" OR c STREQUAL ")")
      math(EXPR depth "${depth} - 1")
    endif()
    if(c STREQUAL "," AND depth EQUAL 0)
      string(STRIP "${current}" current)
      list(APPEND parameters "${current}")
      set(current "")
    else()
      string(APPEND current "${c}")
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  string(STRIP "${current}" current)
  if(NOT current STREQUAL "")
    list(APPEND parameters "${current}")
  endif()
  set(${out} "${parameters}" PARENT_SCOPE)
endfunction()

set(entries "")
foreach(line ${lines})
  if(NOT line MATCHES "^[0-9a-fA-F]+ T (.+)$")
    continue()
  endif()
  string(REPLACE "[abi:cxx11]" "" symbol "${CMAKE_MATCH_1}")
  if(symbol MATCHES "^([A-Za-z_0-9]+)::([A-Za-z_0-9]+)\\((.*)\\)( const)?$")
    set(class ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    set(parameters "${CMAKE_MATCH_3}")
    set(constness "${CMAKE_MATCH_4}")
    if(NOT class IN_LIST ZEL_CLASSES OR name STREQUAL class OR "${class}::${name}" IN_LIST ZEL_PRIVATES)
      continue()
    endif()
    if("${class}::${name}" IN_LIST ZEL_STATICS)
      set(kind static)
    else()
      set(kind member)
    endif()
  elseif(symbol MATCHES "^([A-Za-z_0-9]+)\\((.*)\\)$")
    set(class "")
    set(name ${CMAKE_MATCH_1})
    set(parameters "${CMAKE_MATCH_2}")
    set(constness "")
    if(NOT name IN_LIST ZEL_FUNCTIONS)
      continue()
    endif()
    set(kind free)
  else()
    continue()
  endif()
  list(APPEND entries "${kind}|${class}|${name}|${constness}|${parameters}")
endforeach()
list(REMOVE_DUPLICATES entries)
list(SORT entries)
list(LENGTH entries count)
if(count EQUAL 0)
  message(FATAL_ERROR "the stand-in's objects define no control")
endif()

set(includes "")
file(GLOB headers RELATIVE ${CONTROLS} ${CONTROLS}/*.h)
list(REMOVE_ITEM headers ZelControlChannel.h)
foreach(header ${headers})
  string(APPEND includes "#include \"${header}\"\n")
endforeach()

set(slots "")
set(forwarders "")
set(index 0)
foreach(entry ${entries})
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 kind)
  list(GET entry 1 class)
  list(GET entry 2 name)
  list(GET entry 3 constness)
  list(GET entry 4 parameters)
  string(REPLACE "@" ";" parameters "${parameters}")
  zel_split_parameters("${parameters}" types)

  set(declared "")   # the parameters as the definitions take them
  set(passed "")     # forwarded as they came
  set(probes "")     # std::declval of each, for the return type
  set(slot_types "") # the slot function's parameter types
  set(i 0)
  foreach(type ${types})
    list(APPEND declared "Id<${type}> a${i}")
    list(APPEND passed "static_cast<Id<${type}>&&>(a${i})")
    list(APPEND probes "std::declval<${type}>()")
    list(APPEND slot_types "Id<${type}>")
    math(EXPR i "${i} + 1")
  endforeach()
  # A member's slot takes the object first: the stand-in's slot calls the member on it.
  set(lambda_params ${declared})
  set(arguments ${passed})
  set(slot_params ${slot_types})
  if(kind STREQUAL "member")
    list(PREPEND lambda_params "${class}${constness}* self")
    list(PREPEND arguments "this")
    list(PREPEND slot_params "${class}${constness}*")
  endif()
  list(JOIN declared ", " declared)
  list(JOIN passed ", " passed)
  list(JOIN probes ", " probes)
  list(JOIN lambda_params ", " lambda_params)
  list(JOIN arguments ", " arguments)
  list(JOIN slot_params ", " slot_params)

  if(kind STREQUAL "free")
    set(call "::${name}(${probes})")
    set(body "::${name}(${passed})")
    set(defined "${name}")
  elseif(kind STREQUAL "static")
    set(call "${class}::${name}(${probes})")
    set(body "${class}::${name}(${passed})")
    set(defined "${class}::${name}")
  else()
    set(call "std::declval<${class}${constness}&>().${name}(${probes})")
    set(body "self->${name}(${passed})")
    set(defined "${class}::${name}")
  endif()

  # The stand-in's slot: a plain function calling its definition.
  string(APPEND slots "    // ${index}: ${defined}\n"
         "    reinterpret_cast<ZelControlSlot>(+[](${lambda_params}) -> decltype(auto) { return ${body}; }),\n")

  # The controls' definition: the same signature, calling the slot.
  string(APPEND forwarders
         "auto ${defined}(${declared})${constness} -> decltype(${call}) {\n"
         "  using Slot = auto (*)(${slot_params}) -> decltype(${call});\n"
         "  return reinterpret_cast<Slot>(ZelControlSlotAt(${index}))(${arguments});\n"
         "}\n\n")
  math(EXPR index "${index} + 1")
endforeach()

set(table_text [=[
// Written by the build (platform/controls/ZelControlForwarders.cmake): do not edit.
// The stand-in's slots for the host controls' library, offered to it when both are loaded.
#include <utility>

#include "ZelControlChannel.h"
@includes@
extern "C" __attribute__((weak)) void ZelControlsAttachStandIn(const ZelControlSlot* slots, int count);

namespace {
template <typename T>
using Id = T;

const ZelControlSlot kSlots[] = {
@slots@};

const bool g_Offered = [] {
  if (&ZelControlsAttachStandIn) ZelControlsAttachStandIn(kSlots, @count@);
  return true;
}();
}  // namespace
]=])
set(forwarders_text [=[
// Written by the build (platform/controls/ZelControlForwarders.cmake): do not edit.
// The host controls, each calling the stand-in's definition through its slot.
#include <utility>

#include "ZelControlChannel.h"
@includes@
namespace {
template <typename T>
using Id = T;
}  // namespace

extern const int kZelControlSlotCount = @count@;

@forwarders@]=])
# Written only when they change, so that a build that changes nothing compiles nothing again.
foreach(pair "table_text|${TABLE}" "forwarders_text|${FORWARDERS}")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 variable)
  list(GET pair 1 path)
  string(CONFIGURE "${${variable}}" text @ONLY)
  string(REPLACE "@" ";" text "${text}")
  file(CONFIGURE OUTPUT ${path} CONTENT "${text}" @ONLY)
endforeach()
