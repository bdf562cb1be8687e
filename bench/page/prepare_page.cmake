# Writes a page folder for the page bench: the page of ui/ (SOURCE_DIR) or of
# ui/ at a git revision (REVISION, read from the repository at SOURCE_DIR),
# with the probe script loaded after main.js.
#
#   cmake -DSOURCE_DIR=... [-DREVISION=...] -DPROBE=... -DOUT=... -P prepare_page.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
if(REVISION)
  execute_process(COMMAND git -C ${SOURCE_DIR} archive --format=tar ${REVISION} ui
                  COMMAND tar -x --strip-components=1 -C ${OUT}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "no page at ${REVISION}: ${status}")
  endif()
else()
  file(COPY ${SOURCE_DIR}/ui/ DESTINATION ${OUT})
endif()

file(COPY_FILE ${PROBE} ${OUT}/bench-probe.js)
file(READ ${OUT}/index.html page)
string(FIND "${page}" "<script src=\"main.js\"></script>" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${OUT}/index.html loads no main.js")
endif()
string(REPLACE "<script src=\"main.js\"></script>"
               "<script src=\"main.js\"></script>\n  <script src=\"bench-probe.js\"></script>" page "${page}")
file(WRITE ${OUT}/index.html "${page}")
