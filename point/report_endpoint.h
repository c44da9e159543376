#pragma once
// The endpoint prefix of a point report ("LC", "EC", "IC", ...): one per
// report, the same in its file name, its captions and its tables.

#include <string>

namespace ostrivan::point {

// The study's endpoint with surrounding blanks removed; when that is
// empty, the method's default: "IC" for "ICp" (an inhibition of a
// continuous response), "LC" for the methods on quantal data.
std::string report_endpoint_prefix(const std::string& endpoint, const std::string& method);

}  // namespace ostrivan::point
