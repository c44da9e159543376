#pragma once
// The ICp report of count and continuous data, one class for both formats:
// the data summary, the model comparison, the IC10-IC90 estimates chosen by
// the point-estimation endpoint policy, the dose-response figure, the QA/QC
// check of the control and the interpretation guide. Every number and text
// comes from icp_computations; the estimates table, its note, the figure and
// the guide all read the one endpoint decision.

#include "point/icp_computations.h"
#include "point/point_report.h"

#include "platform/plot/picture.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace ostrivan::point {

class ICP_Report : public PointReport {
public:
    explicit ICP_Report(PointReportInputs inputs);

protected:
    void compute(Feedback& feedback) override;
    void write_method_sections(ReportWriter& out) override;

private:
    // The dose unit: the record's `conc` ("mg/L" when the record has no
    // `conc` column, empty when the value is missing).
    std::string icp_unit() const;

    engine::EndpointPolicy policy_ = engine::EndpointPolicy::point_estimation();
    IcpComputation c_;
    std::optional<plot::Picture> figure_;
};

// The Word twin is the same report.
using Quantitative_Point_Word_Report = ICP_Report;

std::unique_ptr<PointReport> make_icp_report(PointReportInputs inputs);

}  // namespace ostrivan::point
