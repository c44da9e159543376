#pragma once
// The temporary program folder every point report test builds in: the
// resource root (study record and hand-off files below hesk/app_support/),
// the log folder, and a report opener that records instead of opening.

#include "point/point_run.h"
#include "platform/log/module_log.h"
#include "shell/report_output.h"

#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <string>
#include <vector>

namespace point_fixture {

namespace fs = std::filesystem;

struct ReportFolder {
    QTemporaryDir dir;
    fs::path root;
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

    // The study record as the dialog writes it.
    void write_record(const std::string& conc, const std::string& endpoint, const std::string& title,
                      const std::string& guideline, const std::string& data_type,
                      const std::string& species = "Zebrafish (Danio rerio)", const std::string& analyst = "J. Doe")
    {
        ostrivan::point::write_point_record({"S-7", "Copper", conc, species, "Not Applicable", endpoint, "Elendt M4",
                                             analyst, title, guideline, "PDF", data_type},
                                            ostrivan::point::point_record_path());
    }
};

}  // namespace point_fixture
