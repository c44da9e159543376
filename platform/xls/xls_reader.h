#pragma once
// Reader of Excel 97-2003 workbooks (.xls, BIFF8): every worksheet with its
// cell values as stored, including the cached results of formulas.

#include "platform/xlsx/workbook.h"

#include <filesystem>
#include <string_view>

namespace ostrivan::excel {

// Reads the workbook at `path`. Throws ReadError with a message for the user
// when the file cannot be opened, is not a BIFF8 workbook (older BIFF5 files
// and password-protected files are refused by name), is damaged or exceeds
// `limits`.
Workbook read_xls(const std::filesystem::path& path, const ReadLimits& limits = {});

// The same for a file held in memory.
Workbook read_xls_data(std::string_view bytes, const ReadLimits& limits = {});

// Reads an .xlsx or an .xls workbook, told apart by the file's first bytes
// (not its extension).
Workbook read_excel_file(const std::filesystem::path& path, const ReadLimits& limits = {});
// The same, handing the cells to `sink` (an .xlsx file as it is read, an
// .xls one once read).
void read_excel_file(const std::filesystem::path& path, CellSink& sink, const ReadLimits& limits = {});

}  // namespace ostrivan::excel
