# Writes OUTPUT, a C++ header that holds the text of INPUT as the string
# sim::NAME, so that a file of the source tree (the flipbook page) is
# edited as itself and still built into the program. Every byte is
# written as a \x escape, so no text in the file can end the literal.
#
#   cmake -DINPUT=file -DOUTPUT=header -DNAME=identifier -P embed_text.cmake
file(READ "${INPUT}" hex HEX)
# 24 bytes a line, each as \xNN, each line a string literal.
string(REPEAT "." 48 line_of_hex)
string(REGEX REPLACE "(${line_of_hex})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
string(REGEX REPLACE "([^\n]+)" "    \"\\1\"" lines "${escaped}")
if(NOT lines MATCHES "\n$")
  string(APPEND lines "\n")
endif()
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
  "// Made at build time from ${input_name}: edit that file, not this one.\n"
  "#pragma once\n\nnamespace sim {\n\ninline constexpr char ${NAME}[] =\n"
  "${lines}    \"\";\n\n} // namespace sim\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
