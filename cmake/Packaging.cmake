# The installation and the Debian package:
#   cmake --build --preset release --target package   ->  talven_3.00-1_amd64.deb
#
# The program, its desktop part (talven_desktop.so, which it opens for the
# windows and printers), its other parts (talven_gui.so, talven_metafile.so,
# talven_workbook.so, talven_odbc.so, talven_barcode.so: rich text and PNG
# pictures, metafile pictures, workbooks, ODBC, barcodes), the module, the two
# sheet templates (报表/) with the example of 报表/示例/ and Qt's
# Chinese translation (translations/) are installed together into
# /usr/libexec/talven,
# laid out as the build's home folder: the module finds the templates beside
# the host program, and both find the translation beside themselves.
# /usr/bin/talven links to the program there. An installation's own files
# (ini file, database, photographs) live in a folder the user names with
# --home, as that folder is read-only. The folder is in libexec rather than
# lib: CPack gives a package with a shared object under /usr/lib ldconfig
# calls in maintainer scripts, which a module nobody links needs not, and
# with a postrm apt-get remove would leave the package's entry behind in
# dpkg's database.

set(TALVEN_INSTALL_DIR "libexec/talven")

# Qt's Simplified Chinese translation of its own texts, shipped with the
# program (and copied into the build's home folder, so that the build runs as
# it will run installed).
find_file(TALVEN_QT_TRANSLATION qtbase_zh_CN.qm
  PATHS /usr/share/qt6/translations "${CMAKE_INSTALL_PREFIX}/share/qt6/translations"
  NO_DEFAULT_PATH)
if(NOT TALVEN_QT_TRANSLATION)
  message(FATAL_ERROR "qtbase_zh_CN.qm not found: scripts/setup.sh installs qt6-translations-l10n")
endif()
set(talven_translation "${TALVEN_HOME_DIR}/translations/qtbase_zh_CN.qm")
add_custom_command(OUTPUT "${talven_translation}"
  COMMAND "${CMAKE_COMMAND}" -E copy "${TALVEN_QT_TRANSLATION}" "${talven_translation}"
  DEPENDS "${TALVEN_QT_TRANSLATION}"
  COMMENT "Copying Qt's Chinese translation"
  VERBATIM)
add_custom_target(qt_translation ALL DEPENDS "${talven_translation}")

# The manual page and the package's change log, compressed as Debian keeps
# them. The page's section of every command's options is written by the
# program from its option tables (cmake/ManualPage.cmake), and so is the
# bash completion script: neither can drift from what the commands take.
set(talven_manpage_text "${CMAKE_BINARY_DIR}/packaging/talven.1")
set(talven_manpage "${CMAKE_BINARY_DIR}/packaging/talven.1.gz")
add_custom_command(OUTPUT "${talven_manpage}" "${talven_manpage_text}"
  COMMAND "${CMAKE_COMMAND}" "-DPROGRAM=$<TARGET_FILE:talven>" "-DSOURCE=${PROJECT_SOURCE_DIR}/packaging/talven.1"
          "-DOUTPUT=${talven_manpage_text}" -P "${PROJECT_SOURCE_DIR}/cmake/ManualPage.cmake"
  COMMAND sh -c "gzip -9n < '${talven_manpage_text}' > '${talven_manpage}'"
  DEPENDS talven "${PROJECT_SOURCE_DIR}/packaging/talven.1" "${PROJECT_SOURCE_DIR}/cmake/ManualPage.cmake"
  COMMENT "Writing the manual page"
  VERBATIM)
add_custom_target(manpage ALL DEPENDS "${talven_manpage}")
set(talven_completion "${CMAKE_BINARY_DIR}/packaging/talven.bash")
add_custom_command(OUTPUT "${talven_completion}"
  COMMAND sh -c "'$<TARGET_FILE:talven>' completion bash > '${talven_completion}'"
  DEPENDS talven
  COMMENT "Writing the bash completion script"
  VERBATIM)
add_custom_target(bash_completion ALL DEPENDS "${talven_completion}")
set(talven_changelog "${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz")
add_custom_command(OUTPUT "${talven_changelog}"
  COMMAND sh -c "gzip -9n < '${PROJECT_SOURCE_DIR}/packaging/changelog.Debian' > '${talven_changelog}'"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/changelog.Debian"
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS "${talven_changelog}")
# /usr/bin/talven -> ../libexec/talven/talven (installed as the link it is).
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/packaging/bin")
file(CREATE_LINK "../${TALVEN_INSTALL_DIR}/talven" "${CMAKE_BINARY_DIR}/packaging/bin/talven" SYMBOLIC)

install(TARGETS talven RUNTIME DESTINATION "${TALVEN_INSTALL_DIR}")
get_property(talven_part_targets GLOBAL PROPERTY TALVEN_PART_TARGETS)
install(TARGETS TALVENDLL talven_desktop ${talven_part_targets} LIBRARY DESTINATION "${TALVEN_INSTALL_DIR}")
install(FILES "${TALVEN_HOME_DIR}/报表/笔试考场清单打印.frf" "${TALVEN_HOME_DIR}/报表/笔试考场清单打印(相片).frf"
  DESTINATION "${TALVEN_INSTALL_DIR}/报表")
install(FILES "${TALVEN_HOME_DIR}/报表/示例/笔试考场清单打印(条码).frf" DESTINATION "${TALVEN_INSTALL_DIR}/报表/示例")
install(FILES "${talven_translation}" DESTINATION "${TALVEN_INSTALL_DIR}/translations")
install(FILES "${CMAKE_BINARY_DIR}/packaging/bin/talven" DESTINATION bin)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/talven.desktop" DESTINATION share/applications)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/talven-design.desktop" DESTINATION share/applications)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/talven-48.png" DESTINATION share/icons/hicolor/48x48/apps
  RENAME talven.png)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/talven-256.png" DESTINATION share/icons/hicolor/256x256/apps
  RENAME talven.png)
install(FILES "${talven_manpage}" DESTINATION share/man/man1)
install(FILES "${talven_completion}" DESTINATION share/bash-completion/completions RENAME talven)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/copyright" DESTINATION share/doc/talven)
install(FILES "${talven_changelog}" DESTINATION share/doc/talven)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides" DESTINATION share/lintian/overrides RENAME talven)

# The package's version is the module's, as GetVersion reports it.
file(STRINGS "${PROJECT_SOURCE_DIR}/src/base/version.h" talven_version_line REGEX "kModuleVersion\\[\\] = ")
string(REGEX REPLACE ".*\"([^\"]+)\".*" "\\1" talven_version "${talven_version_line}")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talven)
set(CPACK_PACKAGE_VERSION "${talven_version}")
set(CPACK_PACKAGE_CONTACT "talven developers <dev@talven.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sign-in sheets of written-exam rooms")
set(CPACK_PACKAGE_DESCRIPTION [=[
The sign-in sheet module of an exam-administration program and its host:
pick a test centre and a range of its written-exam rooms, and print their
sign-in sheets, plain or with the candidates' photographs; preview them,
save them as a prepared report or export them to a workbook. The module
carries a band-oriented report engine of its own; talven print makes the
same sheets from the command line.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program and the module link, as dpkg-shlibdeps finds
# them; what they load by name is not seen there: the fonts the templates
# and windows name (宋体, 黑体, Arial … through the face table) and the
# faces that hold the names beyond GBK (Hanazono for Extensions A and B;
# Noto's CJK faces are the last resort).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-arphic-uming, fonts-wqy-zenhei, fonts-liberation2, fonts-hanazono")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-odbc, libsqliteodbc")
set(CPACK_STRIP_FILES ON)
set(CPACK_TALVEN_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/CPackStrip.cmake")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/CPackLocale.cmake")
include(CPack)
