#pragma once
// gzip streams as zlib writes them (window 15 with the gzip wrapper, memory
// level 9), the form of the project files saved before the writer moved to
// libdeflate. Empty, with a test failure, when zlib refuses.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

inline std::string zlib_gzip(const std::string& text, int level = 9)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        ADD_FAILURE() << "zlib's deflate did not start";
        return {};
    }
    std::string out(deflateBound(&zs, static_cast<uLong>(text.size())) + 32, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        ADD_FAILURE() << "zlib's deflate did not finish";
        return {};
    }
    return out;
}
