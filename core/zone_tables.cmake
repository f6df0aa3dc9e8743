# Generates, at configure time, the C++ tables built from the build machine's data:
#   windows_zones_table.cpp  CLDR's Windows key -> IANA zone table (unicode-cldr-core)
#   carried_zones_data.cpp   the compiled tz database built into the program (Windows only)
# Both are made again when their source data changes (a tzdata or CLDR update).
set(ZELK_CLDR_WINDOWS_ZONES /usr/share/unicode/cldr/common/supplemental/windowsZones.xml
    CACHE FILEPATH "CLDR's windowsZones.xml")
set(ZELK_ZONEINFO_DIR /usr/share/zoneinfo CACHE PATH "Compiled tz database carried by Windows builds")
set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${generated})

# --- Windows key -> IANA zone
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZELK_CLDR_WINDOWS_ZONES})
file(STRINGS ${ZELK_CLDR_WINDOWS_ZONES} lines REGEX "<mapZone .*territory=\"001\"")
set(rows "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "other=\"([^\"]+)\"" _ "${line}")
  set(key "${CMAKE_MATCH_1}")
  string(REGEX MATCH "type=\"([^\"]+)\"" _ "${line}")
  list(APPEND rows "    {\"${key}\", \"${CMAKE_MATCH_1}\"},")
endforeach()
list(JOIN rows "\n" rows)
file(CONFIGURE OUTPUT ${generated}/windows_zones_table.cpp CONTENT [=[
// Generated from @ZELK_CLDR_WINDOWS_ZONES@ by core/zone_tables.cmake.
#include <string_view>

namespace zelk::core::windows_zones {
struct Row {
  std::string_view key, zone;
};
extern const Row rows[];
extern const int rowCount;
const Row rows[] = {
@rows@
};
const int rowCount = sizeof rows / sizeof rows[0];
}  // namespace zelk::core::windows_zones
]=] @ONLY)

if(NOT WIN32)
  return()
endif()

# --- the compiled zones, each file's bytes put in by the assembler
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZELK_ZONEINFO_DIR}/tzdata.zi)
file(GLOB_RECURSE names RELATIVE ${ZELK_ZONEINFO_DIR} ${ZELK_ZONEINFO_DIR}/*)
list(SORT names)
set(blobs "")       # canonical path -> label, in order of first use
set(asm "")
set(declarations "")
set(entries "")
set(depends "")
set(count 0)
foreach(name IN LISTS names)
  # Zone names only: not the posix/ and right/ copies, the tables (*.tab, tzdata.zi), the
  # leap-second lists or the machine's own localtime link.
  if(name MATCHES "^(posix|right)/|\\.|^(leapseconds|localtime|posixrules)$")
    continue()
  endif()
  file(REAL_PATH ${ZELK_ZONEINFO_DIR}/${name} real)
  file(READ ${real} magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "545a6966")  # "TZif"
    continue()
  endif()
  file(SHA1 ${real} digest)
  if(NOT DEFINED label_${digest})
    set(label_${digest} zelkZone${count})
    math(EXPR count "${count} + 1")
    set(label ${label_${digest}})
    string(APPEND asm "${label}:\\n.incbin \\\"${real}\\\"\\n${label}End:\\n")
    string(APPEND declarations "extern \"C\" const char ${label}[], ${label}End[];\n")
    list(APPEND depends ${real})
  endif()
  set(label ${label_${digest}})
  string(APPEND entries "    {\"${name}\", ${label}, ${label}End},\n")
endforeach()
file(CONFIGURE OUTPUT ${generated}/carried_zones_data.cpp CONTENT [=[
// Generated from @ZELK_ZONEINFO_DIR@ by core/zone_tables.cmake.
#include "core/carried_zones.h"

asm(".section .rdata,\"dr\"\n@asm@.text\n");
@declarations@
namespace zelk::core {
namespace {
const CarriedZone zones[] = {
@entries@};
}  // namespace

std::span<const CarriedZone> carriedZones() {
  return zones;
}
}  // namespace zelk::core
]=] @ONLY)
set_source_files_properties(${generated}/carried_zones_data.cpp PROPERTIES OBJECT_DEPENDS "${depends}")
