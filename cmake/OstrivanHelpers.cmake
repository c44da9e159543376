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
