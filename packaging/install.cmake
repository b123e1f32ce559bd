# What `cmake --install` and the Debian package put beside the programs: manual pages, shell
# completion, the AppStream metainfo, the translations, the package's own documents.
# Included from the top-level CMakeLists.txt after the programs.

set(OSTREL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(_out ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_out})
# The release date goes with project()'s version into the metainfo and the changelog.
set(OSTREL_RELEASE_DATE 2026-12-17)
set(OSTREL_RELEASE_DATE_RFC2822 "Thu, 17 Dec 2026 12:00:00 +0000")

# Manual pages: scdoc sources, readable as they are in the repository.
find_program(SCDOC_PROGRAM scdoc)
if(NOT SCDOC_PROGRAM)
  message(FATAL_ERROR "scdoc (Debian package scdoc) writes the manual pages; "
                      "scripts/install-deps.sh installs it")
endif()
set(_pages ostrel.1)
if(OSTREL_GUI)
  list(APPEND _pages ostrel-test.1)
endif()
set(_page_files)
foreach(_page ${_pages})
  add_custom_command(
    OUTPUT ${_out}/${_page} ${_out}/${_page}.gz
    COMMAND sh -c "'${SCDOC_PROGRAM}' < '${OSTREL_PACKAGING_DIR}/${_page}.scd' > '${_page}'"
    COMMAND gzip -9nkf ${_page}
    DEPENDS ${OSTREL_PACKAGING_DIR}/${_page}.scd
    WORKING_DIRECTORY ${_out}
    VERBATIM)
  list(APPEND _page_files ${_out}/${_page} ${_out}/${_page}.gz)
  install(FILES ${_out}/${_page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_target(manpages ALL DEPENDS ${_page_files})

# Shell completion, written by the program from its own table of commands.
add_custom_command(
  OUTPUT ${_out}/ostrel.bash ${_out}/_ostrel
  COMMAND sh -c "'$<TARGET_FILE:ostrel>' completion bash > ostrel.bash"
  COMMAND sh -c "'$<TARGET_FILE:ostrel>' completion zsh > _ostrel"
  DEPENDS ostrel
  WORKING_DIRECTORY ${_out}
  VERBATIM)
add_custom_target(completion ALL DEPENDS ${_out}/ostrel.bash ${_out}/_ostrel)
install(FILES ${_out}/ostrel.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME ostrel)
install(FILES ${_out}/_ostrel DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

if(OSTREL_GUI)
  configure_file(${OSTREL_PACKAGING_DIR}/org.ostrel.ostrel_test.metainfo.xml
                 ${_out}/org.ostrel.ostrel_test.metainfo.xml @ONLY)
  install(FILES ${_out}/org.ostrel.ostrel_test.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
  # The desktop tool's compiled translations: qt_add_translations(... QM_FILES_OUTPUT_VARIABLE
  # OSTREL_QM_FILES) before this file is included fills the list; the tool looks for them in
  # OSTREL_TRANSLATIONS_DIR.
  set(OSTREL_TRANSLATIONS_DIR ${CMAKE_INSTALL_DATADIR}/ostrel/translations)
  if(OSTREL_QM_FILES)
    install(FILES ${OSTREL_QM_FILES} DESTINATION ${OSTREL_TRANSLATIONS_DIR})
  endif()
endif()

# The package's own documents, where Debian keeps them.
configure_file(${OSTREL_PACKAGING_DIR}/changelog ${_out}/changelog @ONLY)
add_custom_command(
  OUTPUT ${_out}/changelog.gz
  COMMAND gzip -9nkf changelog
  DEPENDS ${_out}/changelog
  WORKING_DIRECTORY ${_out}
  VERBATIM)
add_custom_target(package_docs ALL DEPENDS ${_out}/changelog.gz)
install(FILES ${OSTREL_PACKAGING_DIR}/copyright ${_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
