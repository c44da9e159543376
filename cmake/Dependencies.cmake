# Third-party libraries, all from Debian 12 packages.
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Concurrent PrintSupport Test)
set(CMAKE_AUTOMOC ON)

find_package(PkgConfig REQUIRED)
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
find_package(Boost 1.74 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(spdlog REQUIRED)
find_package(GTest REQUIRED)
find_package(libzip REQUIRED)
find_package(pugixml REQUIRED)

# The Qt 6 build of QCustomPlot (the name QCustomPlot is the Qt 5 build).
find_package(QCustomPlotQt6 QUIET)
if(NOT TARGET QCustomPlotQt6::QCustomPlotQt6)
    find_library(QCUSTOMPLOT_QT6_LIB NAMES qcustomplot-qt6 REQUIRED)
    find_path(QCUSTOMPLOT_INCLUDE_DIR qcustomplot.h REQUIRED)
    add_library(QCustomPlotQt6::QCustomPlotQt6 UNKNOWN IMPORTED)
    set_target_properties(QCustomPlotQt6::QCustomPlotQt6 PROPERTIES
        IMPORTED_LOCATION "${QCUSTOMPLOT_QT6_LIB}"
        INTERFACE_INCLUDE_DIRECTORIES "${QCUSTOMPLOT_INCLUDE_DIR}")
endif()

# libharu has neither a CMake nor a pkg-config file.
find_library(HPDF_LIBRARY NAMES hpdf REQUIRED)
find_path(HPDF_INCLUDE_DIR hpdf.h REQUIRED)
add_library(ostrivan_hpdf INTERFACE)
target_link_libraries(ostrivan_hpdf INTERFACE "${HPDF_LIBRARY}")
target_include_directories(ostrivan_hpdf INTERFACE "${HPDF_INCLUDE_DIR}")

pkg_check_modules(CMINPACK REQUIRED IMPORTED_TARGET cminpack)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
