#include "point/report_endpoint.h"

namespace ostrivan::point {

std::string report_endpoint_prefix(const std::string& endpoint, const std::string& method)
{
    const auto first = endpoint.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return method == "ICp" ? "IC" : "LC";
    const auto last = endpoint.find_last_not_of(" \t\r\n");
    return endpoint.substr(first, last - first + 1);
}

}  // namespace ostrivan::point
