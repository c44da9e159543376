# ostrivan_library(NAME <target> SOURCES ... [DEPS ...])
# A static library whose headers are included by their path from the source
# root (for example #include "platform/text/number_text.h").
function(ostrivan_library)
    cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
    add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
    target_include_directories(${ARG_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
    if(ARG_DEPS)
        target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
    endif()
    if(ARG_NAME MATCHES "^platform_")
        set_property(GLOBAL APPEND PROPERTY OSTRIVAN_PLATFORM_LIBS ${ARG_NAME})
    endif()
endfunction()

# ostrivan_test(NAME <target> SOURCES ... [LIBS ...] [GUI])
# One GoogleTest program registered with CTest. GUI tests get a main() that
# creates the QApplication first and run on the offscreen platform.
function(ostrivan_test)
    cmake_parse_arguments(ARG "GUI" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_include_directories(${ARG_NAME} PRIVATE "${PROJECT_SOURCE_DIR}")
    if(ARG_GUI)
        target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} ostrivan_gui_test_main)
    else()
        target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    endif()
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})
    set_tests_properties(${ARG_NAME} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
        TIMEOUT 600)
endfunction()

# ostrivan_folder_library(NAME <target> DEPS ...)
# A library of every .cpp file in the calling folder (an interface library
# while the folder has none yet), so new modules need no CMake edit.
function(ostrivan_folder_library)
    cmake_parse_arguments(ARG "" "NAME" "DEPS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    if(_sources)
        ostrivan_library(NAME ${ARG_NAME} SOURCES ${_sources} DEPS ${ARG_DEPS})
    else()
        add_library(${ARG_NAME} INTERFACE)
        target_include_directories(${ARG_NAME} INTERFACE "${PROJECT_SOURCE_DIR}")
        target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
    endif()
endfunction()
