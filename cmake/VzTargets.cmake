# vz_add_test(NAME <name> LABELS <unit|gui|slow>... SOURCES ... LIBS ...)
# One GoogleTest binary per library target; each test case becomes a CTest test with the labels.
function(vz_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  # Tests that open windows run each on an X server of their own.
  set(launcher "")
  if("gui" IN_LIST T_LABELS)
    set(launcher "${CMAKE_SOURCE_DIR}/tests/own_display.sh")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} vz_testsupport GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE VZ_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(launcher)
    set_property(TARGET ${T_NAME} PROPERTY CROSSCOMPILING_EMULATOR "${launcher}")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
               ENVIRONMENT "VEZUDIDIREZ_CAPTURE=off")
endfunction()

# vz_core_library(<name> [LINKS ...]): the display-free library of a folder, made of the folder's
# own .cpp files. It must not include wx: wx is not on its include path.
function(vz_core_library name)
  cmake_parse_arguments(L "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
  else()
    add_library(${name} INTERFACE)
  endif()
  get_target_property(kind ${name} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${L_LINKS})
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LINKS} Threads::Threads)
  endif()
endfunction()

# vz_ui_library(<name> [LINKS ...]): the window classes of a folder (its ui/ subfolder), with wx.
function(vz_ui_library name)
  cmake_parse_arguments(L "" "" "LINKS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${L_LINKS} vz_wx Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${L_LINKS} vz_wx)
  endif()
endfunction()

# vz_folder_tests(<folder> LIBS ... [UI_LIBS ...]): tests/<folder>/*.cpp -> test_<folder> (unit),
# tests/<folder>/ui/*.cpp -> test_<folder>_ui (gui), tests/<folder>/slow/*.cpp -> (slow). A folder
# below another (library/player) names its tests with "_" for "/" (test_library_player).
# Every test links vz_testsupport (tests/support); window tests also vz_testsupport_ui.
function(vz_folder_tests folder)
  cmake_parse_arguments(T "" "" "LIBS;UI_LIBS;SLOW_LIBS" ${ARGN})
  set(dir ${CMAKE_SOURCE_DIR}/tests/${folder})
  string(REPLACE "/" "_" folder ${folder})
  file(GLOB unit CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(unit)
    vz_add_test(NAME test_${folder} LABELS unit SOURCES ${unit} LIBS ${T_LIBS})
  endif()
  file(GLOB slow CONFIGURE_DEPENDS ${dir}/slow/*.cpp)
  if(slow AND NOT VZ_SANITIZE)
    vz_add_test(NAME test_${folder}_slow LABELS slow TIMEOUT 900 SOURCES ${slow} LIBS ${T_LIBS} ${T_SLOW_LIBS})
  endif()
  file(GLOB gui CONFIGURE_DEPENDS ${dir}/ui/*.cpp)
  if(gui AND VZ_GUI)
    vz_add_test(NAME test_${folder}_ui LABELS gui SOURCES ${gui} LIBS ${T_LIBS} ${T_UI_LIBS} vz_testsupport_ui)
  endif()
endfunction()
