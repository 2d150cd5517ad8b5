# Renders a manual page as plain UTF-8 text with CR LF lines, for the Windows .zip:
#   cmake -DGROFF=... -DPAGE=docs/quorvel-pages.1 -DOUT=quorvel-pages.txt -P cmake/manual-text.cmake
# No bold, underline or overstriking, no hyphenation, 78 columns.
execute_process(
  COMMAND ${GROFF} -t -man -Tutf8 -rHY=0 -rLL=78n -P-c -P-b -P-u -P-o ${PAGE}
  OUTPUT_VARIABLE text RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "groff could not render ${PAGE}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
