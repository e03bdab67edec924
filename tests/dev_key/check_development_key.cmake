# Configure-time announcement of a development update key: a key with its
# secret beside it is announced, the maker's key on its own is not.
include(${SOURCE_DIR}/cmake/DevelopmentKey.cmake)
set(work ${WORK_DIR}/development-key-check)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/dev ${work}/release)
file(WRITE ${work}/dev/update-pubkey.txt "cHVibGlj\n")
file(WRITE ${work}/dev/update.key "secret\n")
file(WRITE ${work}/release/update-pubkey.txt "cHVibGlj\n")

foreach(case dev release)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -DPUBKEY=${work}/${case}/update-pubkey.txt
            -P ${CMAKE_CURRENT_LIST_DIR}/announce_development_key.cmake
    ERROR_VARIABLE said_${case} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the check failed to run for the ${case} key: ${said_${case}}")
  endif()
endforeach()
if(NOT said_dev MATCHES "is[ \n]+a[ \n]+development[ \n]+key")
  message(FATAL_ERROR "a key with its secret beside it was not announced: ${said_dev}")
endif()
if(said_release MATCHES "development")
  message(FATAL_ERROR "the maker's key was announced as a development key: ${said_release}")
endif()
file(REMOVE_RECURSE ${work})
