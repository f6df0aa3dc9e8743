# Writes the package's copyright file in the machine-readable form: the program's own
# licence, and the licences of what its built-in page carries from npm (Preact and the two
# typefaces), their texts read from the installed modules so they never go stale.
#   cmake -DOUTPUT=... -DMODULES=web/node_modules -DLICENSE=... -DCONTACT=... -P copyright.cmake

# A licence text as a copyright file holds it: each line indented by one space, blank lines
# as " .".
function(licence_paragraph file out)
  file(READ "${file}" raw)
  string(REPLACE ";" "\\;" raw "${raw}")
  string(REGEX REPLACE "\r?\n" ";" lines "${raw}")
  set(text "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" stripped)
    if(stripped STREQUAL "")
      string(APPEND text " .\n")
    else()
      string(REGEX REPLACE "[ \t]+$" "" line "${line}")
      string(APPEND text " ${line}\n")
    endif()
  endforeach()
  # No trailing " ." lines.
  string(REGEX REPLACE "( \\.\n)+$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The OFL's own text, without the copyright lines the font's LICENSE file puts above it.
function(ofl_text file out)
  file(READ "${file}" raw)
  string(FIND "${raw}" "This Font Software is licensed" start)
  string(SUBSTRING "${raw}" ${start} -1 raw)
  file(WRITE "${OUTPUT}.ofl" "${raw}")
  licence_paragraph("${OUTPUT}.ofl" text)
  file(REMOVE "${OUTPUT}.ofl")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(preact "${MODULES}/preact/LICENSE")
set(jakarta "${MODULES}/@fontsource-variable/plus-jakarta-sans/LICENSE")
set(fraunces "${MODULES}/@fontsource/fraunces/LICENSE")
foreach(file "${preact}" "${jakarta}" "${fraunces}")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "${file} is missing: run scripts/setup.sh (npm ci in web/)")
  endif()
endforeach()
licence_paragraph("${preact}" expat)
string(REGEX REPLACE "^ The MIT License \\(MIT\\)\n \\.\n Copyright[^\n]*\n \\.\n" "" expat "${expat}")
ofl_text("${jakarta}" ofl)

file(WRITE "${OUTPUT}" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Zelk
Upstream-Contact: ${CONTACT}

Files: *
Copyright: 2027 Zelk team
License: ${LICENSE}

Files: web/node_modules/preact/*
Copyright: 2015-present Jason Miller
License: Expat

Files: web/node_modules/@fontsource-variable/plus-jakarta-sans/*
Copyright: 2020 The Plus Jakarta Sans Project Authors (https://github.com/tokotype/PlusJakartaSans)
License: OFL-1.1

Files: web/node_modules/@fontsource/fraunces/*
Copyright: 2020 The Fraunces Project Authors (github.com/undercasetype/Fraunces)
License: OFL-1.1

License: ${LICENSE}
 No licence to the program's own code is granted by this file: it is given under
 the agreement by which an organisation deploys Zelk to its employees.

License: Expat
${expat}
License: OFL-1.1
${ofl}")
