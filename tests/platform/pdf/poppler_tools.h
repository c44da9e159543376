/*
 * Runs a command-line tool on a PDF held in memory and turns what it prints into values a test can
 * compare. The three query functions all go through run, which writes the bytes to a temporary
 * file and collects both output streams and the exit code. text hands that result on as it is,
 * while words and fonts parse it line by line. An empty optional means the executable was not
 * found, so a tool that ran badly still gives a filled one.
 */
#pragma once
// What a reader of a PDF sees, through Poppler's command-line tools
// (poppler-utils): the text (pdftotext), the words with their boxes
// (pdftotext -bbox) and the fonts (pdffonts). Each call gives nothing when
// the tool is not installed.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace poppler {

struct Output {
    std::string out, err;
    // Stays -1 when the process could not start or did not finish in time, because run then
    // returns before reading anything.
    int exit_code = -1;
};

// Runs `tool` on the PDF `bytes` (written to a temporary file, which takes
// the place of "%f" in `args`).
inline std::optional<Output> run(const QString& tool, QStringList args, const std::vector<unsigned char>& bytes) {
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty()) return std::nullopt;
    // Must outlive the process: the directory and the PDF in it are removed when run returns.
    QTemporaryDir dir;
    const QString file = dir.filePath("document.pdf");
    {
        // The inner scope closes the stream, so the whole file is on disk before the tool opens
        // it.
        std::ofstream out(file.toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    for (QString& a : args)
        if (a == "%f") a = file;
    QProcess p;
    p.start(exe, args);
    Output o;
    if (!p.waitForFinished(60000)) return o;
    o.out = p.readAllStandardOutput().toStdString();
    o.err = p.readAllStandardError().toStdString();
    o.exit_code = p.exitCode();
    return o;
}

inline std::optional<Output> text(const std::vector<unsigned char>& pdf) {
    return run("pdftotext", {"-enc", "UTF-8", "%f", "-"}, pdf);
}

struct Word {
    int page;  // from 1
    double x_min, y_min, x_max, y_max;  // points from the top-left corner
    std::string text;                   // UTF-8
};

inline std::string unescape_html(std::string s) {
    // "&amp;" comes last so that nothing is unescaped twice: "&amp;lt;" becomes "&lt;" and stays
    // so.
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : kEntities)
        for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + 1))
            s.replace(pos, std::string(from).size(), to);
    return s;
}

inline std::optional<std::vector<Word>> words(const std::vector<unsigned char>& pdf) {
    const auto o = run("pdftotext", {"-bbox", "-enc", "UTF-8", "%f", "-"}, pdf);
    if (!o) return std::nullopt;
    std::vector<Word> out;
    int page = 0;
    static const std::regex word(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">(.*)</word>)re");
    std::istringstream in(o->out);
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        // Counted before the word match, so words after the first page tag get page 1.
        if (line.find("<page ") != std::string::npos) ++page;
        if (std::regex_search(line, m, word))
            out.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]),
                           unescape_html(m[5])});
    }
    return out;
}

struct Font {
    std::string name, type, encoding;
    bool embedded = false, subset = false, unicode = false;
};

// The fonts pdffonts lists, read by the columns its rule line marks out.
inline std::optional<std::vector<Font>> fonts(const std::vector<unsigned char>& pdf) {
    const auto o = run("pdffonts", {"%f"}, pdf);
    if (!o) return std::nullopt;
    std::istringstream in(o->out);
    std::string header, rule, line;
    std::getline(in, header);
    std::getline(in, rule);
    std::vector<std::pair<std::size_t, std::size_t>> columns;  // start, length
    // Each run of dashes is one column: the rule "---- ---" gives (0, 4) and (5, 3).
    for (std::size_t at = 0; at < rule.size();) {
        const auto start = rule.find('-', at);
        if (start == std::string::npos) break;
        auto end = rule.find(' ', start);
        if (end == std::string::npos) end = rule.size();
        columns.emplace_back(start, end - start);
        at = end;
    }
    const auto field = [&](const std::string& l, std::size_t i) {
        // A row that ends before a column, or a rule with fewer columns, gives an empty field,
        // which the flags read as false.
        if (i >= columns.size() || columns[i].first >= l.size()) return std::string();
        std::string f = l.substr(columns[i].first, columns[i].second);
        while (!f.empty() && f.back() == ' ') f.pop_back();
        return f;
    };
    std::vector<Font> out;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        out.push_back({field(line, 0), field(line, 1), field(line, 2), field(line, 3) == "yes",
                       field(line, 4) == "yes", field(line, 5) == "yes"});
    }
    return out;
}

}  // namespace poppler
