# Where make install puts the suite: the programs under the prefix, the filter entry and the
# PPD files where the system's CUPS looks for them, the system configuration and its directories.

# CUPS's own directories, as cups-config names them (Debian: /usr/lib/cups, /usr/share/cups).
find_program(QF_CUPS_CONFIG cups-config)
set(QF_CUPS_SERVERBIN_DEFAULT /usr/lib/cups)
set(QF_CUPS_DATADIR_DEFAULT /usr/share/cups)
if(QF_CUPS_CONFIG)
  execute_process(COMMAND ${QF_CUPS_CONFIG} --serverbin OUTPUT_VARIABLE QF_CUPS_SERVERBIN_DEFAULT
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${QF_CUPS_CONFIG} --datadir OUTPUT_VARIABLE QF_CUPS_DATADIR_DEFAULT
    OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
set(QF_CUPS_SERVERBIN ${QF_CUPS_SERVERBIN_DEFAULT} CACHE PATH "CUPS's program directory")
set(QF_CUPS_DATADIR ${QF_CUPS_DATADIR_DEFAULT} CACHE PATH "CUPS's data directory")
set(QF_SYSCONF_DIR /etc/quillforge CACHE PATH "Where the system configuration goes")

# The programs.
install(TARGETS quillforge-nogui gsmorv qffilter quillforge-userdaemon quillforge-composer
  RUNTIME DESTINATION bin)
install(TARGETS anytoquillforge RUNTIME DESTINATION ${QF_CUPS_SERVERBIN}/filter)
# The PPD file of every bundled printer, in the model directory that lpinfo -m lists.
install(DIRECTORY ${CMAKE_BINARY_DIR}/data/ppd/ DESTINATION ${QF_CUPS_DATADIR}/model/quillforge
  FILES_MATCHING PATTERN "*.ppd")
# The driver data with the colour profiles and the demo photo made at build time.
install(DIRECTORY ${QF_RUNTIME_DIR}/share/ DESTINATION share/quillforge)

# The system configuration names the install prefix given at install time; the directories it
# names are made, those that the filter (user lp) and every user's programs write to open to
# all (sticky, as /tmp).
install(CODE "
  set(QF_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(QF_SYSCONF_DIR \"${QF_SYSCONF_DIR}\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/system-install.cfg.in\"
    \"\$ENV{DESTDIR}${QF_SYSCONF_DIR}/system.cfg\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}${QF_SYSCONF_DIR}/system.cfg\")
  foreach(dir /var/spool/quillforge \${CMAKE_INSTALL_PREFIX}/share/doc/quillforge
              \${CMAKE_INSTALL_PREFIX}/share/quillforge/lib)
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${dir}\")
  endforeach()
  foreach(dir /var/log/quillforge /var/lib/quillforge /var/lib/quillforge/ink
              /var/spool/quillforge/socket /var/spool/quillforge/temp)
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${dir}\")
    execute_process(COMMAND chmod 1777 \"\$ENV{DESTDIR}\${dir}\")
  endforeach()
")
