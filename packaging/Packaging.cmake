# Installation: the runnable tree under lib/velmar-studio, links to the
# programs in bin, and what a Linux desktop needs (menu entries, icons, the
# source-file type, manual pages) under share.
set(VELMAR_INSTALL_TREE lib/velmar-studio CACHE STRING "Folder below the prefix that holds the suite's tree")
install(DIRECTORY ${VELMAR_OUT}/ DESTINATION ${VELMAR_INSTALL_TREE} USE_SOURCE_PERMISSIONS)
# The programs come with the tree rather than as installed targets, so a
# stripping install (cmake --install --strip, the package) strips them here.
set(VELMAR_PROGRAMS quillpad VXLoader/vxloader Quintor/Quintor Bin/ICD/Forgemark Bin/chipsim velc/velc
                    Quintor/CodeGenerators/hostgen/hostgen Quintor/CodeGenerators/pbpgen/pbpgen
                    Quintor/CodeGenerators/hostcpp/hostcpp)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(p ${VELMAR_PROGRAMS})
      execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VELMAR_INSTALL_TREE}/\${p}\"
                      RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR \"cannot strip \${p}\")
      endif()
    endforeach()
  endif()")

# Relative links, so that the installed tree can live under any prefix. The
# programs find their companions through their real folder, not the link's.
set(VELMAR_LINKS
  quillpad=quillpad
  vxloader=VXLoader/vxloader
  quintor=Quintor/Quintor
  forgemark=Bin/ICD/Forgemark
  chipsim=Bin/chipsim
  velc=velc/velc
  pbpsim=pbpsim/pbpsim)
set(link_dir ${CMAKE_BINARY_DIR}/packaging/bin)
file(MAKE_DIRECTORY ${link_dir})
foreach(pair ${VELMAR_LINKS})
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 0 name)
  list(GET parts 1 target)
  file(CREATE_LINK ../${VELMAR_INSTALL_TREE}/${target} ${link_dir}/${name} SYMBOLIC)
  install(FILES ${link_dir}/${name} DESTINATION bin)
endforeach()

set(pkg ${CMAKE_CURRENT_LIST_DIR})
install(FILES ${pkg}/velmar-quillpad.desktop ${pkg}/velmar-vxloader.desktop
              ${pkg}/velmar-quintor.desktop ${pkg}/velmar-forgemark.desktop
        DESTINATION share/applications)
foreach(icon quillpad vxloader quintor forgemark)
  install(FILES ${pkg}/icons/velmar-${icon}.svg DESTINATION share/icons/hicolor/scalable/apps)
endforeach()
install(FILES ${pkg}/velmar-studio.xml DESTINATION share/mime/packages)
# Manual pages and the changelog go compressed (gzip -9n: no name or time
# stamp, so the same input gives the same bytes); the copyright file as it is.
file(GLOB VELMAR_MAN_PAGES ${PROJECT_SOURCE_DIR}/doc/man/*.1)
set(gz_dir ${CMAKE_BINARY_DIR}/packaging/gz)
file(MAKE_DIRECTORY ${gz_dir})
set(VELMAR_GZ_FILES)
foreach(page ${VELMAR_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${gz_dir}/${name}.gz
                     COMMAND sh -c "gzip -9n -c '${page}' > '${gz_dir}/${name}.gz'"
                     DEPENDS ${page} VERBATIM)
  list(APPEND VELMAR_GZ_FILES ${gz_dir}/${name}.gz)
  install(FILES ${gz_dir}/${name}.gz DESTINATION share/man/man1)
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${gz_dir}/changelog.gz
                   COMMAND sh -c "gzip -9n -c '${CMAKE_BINARY_DIR}/packaging/changelog' > '${gz_dir}/changelog.gz'"
                   DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog VERBATIM)
list(APPEND VELMAR_GZ_FILES ${gz_dir}/changelog.gz)
add_custom_target(velmar_package_docs ALL DEPENDS ${VELMAR_GZ_FILES})
install(FILES ${gz_dir}/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION share/doc/velmar-studio)

# The Debian package of the whole suite.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmar-studio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmar")
set(CPACK_PACKAGE_CONTACT "Velmar Studio <dev@velmar.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PICBASIC PRO IDE, PIC bootloader host and USB HID wizard")
# The extended description: lines within 80 columns (the control file adds one
# blank before each).
set(CPACK_PACKAGE_DESCRIPTION
  "Velmar Studio is a tool suite for PIC microcontroller firmware written in the
 PICBASIC PRO dialect of BASIC: Quillpad (IDE with in-circuit debugger),
 vxloader (serial bootloader host), Quintor (USB HID wizard), Forge Mark
 (debugger model builder), the open compiler velc (pbpsim is its older name)
 and the simulator chipsim.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmar.invalid")
# Libraries come from dpkg-shlibdeps (gpsim among them: chipsim links the
# libgpsim of the gpsim package, so naming it here again would list it twice);
# the rest are programs and plug-ins the suite runs or loads at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, gputils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "wine")
set(CPACK_STRIP_FILES ON)
include(CPack)
