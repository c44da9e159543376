#pragma once
// The temporary program folder every point report test builds in
// (tests/shell/report_folder.h) with the point study record, and a point
// report whose sections are the test's.

#include "point/point_report.h"
#include "point/point_run.h"
#include "tests/shell/report_folder.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace point_fixture {

namespace fs = std::filesystem;

struct ReportFolder : report_folder::ReportFolder {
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

// A point report whose method sections are the test's.
class SectionsReport : public ostrivan::point::PointReport {
public:
    using Sections = std::function<void(SectionsReport&, ostrivan::engine::report::ReportWriter&)>;
    SectionsReport(const ostrivan::point::PointMethod& m, ostrivan::point::PointReportInputs in, Sections s)
        : PointReport(m, std::move(in)), sections_(std::move(s))
    {
    }

protected:
    void write_method_sections(ostrivan::engine::report::ReportWriter& out) override
    {
        if (sections_)
            sections_(*this, out);
    }

private:
    Sections sections_;
};

inline ostrivan::point::PointReportFactory sections(const std::string& method, SectionsReport::Sections s)
{
    return [method, s](ostrivan::point::PointReportInputs in) {
        return std::make_unique<SectionsReport>(ostrivan::point::point_method(method), std::move(in), s);
    };
}

}  // namespace point_fixture
