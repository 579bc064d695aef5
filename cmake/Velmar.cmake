# Helpers shared by every module's CMakeLists.

# QScintilla for Qt 6 ships no CMake package on Debian.
find_path(QSCINTILLA_INCLUDE_DIR Qsci/qsciscintilla.h
  PATHS /usr/include/x86_64-linux-gnu/qt6 /usr/include/qt6 PATH_SUFFIXES "" REQUIRED)
find_library(QSCINTILLA_LIBRARY NAMES qscintilla2_qt6 REQUIRED)
if(NOT TARGET Velmar::QScintilla)
  add_library(Velmar::QScintilla UNKNOWN IMPORTED)
  set_target_properties(Velmar::QScintilla PROPERTIES
    IMPORTED_LOCATION ${QSCINTILLA_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${QSCINTILLA_INCLUDE_DIR}
    INTERFACE_LINK_LIBRARIES "Qt6::Widgets;Qt6::PrintSupport")
endif()

set(VELMAR_WARNINGS -Wall -Wextra -Werror)

function(velmar_target_defaults tgt)
  target_compile_options(${tgt} PRIVATE ${VELMAR_WARNINGS})
  if(SANITIZE)
    # GCC's flow analysis reports false "maybe uninitialized" warnings on
    # instrumented code; keep them visible but not fatal in this build only.
    target_compile_options(${tgt} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                          -fno-sanitize-recover=undefined
                                          -Wno-error=maybe-uninitialized)
    target_link_options(${tgt} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# velmar_library(name SOURCES ... LIBS ...) : a static library of our own code.
function(velmar_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  velmar_target_defaults(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  if(SANITIZE)
    target_link_options(${name} INTERFACE -fsanitize=address,undefined)
  endif()
  # For the layering check (scripts/check-tree.py): what each library is made of and links.
  string(REPLACE ";" "," links "${A_LIBS}")
  string(REPLACE ";" "," sources "${A_SOURCES}")
  set_property(GLOBAL APPEND PROPERTY VELMAR_LAYERS "${name}\t${CMAKE_CURRENT_SOURCE_DIR}\t${links}\t${sources}")
endfunction()

# velmar_program(name DIR subdir SOURCES ... LIBS ...) : an executable placed in
# build/out/<subdir> so that the build tree is the installed layout.
function(velmar_program name)
  cmake_parse_arguments(A "" "DIR;OUTPUT_NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  velmar_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  # Every program answers --version (src/common/cVersionOption.h).
  target_compile_definitions(${name} PRIVATE VELMAR_VERSION="${PROJECT_VERSION}")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/common)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VELMAR_OUT}/${A_DIR})
  if(A_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME})
  endif()
endfunction()

# velmar_test(name SOURCES ... LIBS ... [DEPENDS targets...])
# One GoogleTest executable per module, registered with ctest. The shared main
# creates the Qt application on the offscreen platform and points settings and
# standard folders at a private temporary folder.
function(velmar_test name)
  cmake_parse_arguments(A "" "TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  velmar_target_defaults(${name})
  target_link_libraries(${name} PRIVATE velmar_testmain ${A_LIBS})
  target_compile_definitions(${name} PRIVATE
    VELMAR_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    VELMAR_OUT_DIR="${VELMAR_OUT}"
    VELMAR_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(A_DEPENDS)
    add_dependencies(${name} ${A_DEPENDS})
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 900)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
