#pragma once
// Reader of Office Open XML workbooks (.xlsx, .xlsm): every worksheet with
// its cell values as stored, including the cached results of formulas.
// Each part is read as a stream while its zip entry is inflated, so the
// reader never holds a part's XML whole; handed to a CellSink, the cells
// go straight into the caller's structure.

#include "platform/xlsx/workbook.h"

#include <filesystem>
#include <string_view>

namespace ostrivan::excel {

// Reads the workbook at `path`. Throws ReadError with a message for the user
// when the file cannot be opened, is not an .xlsx workbook, is damaged or
// exceeds `limits`.
Workbook read_xlsx(const std::filesystem::path& path, const ReadLimits& limits = {});

// The same for a workbook held in memory.
Workbook read_xlsx_data(std::string_view bytes, const ReadLimits& limits = {});

// The same, handing the cells to `sink` instead of building the grid. On a
// ReadError the sink may have received part of the workbook.
void read_xlsx(const std::filesystem::path& path, CellSink& sink, const ReadLimits& limits = {});
void read_xlsx_data(std::string_view bytes, CellSink& sink, const ReadLimits& limits = {});

}  // namespace ostrivan::excel
