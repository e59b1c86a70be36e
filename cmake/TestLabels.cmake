cmake_policy(VERSION 3.25)

# The ctest labels of GoogleTest cases, read from their sources (included by CMake and, through the
# test programs' include files, by ctest itself):
#   signed-in  the case, its fixture or a helper it calls runs the local data server (a demo market
#              of tests/support/DemoServer.h, a terminal signed in on one by SignedInDemo.h, or a
#              dataserver::DataServer of its own);
#   view       the other cases of the folders from the main window up (shell/ and above, app/);
#   unit       the other cases of the folders below it and of tools/: the one-minute loop.
# The fuzz replays are labelled `fuzz` and the tour's checks `tour` where they are registered.

# What makes a case signed-in wherever a source names it.
set(VT_SIGNED_IN_MARKS DemoServer SignedInDemo DataServer)

# Sets out to the names (fixtures, helpers, cases as Suite.Case) of `sources` that run the data
# server: a top-level block (a class, a function, a case) that names a mark, or that names
# another such block, counts.
function(vt_signed_in_names sources out)
  set(blocks)
  foreach(source IN LISTS sources)
    file(READ "${source}" text)
    # One list element per top-level block: a line at the left margin that opens a case, a class
    # or a function starts one (a class's access labels stand there too, inside it).
    string(REPLACE ";" "," text "${text}")
    string(REPLACE "[" "(" text "${text}")
    string(REPLACE "]" ")" text "${text}")
    string(REGEX REPLACE "\n((public|protected|private)( slots| Q_SLOTS)?|signals|Q_SIGNALS):" "\n \\1:"
           text "${text}")
    string(REGEX REPLACE "\n([A-Za-z_])" "\n;\\1" text "${text}")
    list(APPEND blocks ${text})
  endforeach()
  set(names)
  set(marks ${VT_SIGNED_IN_MARKS})
  set(found TRUE)
  while(found)
    set(found FALSE)
    list(JOIN marks "|" alternatives)
    foreach(block IN LISTS blocks)
      if(NOT " ${block}" MATCHES "[^A-Za-z0-9_](${alternatives})[^A-Za-z0-9_]")
        continue()
      endif()
      set(name)
      if(block MATCHES "^TEST[A-Z_]*\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\)")
        set(name "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
      elseif(block MATCHES "^(class|struct) +([A-Za-z0-9_]+)[^A-Za-z0-9_;]")
        set(name "${CMAKE_MATCH_2}")
      elseif(block MATCHES "^[^\n(=]*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\\(")
        set(name "${CMAKE_MATCH_1}")
      endif()
      if(name AND NOT name IN_LIST names)
        list(APPEND names "${name}")
        if(NOT name MATCHES "\\.")
          list(APPEND marks "${name}")
        endif()
        set(found TRUE)
      endif()
    endforeach()
  endwhile()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The label of one ctest name ("Suite.Case", "Prefix/Suite.Case/3", "Suite.Case<int>" or an extra
# run named "Suite.Anything") given the signed-in names and the folder's own label.
function(vt_case_label test signed_in folder_label out)
  string(REGEX REPLACE "^[A-Za-z0-9_]+/" "" name "${test}")
  string(REGEX REPLACE "[/<].*$" "" name "${name}")
  string(REGEX REPLACE "\\..*$" "" suite "${name}")
  if(name IN_LIST signed_in OR suite IN_LIST signed_in)
    set(${out} signed-in PARENT_SCOPE)
  else()
    set(${out} ${folder_label} PARENT_SCOPE)
  endif()
endfunction()

# Labels every test of `tests` (ctest names) from `sources`.
function(vt_label_cases tests sources folder_label)
  vt_signed_in_names("${sources}" signed_in)
  foreach(test IN LISTS tests)
    vt_case_label("${test}" "${signed_in}" ${folder_label} label)
    set_tests_properties("${test}" PROPERTIES LABELS ${label})
  endforeach()
endfunction()
