#pragma once
// What became of each column of a per-column analysis run: produced,
// skipped, failed or not run, with the reason in the user's words and the
// report written. Point estimation and the statistical analyses keep one
// outcome per selected column, so a summary can name every column that
// gave no report.

#include <QString>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace ostrivan {

enum class ColumnStatus { Produced, Skipped, Failed, NotRun };

struct ColumnOutcome {
    std::string column;
    ColumnStatus status = ColumnStatus::NotRun;
    std::string method;
    QString reason;
    std::filesystem::path report;
};

inline int count_status(const std::vector<ColumnOutcome>& columns, ColumnStatus status)
{
    return static_cast<int>(
        std::count_if(columns.begin(), columns.end(), [status](const ColumnOutcome& c) { return c.status == status; }));
}

}  // namespace ostrivan
