# Every relative link of the README and of docs/*.md names a file that is
# there, and a #heading that the page it names has, as GitHub makes the
# anchors: the heading in lower case, spaces turned to hyphens, other
# punctuation dropped. A page moved or a heading renamed breaks a link
# without a word otherwise.
#   cmake -DSOURCE_DIR=... -P cmake/docs_links.cmake
cmake_minimum_required(VERSION 3.21)
file(GLOB pages ${SOURCE_DIR}/README.md ${SOURCE_DIR}/docs/*.md)
set(faults)

function(anchors_of page out)
  file(STRINGS ${page} headings REGEX "^#+ ")
  set(anchors)
  foreach(heading IN LISTS headings)
    string(REGEX REPLACE "^#+ +" "" anchor "${heading}")
    string(TOLOWER "${anchor}" anchor)
    string(REGEX REPLACE "[^a-z0-9 _-]" "" anchor "${anchor}")
    string(REPLACE " " "-" anchor "${anchor}")
    list(APPEND anchors "${anchor}")
  endforeach()
  set(${out} "${anchors}" PARENT_SCOPE)
endfunction()

foreach(page IN LISTS pages)
  file(READ ${page} text)
  string(REGEX REPLACE "```[^`]*```" "" text "${text}")  # code, whose brackets are no links
  get_filename_component(dir ${page} DIRECTORY)
  file(RELATIVE_PATH shown ${SOURCE_DIR} ${page})
  # Brackets would bind a CMake list's items together: ](x) becomes }(x).
  string(REPLACE "[" "{" text "${text}")
  string(REPLACE "]" "}" text "${text}")
  string(REGEX MATCHALL "}\\([^) \n;]+\\)" links "${text}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^}\\((.*)\\)$" "\\1" target "${link}")
    if(target MATCHES "^[a-z]+:")
      continue()  # another site's
    endif()
    string(REGEX MATCH "#.*$" anchor "${target}")
    string(REGEX REPLACE "#.*$" "" file "${target}")
    if(file STREQUAL "")
      set(named ${page})
    else()
      set(named ${dir}/${file})
    endif()
    if(NOT EXISTS ${named})
      list(APPEND faults "${shown}: ${target}: no such file")
    elseif(NOT anchor STREQUAL "")
      string(SUBSTRING "${anchor}" 1 -1 anchor)
      anchors_of(${named} anchors)
      if(NOT anchor IN_LIST anchors)
        list(APPEND faults "${shown}: ${target}: no such heading")
      endif()
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" faults)
  message(FATAL_ERROR "${faults}")
endif()
