# Run by cpack once the package's files are staged and stripped (CPACK_PRE_BUILD_SCRIPTS): the
# compiler's .comment section says nothing at run time, so it goes, as in Debian's own packages.
find_program(OBJCOPY objcopy REQUIRED)
file(GLOB programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND ${OBJCOPY} --remove-section=.comment ${program}
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
