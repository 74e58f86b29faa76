# Installation under a prefix: the programs in bin, the font and help files in share/optigrad
# (the installed counterpart of the build tree's data folder), a desktop entry and
# the documentation that must travel with the font data.
# The destinations are fixed: the program looks for its data at ../share/optigrad
# from its own directory (support/fileutil DataDir).
install(TARGETS optigrad gradtable optigrad-send RUNTIME DESTINATION bin)
install(DIRECTORY ${OPTIGRAD_FONT_DIR}/ DESTINATION share/optigrad
  FILES_MATCHING PATTERN "*.ZOL")
install(FILES ${OPTIGRAD_HELP_FILE} DESTINATION share/optigrad)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/optigrad.desktop DESTINATION share/applications)
install(FILES ${OPTIGRAD_ICON_FILE} DESTINATION share/icons/hicolor/48x48/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/hershey-fonts.txt
  DESTINATION share/doc/optigrad)
# The README's pictures and the acknowledgements where its links point.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/screens ${PROJECT_SOURCE_DIR}/docs/scaling
  DESTINATION share/doc/optigrad/docs)
install(FILES ${PROJECT_SOURCE_DIR}/docs/hershey-fonts.txt DESTINATION share/doc/optigrad/docs)
# The manual pages and gradtable's shell completion, made from the programs' --help.
install(FILES ${OPTIGRAD_MAN_DIR}/optigrad.1.gz ${OPTIGRAD_MAN_DIR}/gradtable.1.gz
  ${OPTIGRAD_MAN_DIR}/optigrad-send.1.gz
  DESTINATION share/man/man1)
install(FILES ${OPTIGRAD_COMPLETION_DIR}/gradtable DESTINATION share/bash-completion/completions)
