#pragma once
// A page-description writer for the PDF reports, on libharu.
//
// Coordinates are in the unit chosen at construction (millimetres for every
// report), measured from the top-left corner of the page. The document keeps
// a current position, margins and a current font; `cell` and `multi_cell`
// draw at the current position and move it, and start a new page by
// themselves when the automatic page break is on and the next line would
// pass the break margin. `header()` runs at the top of every page and
// `footer()` when a page is finished (before the next page starts, or when
// the document is written), also for pages begun by an automatic break.
//
// Fonts are the PDF core fonts (Helvetica, Times, Courier; "Arial" stands for
// Helvetica), never embedded, in the WinAnsi encoding: text goes in as UTF-8
// and is converted by utf8_to_win_ansi. Text that code page 1252 cannot
// hold is not replaced: each word holding such a character is drawn in an
// embedded Unicode TrueType face (DejaVu Sans for Helvetica, then faces of
// wide East Asian coverage; see unicode_fonts.h), the rest of the line in
// the core font (see text_runs.h for how a text is split). Widths, wrapping,
// justification and alignment measure every run in the font that draws it.
// A document whose text 1252 holds uses the core fonts alone. Only when no
// face has a character (no font file is found, or none holds it) is it
// replaced as utf8_to_win_ansi does (see win_ansi.h), and a warning logged.
//
// The total-page alias (alias_nb_pages, "{nb}" by default): text holding the
// alias is not drawn at once; the cell is recorded with its geometry, font
// and colour and drawn on its page when the document is written, once the
// page count is known, so its alignment is computed on the final text.
//
// Errors of the PDF library, unreadable images and bad arguments raise
// exceptions (std::runtime_error, std::invalid_argument, std::logic_error).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace ostrivan::pdf {

class RowDeflater;

class PdfDocument {
public:
    // orientation "P" or "L"; unit "mm", "cm", "pt" or "in"; format "A3",
    // "A4", "A5", "Letter" or "Legal" (any case). Margins start at 10 mm,
    // the automatic page break at 20 mm from the bottom edge.
    explicit PdfDocument(std::string_view orientation = "P", std::string_view unit = "mm",
                         std::string_view format = "A4");
    virtual ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    // Page furniture. The defaults call the callbacks set below, if any.
    virtual void header();
    virtual void footer();
    // Asked before an automatic page break; the default is the setting of
    // set_auto_page_break.
    virtual bool accept_page_break();
    void set_header_callback(std::function<void(PdfDocument&)> callback);
    void set_footer_callback(std::function<void(PdfDocument&)> callback);

    // Pages
    void add_page();
    int page_no() const;
    void alias_nb_pages(std::string alias = "{nb}");
    double page_width() const;
    double page_height() const;

    // Margins and breaks
    void set_margins(double left, double top, std::optional<double> right = std::nullopt);
    void set_left_margin(double margin);
    void set_top_margin(double margin);
    void set_right_margin(double margin);
    double left_margin() const;
    double top_margin() const;
    double right_margin() const;
    void set_auto_page_break(bool on, double margin = 0);
    bool auto_page_break() const;
    double page_break_trigger() const;  // y beyond which lines break

    // Position. A negative x counts from the right edge, a negative y from
    // the bottom edge; set_y returns to the left margin unless told not to.
    double get_x() const;
    double get_y() const;
    void set_x(double x);
    void set_y(double y, bool reset_x = true);
    void set_xy(double x, double y);

    // Fonts: style is any of "B", "I", "BI" (or empty); size in points, 0
    // keeps the current size.
    void set_font(std::string_view family, std::string_view style = "", double size = 0);
    void set_font_size(double size);
    std::string font_family() const;
    std::string font_style() const;
    double font_size() const;  // in points
    double get_string_width(std::string_view text) const;

    // Colours (0..255) and line width (in the document unit).
    void set_text_color(int r, int g, int b);
    void set_draw_color(int r, int g, int b);
    void set_fill_color(int r, int g, int b);
    void set_line_width(double width);
    double line_width() const;

    // A single-line cell. w = 0 reaches to the right margin. border: "" or
    // "0" none, "1" a frame, or any of the letters L, T, R, B for single
    // edges. ln: 0 to the right, 1 to the start of the next line, 2 below.
    // align: "L" (or empty), "C", "R".
    void cell(double w, double h = 0, std::string_view text = {}, std::string_view border = {},
              int ln = 0, std::string_view align = {}, bool fill = false);
    // Text wrapped at blanks (and at explicit line breaks) to width w (0:
    // to the right margin), lines h high. align "J" (justified, the
    // default), "L", "C" or "R". Ends at the left margin below the text.
    void multi_cell(double w, double h, std::string_view text, std::string_view border = {},
                    std::string_view align = "J", bool fill = false);
    // Line feed: back to the left margin, down by h or by the height of the
    // last cell.
    void ln(std::optional<double> h = std::nullopt);

    // Graphics. rect style: "" or "D" outline, "F" fill, "DF"/"FD" both.
    void line(double x1, double y1, double x2, double y2);
    void rect(double x, double y, double w, double h, std::string_view style = {});
    // A PNG image from memory. Without x or y it goes at the current
    // position (y then moves below it, breaking the page when it does not
    // fit). With w and h 0 the image takes its own size at its resolution
    // (96 dpi when the file states none); with one of them 0 the aspect
    // ratio is kept. Transparent images are laid on white and stored as RGB.
    void image_png(std::span<const unsigned char> png, std::optional<double> x = std::nullopt,
                   std::optional<double> y = std::nullopt, double w = 0, double h = 0);
    // The same for an image in memory (a rendered figure), without the
    // round trip through PNG bytes. `compressed`, when given, holds the
    // image's rows already compressed (while it was drawn); its stream is
    // embedded as it is, and its failure (std::runtime_error) is this
    // call's.
    void image_pixels(const QImage& image, std::optional<double> x = std::nullopt,
                      std::optional<double> y = std::nullopt, double w = 0, double h = 0,
                      const RowDeflater* compressed = nullptr);

    // Document information
    void set_title(std::string_view title);
    void set_author(std::string_view author);
    void set_creator(std::string_view creator);
    void set_subject(std::string_view subject);

    // False when some character of `utf8` would print as "?": no face at
    // hand draws it and the WinAnsi conversion has no stand-in for it, or
    // it is no valid UTF-8. For a report to tell the user beforehand.
    static bool text_shows(std::string_view utf8);

    // Output. The first call finishes the document (the footer of the last
    // page, the total-page alias); no drawing is possible afterwards.
    // output() writes through a temporary file that replaces `path` only
    // when complete.
    std::vector<unsigned char> output_to_bytes();
    void output(const std::string& path);
    bool is_closed() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::function<void(PdfDocument&)> header_cb_;
    std::function<void(PdfDocument&)> footer_cb_;

    void close();
    void begin_page();
    void end_page();
    void require_page(const char* what) const;
    void check_open(const char* what) const;
    void cell_win_ansi(double w, double h, const std::string& win_ansi, int edges, int ln, char align,
                       bool fill);
    // A cell's page break, width (returned), fill and border; then, once its
    // text is placed, the move past it.
    double begin_cell(double w, double h, int edges, bool fill);
    void end_cell(double w, double h, int ln);
};

}  // namespace ostrivan::pdf
