# One test executable per test file keeps failures local and lets ctest run them in parallel.
#   murrelix_add_test(NAME xls_reader SOURCES ReaderTest.cpp LIBS murrelix::xls [QT])
# QT tests run on the offscreen platform so they need no display.
function(murrelix_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(test_${T_NAME} ${T_SOURCES})
  target_link_libraries(test_${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main murrelix_warnings)
  target_compile_definitions(test_${T_NAME} PRIVATE MURRELIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                    MURRELIX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${T_NAME} COMMAND test_${T_NAME})
  set(env "LC_ALL=C.UTF-8" ${T_ENV})
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# A layer is one folder and one static library, murrelix::<name>. Sources are globbed so that adding a file
# needs no edit here. Headers are included as "layer/File.h".
function(murrelix_add_layer name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(murrelix_${name} STATIC ${sources})
  add_library(murrelix::${name} ALIAS murrelix_${name})
  target_include_directories(murrelix_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(murrelix_${name} PUBLIC ${L_DEPS} PRIVATE murrelix_warnings)
endfunction()

# Every tests/<layer>/*Test.cpp becomes its own test executable.
function(murrelix_add_layer_tests layer)
  cmake_parse_arguments(T "QT" "" "LIBS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*Test.cpp)
  foreach(f ${files})
    get_filename_component(n ${f} NAME_WE)
    if(T_QT)
      murrelix_add_test(NAME ${layer}_${n} SOURCES ${f} LIBS ${T_LIBS} murrelix_testsupport_qt QT)
    else()
      murrelix_add_test(NAME ${layer}_${n} SOURCES ${f} LIBS ${T_LIBS} murrelix_testsupport)
    endif()
  endforeach()
endfunction()
