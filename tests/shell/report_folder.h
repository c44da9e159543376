#pragma once
// The temporary program folder a report test builds in: the resource root
// (study records and hand-off files below hesk/app_support/), the log
// folder, and a report opener that records instead of opening. Shared by
// the report tests of every analysis.

#include "platform/log/module_log.h"
#include "shell/report_output.h"

#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

namespace report_folder {

struct ReportFolder {
    QTemporaryDir dir;
    std::filesystem::path root;
    std::vector<QString> opened;  // reports handed to the opener

    ReportFolder() : root(dir.path().toStdString())
    {
        ostrivan::set_resource_root(root);
        ostrivan::set_log_folder_override(root / "logs");
        ostrivan::set_report_opener([this](const QString& p, std::string&) {
            opened.push_back(p);
            return true;
        });
    }
    ~ReportFolder()
    {
        ostrivan::set_report_opener({});
        ostrivan::set_resource_root({});
        ostrivan::set_log_folder_override(std::nullopt);
    }
    ReportFolder(const ReportFolder&) = delete;
    ReportFolder& operator=(const ReportFolder&) = delete;
};

}  // namespace report_folder
