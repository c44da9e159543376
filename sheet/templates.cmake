# The data-entry templates ("Create Data Sheet"): the layouts and checks as
# plain functions, the five dialogs and the flow the main window runs. Top
# layer, beside sheet_ui; the main window links it.
ostrivan_library(NAME sheet_templates
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/template_layouts.cpp
        ${CMAKE_CURRENT_LIST_DIR}/template_checks.cpp
        ${CMAKE_CURRENT_LIST_DIR}/template_dialog.cpp
        ${CMAKE_CURRENT_LIST_DIR}/create_range_data_v1.cpp
        ${CMAKE_CURRENT_LIST_DIR}/create_count_data_v1.cpp
        ${CMAKE_CURRENT_LIST_DIR}/create_quantitative_data_v1.cpp
        ${CMAKE_CURRENT_LIST_DIR}/create_quantal_data_v2.cpp
        ${CMAKE_CURRENT_LIST_DIR}/create_algae_data_v1.cpp
        ${CMAKE_CURRENT_LIST_DIR}/create_data_flow.cpp
    DEPS shell_services platform Qt6::Widgets)
