# Holds every #include of the tree to the layers: a library folder includes only itself and the
# folders below it in VT_LAYERS; app/ includes the libraries; tools/ only the libraries below the
# main window (the terminal's windows and views start there); tests/ also app/ and tools/; bench/
# all of these. An include is resolved as the compiler resolves it: a quoted one beside its file
# first ("../kline/Klinepass.h" from data/ reaches kline/), else from the tree's root, the build's
# include path.
#
#   cmake -DROOT=<tree> -DLAYERS=<a,b,...> -DTOOLS_BELOW=<folder> -P cmake/CheckLayers.cmake
#   cmake ... -DPLANT=<scratch folder> -P cmake/CheckLayers.cmake
# With PLANT it first writes a small tree with one include of each forbidden kind beside allowed
# ones into the scratch folder and fails unless the check finds exactly the planted ones; then it
# checks ROOT.

cmake_minimum_required(VERSION 3.25)

# Sets out to the folders a file of folder `top` may include, given the libraries in order.
function(vt_allowed_tops top libraries tools_below out)
  list(FIND libraries "${top}" at)
  if(at GREATER_EQUAL 0)
    list(SUBLIST libraries 0 ${at} allowed)
    list(APPEND allowed "${top}")
  elseif(top STREQUAL "app")
    set(allowed ${libraries} app)
  elseif(top STREQUAL "tools")
    list(FIND libraries "${tools_below}" below)
    list(SUBLIST libraries 0 ${below} allowed)
    list(APPEND allowed tools)
  elseif(top STREQUAL "tests")
    set(allowed ${libraries} app tools tests)
  elseif(top STREQUAL "bench")
    set(allowed ${libraries} app tools tests bench)
  endif()
  set(${out} "${allowed}" PARENT_SCOPE)
endfunction()

# Sets out to the tree-relative path an include line names, or to nothing when it names no file of
# the tree. A quoted include is looked for beside its file first, as the compiler does: a path with
# a . or .. part is taken from the file's folder, so is a plain one naming a file there; any other,
# and every <...> include, from the tree's root, the build's one include path.
function(vt_included_path root source line out)
  string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*" "\\1" quote "${line}")
  string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"].*" "\\2" path "${line}")
  if(quote STREQUAL "\"")
    get_filename_component(folder "${source}" DIRECTORY)
    cmake_path(SET beside NORMALIZE "${folder}/${path}")
    if(path MATCHES "(^|/)\\.\\.?/" OR EXISTS "${root}/${beside}")
      set(path "${beside}")
    endif()
  endif()
  if(path MATCHES "^\\.\\./")
    set(path "") # outside the tree
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# Sets out to one line per include that breaks the layers: "<file>: <the include line>".
function(vt_layer_faults root libraries tools_below out)
  set(tops ${libraries} app tools tests bench)
  set(faults)
  foreach(top IN LISTS tops)
    if(NOT IS_DIRECTORY "${root}/${top}")
      continue()
    endif()
    vt_allowed_tops("${top}" "${libraries}" "${tools_below}" allowed)
    file(GLOB_RECURSE sources RELATIVE "${root}" "${root}/${top}/*.h" "${root}/${top}/*.hpp"
         "${root}/${top}/*.cpp" "${root}/${top}/*.cc" "${root}/${top}/*.inc")
    foreach(source IN LISTS sources)
      file(STRINGS "${root}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
      foreach(line IN LISTS includes)
        vt_included_path("${root}" "${source}" "${line}" path)
        if(NOT path MATCHES "^([A-Za-z0-9_]+)/")
          continue() # a file at the root, or outside the tree
        endif()
        set(folder "${CMAKE_MATCH_1}")
        # A folder that is none of the tree's own (Qt's, the system's) is not ours to check.
        list(FIND tops "${folder}" ours)
        list(FIND allowed "${folder}" fine)
        if(ours GREATER_EQUAL 0 AND fine LESS 0)
          string(STRIP "${line}" line)
          list(APPEND faults "${source}: ${line}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()

string(REPLACE "," ";" libraries "${LAYERS}")
if(NOT libraries OR NOT TOOLS_BELOW OR NOT ROOT)
  message(FATAL_ERROR "CheckLayers: give ROOT, LAYERS and TOOLS_BELOW")
endif()

if(PLANT)
  # Three libraries, low to high, with tools below the middle one.
  set(planted "${PLANT}/tree")
  file(REMOVE_RECURSE "${planted}")
  file(WRITE "${planted}/low/Low.h" "#pragma once\n#include <vector>\n#include \"QtCore/qglobal.h\"\n")
  file(WRITE "${planted}/mid/Mid.h" "#pragma once\n#include \"low/Low.h\"\n#include \"mid/Other.h\"\n")
  file(WRITE "${planted}/top/Top.cpp" "#include \"mid/Mid.h\"\n#include <low/Low.h>\n")
  file(WRITE "${planted}/low/Up.cpp" "#include \"low/Low.h\"\n  #  include \"top/Top.h\"\n// #include \"mid/Mid.h\"\n")
  file(WRITE "${planted}/mid/Sub/Deep.cpp" "#include <top/Top.h>\n")
  file(WRITE "${planted}/low/Helper.h" "#include \"tests/support/Spin.h\"\n")
  file(WRITE "${planted}/app/Main.cpp" "#include \"top/Top.h\"\n#include \"bench/benchmain.h\"\n")
  file(WRITE "${planted}/tools/Tool.cpp" "#include \"low/Low.h\"\n#include \"tools/x/Y.h\"\n#include \"mid/Mid.h\"\n")
  file(WRITE "${planted}/tests/T.cpp" "#include \"top/Top.h\"\n#include \"tools/x/Y.h\"\n#include \"app/A.h\"\n#include \"bench/B.h\"\n")
  file(WRITE "${planted}/bench/B.cpp" "#include \"tests/support/Spin.h\"\n#include \"top/Top.h\"\n")
  # Quoted includes are looked for beside their file first: a path with . or .. is taken from the
  # file's folder, as is a plain one that names a file there.
  file(WRITE "${planted}/low/Rel.cpp" "#include \"./Low.h\"\n#include \"Low.h\"\n#include \"../top/Top.h\"\n")
  file(WRITE "${planted}/mid/Sub/Rel.cpp" "#include \"../Mid.h\"\n#include \"../../top/Top.h\"\n#include \"../../../top/Top.h\"\n")
  file(WRITE "${planted}/low/top/Near.h" "#pragma once\n")
  file(WRITE "${planted}/low/Near.cpp" "#include \"top/Near.h\"\n")
  file(WRITE "${planted}/tests/Sub/R.cpp" "#include \"../../top/Top.h\"\n#include \"../../bench/B.h\"\n")
  set(expected
      "app/Main.cpp: #include \"bench/benchmain.h\""
      "low/Helper.h: #include \"tests/support/Spin.h\""
      "low/Rel.cpp: #include \"../top/Top.h\""
      "low/Up.cpp: #  include \"top/Top.h\""
      "mid/Sub/Deep.cpp: #include <top/Top.h>"
      "mid/Sub/Rel.cpp: #include \"../../top/Top.h\""
      "tests/Sub/R.cpp: #include \"../../bench/B.h\""
      "tests/T.cpp: #include \"bench/B.h\""
      "tools/Tool.cpp: #include \"mid/Mid.h\"")
  vt_layer_faults("${planted}" "low;mid;top" mid found)
  list(SORT found)
  if(NOT found STREQUAL expected)
    list(JOIN expected "\n  " e)
    list(JOIN found "\n  " f)
    message(FATAL_ERROR "CheckLayers: the planted tree should fail on\n  ${e}\nbut the check found\n  ${f}")
  endif()
  list(LENGTH found n)
  message(STATUS "CheckLayers: the planted tree fails on its ${n} upward includes")
  file(REMOVE_RECURSE "${planted}")
endif()

vt_layer_faults("${ROOT}" "${libraries}" "${TOOLS_BELOW}" faults)
if(faults)
  list(JOIN faults "\n  " f)
  list(JOIN libraries " " l)
  message(FATAL_ERROR "These includes reach a layer above their folder (bottom to top: ${l}; "
                      "tools/ below ${TOOLS_BELOW}/):\n  ${f}")
endif()
message(STATUS "CheckLayers: every include keeps to the layers")
