/*
 * Lets tests look inside a saved document without knowing how it was made. The archive is unpacked
 * once into memory, and parts are then parsed on request by name; the relationship helpers follow
 * an id from one part to another, and the text helper gathers the visible text below a node.
 * Problems with the archive, a part's name or its XML are thrown as std::runtime_error, which
 * fails the test that asked.
 */
#pragma once
// Opens a written .docx package (libzip) and parses its XML parts (pugixml).

#include <pugixml.hpp>
#include <zip.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace docx_inspect {

struct Package {
    std::vector<std::string> names;  // in archive order
    std::map<std::string, std::string> parts;

    bool has(const std::string& name) const { return parts.count(name) > 0; }
    const std::string& at(const std::string& name) const {
        auto it = parts.find(name);
        if (it == parts.end()) throw std::runtime_error("no part " + name);
        return it->second;
    }
    // The document is returned by pointer because pugixml nodes are only handles into it: keep it
    // alive while using them. load_buffer copies the data, so the package itself may be a
    // temporary.
    std::unique_ptr<pugi::xml_document> xml(const std::string& name) const {
        auto doc = std::make_unique<pugi::xml_document>();
        const auto& data = at(name);
        const auto result = doc->load_buffer(data.data(), data.size());
        if (!result) throw std::runtime_error(name + " is not well-formed XML: " + result.description());
        return doc;
    }
};

inline Package open(const std::vector<unsigned char>& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer; the bytes stay the caller's and are needed until
    // zip_close.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!za) {
        // A successful open takes over the source; after a failed one it is still ours to free.
        zip_source_free(src);
        throw std::runtime_error("not a zip archive");
    }
    Package pkg;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        std::string data(st.size, '\0');
        zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        pkg.names.push_back(st.name);
        pkg.parts[st.name] = std::move(data);
    }
    zip_close(za);
    return pkg;
}

// Target of relationship `id` in a .rels part, "" when absent.
inline std::string rel_target(const Package& pkg, const std::string& rels, const std::string& id) {
    auto doc = pkg.xml(rels);
    for (auto r : doc->child("Relationships").children("Relationship"))
        if (id == r.attribute("Id").value()) return r.attribute("Target").value();
    return {};
}

// Looks up the id as rel_target does and also gives "" when it is absent. The value is copied into
// a string before the parsed document goes away.
inline std::string rel_type(const Package& pkg, const std::string& rels, const std::string& id) {
    auto doc = pkg.xml(rels);
    for (auto r : doc->child("Relationships").children("Relationship"))
        if (id == r.attribute("Id").value()) return r.attribute("Type").value();
    return {};
}

// Text of the w:t descendants of a node.
inline std::string text_of(pugi::xml_node n) {
    std::string out;
    // The leading dot keeps the search below this node. Texts are joined with nothing between
    // them, so tabs, breaks and paragraph ends leave no trace.
    for (auto t : n.select_nodes(".//w:t")) out += t.node().text().get();
    return out;
}

}  // namespace docx_inspect
