# Run by ctest whenever it reads the tests, with oled_test_needs set to
# entries TEST:NEED,NEED... (tests/CMakeLists.txt, oled_test_needs()).
# Looks once for each need on this machine, disables every test with a
# need it lacks, and names those tests and what they lack on ctest's
# first lines. Run another way (by hand, or when the machine changes
# after ctest has read the tests) the tests skip themselves, exit status
# 77, with the same reason in their output.
#
# Needs: root; mount-namespace (unshare -m, for the stand-in tree, as root);
# strace (able to trace); any other word is a program on PATH.

# Sets oled_lack_<need> to what the machine lacks of it, empty when it has it.
macro(oled_look_for need)
  set(lack "")
  if("${need}" STREQUAL "root")
    # The effective user of ctest itself, which its tests inherit.
    file(STRINGS /proc/self/status uid REGEX "^Uid:")
    string(REGEX REPLACE "^Uid:[ \t]+[0-9]+[ \t]+([0-9]+).*" "\\1" uid "${uid}")
    if(NOT uid STREQUAL "0")
      set(lack "root (running as uid ${uid})")
    endif()
  elseif("${need}" STREQUAL "mount-namespace")
    find_program(oled_unshare unshare)
    if(NOT DEFINED oled_lack_root)
      oled_look_for(root)
      set(lack "")
    endif()
    if(NOT oled_lack_root STREQUAL "")
      # Only root may make one: lacking root says it all.
    elseif(NOT oled_unshare)
      set(lack "unshare (util-linux)")
    else()
      execute_process(COMMAND ${oled_unshare} -m --propagation private true
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error ERROR_STRIP_TRAILING_WHITESPACE)
      if(NOT status EQUAL 0)
        set(lack "a private mount namespace (unshare -m: ${error})")
      endif()
    endif()
  elseif("${need}" STREQUAL "strace")
    find_program(oled_strace strace)
    if(NOT oled_strace)
      set(lack "strace (apt-get install strace)")
    else()
      execute_process(COMMAND ${oled_strace} -qq -o /dev/null true
        RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE error ERROR_STRIP_TRAILING_WHITESPACE)
      if(NOT status EQUAL 0)
        set(lack "strace able to trace (${error})")
      endif()
    endif()
  else()
    find_program(oled_program_${need} ${need})
    if(NOT oled_program_${need})
      set(lack "${need} (apt-get install ${need})")
    endif()
  endif()
  set(oled_lack_${need} "${lack}")
endmacro()

set(oled_not_run "")
foreach(entry IN LISTS oled_test_needs)
  string(FIND "${entry}" ":" colon REVERSE)
  string(SUBSTRING "${entry}" 0 ${colon} test)
  math(EXPR colon "${colon} + 1")
  string(SUBSTRING "${entry}" ${colon} -1 needs)
  string(REPLACE "," ";" needs "${needs}")
  set(lacks "")
  foreach(need IN LISTS needs)
    if(NOT DEFINED oled_lack_${need})
      oled_look_for(${need})
    endif()
    if(NOT oled_lack_${need} STREQUAL "")
      list(APPEND lacks "${oled_lack_${need}}")
    endif()
  endforeach()
  if(lacks)
    set_tests_properties("${test}" PROPERTIES DISABLED TRUE)
    list(JOIN lacks ", " lacks)
    string(APPEND oled_not_run "\n  ${test}: needs ${lacks}")
  endif()
endforeach()
if(oled_not_run)
  message(NOTICE "Not run on this machine, for want of what they need:${oled_not_run}")
endif()
