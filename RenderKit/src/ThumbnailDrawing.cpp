#include <RenderKit/ThumbnailDrawing.h>

#include <PlatformKit/GObjectPtr.h>

#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

namespace {

enum class Style { title, heading, body, code };

struct StyleInfo {
    const char* family;
    PangoWeight weight;
    double red, green, blue;
};

StyleInfo info(Style style)
{
    switch (style) {
    case Style::title:
    case Style::heading:
        return { "sans-serif", PANGO_WEIGHT_BOLD, 22 / 255.0, 24 / 255.0, 27 / 255.0 };
    case Style::body:
        return { "sans-serif", PANGO_WEIGHT_NORMAL, 22 / 255.0, 24 / 255.0, 27 / 255.0 };
    case Style::code:
        return { "monospace", PANGO_WEIGHT_NORMAL, 90 / 255.0, 94 / 255.0, 99 / 255.0 };
    }
    return { "sans-serif", PANGO_WEIGHT_NORMAL, 0, 0, 0 };
}

struct FontDescriptionFree {
    void operator()(PangoFontDescription* description) const { pango_font_description_free(description); }
};
struct CairoDestroy {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct FontOptionsDestroy {
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};

// Unhinted metrics, so that a text measured at one size scales linearly to another.
void useLinearMetrics(PangoLayout* layout)
{
    std::unique_ptr<cairo_font_options_t, FontOptionsDestroy> options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
    PangoContext* context = pango_layout_get_context(layout);
    pango_cairo_context_set_font_options(context, options.get());
    pango_layout_context_changed(layout);
}

void setStyle(PangoLayout* layout, Style style, double size)
{
    auto style_ = info(style);
    std::unique_ptr<PangoFontDescription, FontDescriptionFree> description(pango_font_description_new());
    pango_font_description_set_family(description.get(), style_.family);
    pango_font_description_set_weight(description.get(), style_.weight);
    pango_font_description_set_absolute_size(description.get(), std::max(size, 0.01) * PANGO_SCALE);
    pango_layout_set_font_description(layout, description.get());
}

// One paragraph of the page: its text, style, size and the space after it.
struct Piece {
    std::string text;
    Style style;
    double size;
    double spacing;
};

// Titles are laid out and outlined at this one size and scaled to their own. Every title has a
// size of its own, and a font at each size keeps its own glyph caches for the life of the thread;
// with unhinted metrics and outlines the scaled text is the text at that size.
constexpr double referenceTitleSize = 100;

// The size a piece is laid out at.
double layoutSize(const Piece& piece)
{
    return piece.style == Style::title ? referenceTitleSize : piece.size;
}

// Fills the outline of one laid-out line scaled by `scale` about its origin, at the current point.
void fillScaledLine(cairo_t* context, PangoLayoutLine* line, double scale)
{
    double x = 0;
    double y = 0;
    cairo_get_current_point(context, &x, &y);
    // Outlined under the context's own transformation, the one the layout's fonts were made for:
    // outlining under the scaled one would make a font for that scale after all.
    cairo_new_path(context);
    cairo_move_to(context, 0, 0);
    pango_cairo_layout_line_path(context, line);
    cairo_path_t* outline = cairo_copy_path(context);
    cairo_new_path(context);
    cairo_save(context);
    cairo_translate(context, x, y);
    cairo_scale(context, scale, scale);
    cairo_append_path(context, outline);
    cairo_restore(context);
    // Four by four samples a pixel: the finest coverage costs the title more than all the rest
    // of the page, and a title this large shows no difference.
    cairo_save(context);
    cairo_set_antialias(context, CAIRO_ANTIALIAS_FAST);
    cairo_fill(context);
    cairo_restore(context);
    cairo_path_destroy(outline);
}

}

ThumbnailDrawing::Size ThumbnailDrawing::pageSize(Size fitting)
{
    double width = std::min(fitting.height * aspect, fitting.width);
    return { width, width / aspect };
}

ThumbnailDrawing::Measures ThumbnailDrawing::measures(double width)
{
    bool narrow = width < 80;
    Measures result;
    result.inset = width * (narrow ? 0.1 : 0.08);
    result.largestTitleSize = width * (narrow ? 0.2 : 0.1);
    result.bodySize = width * (narrow ? 0.09 : 0.048);
    result.headingSize = result.bodySize * 1.15;
    return result;
}

namespace {

// The widest word of the title at the size titles are laid out at, divided by that size. Measured
// large: size 1 itself is below what fonts render well.
double widestWord(PangoLayout* layout, std::string_view title)
{
    setStyle(layout, Style::title, referenceTitleSize);
    double widest = 0;
    size_t start = 0;
    while (start <= title.size()) {
        size_t end = title.find(' ', start);
        if (end == std::string_view::npos)
            end = title.size();
        if (end > start) {
            auto word = title.substr(start, end - start);
            pango_layout_set_text(layout, word.data(), static_cast<int>(word.size()));
            PangoRectangle logical {};
            pango_layout_get_extents(layout, nullptr, &logical);
            widest = std::max(widest, static_cast<double>(logical.width) / PANGO_SCALE / referenceTitleSize);
        }
        start = end + 1;
    }
    return widest;
}

double fittedTitleSize(PangoLayout* layout, std::string_view title, double width)
{
    auto sizes = ThumbnailDrawing::measures(width);
    double textWidth = width - 2 * sizes.inset;
    double fitted = textWidth / std::max(0.01, widestWord(layout, title)) * 0.98;
    return std::min(fitted, sizes.largestTitleSize);
}

// A layout of its own, on a surface of one pixel, with the drawing's metrics.
struct MeasuringLayout {
    MeasuringLayout()
        : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1))
        , context(cairo_create(surface.get()))
        , layout(adoptGObject(pango_cairo_create_layout(context.get())))
    {
        useLinearMetrics(layout.get());
    }
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface;
    std::unique_ptr<cairo_t, CairoDestroy> context;
    GObjectPtr<PangoLayout> layout;
};

}

double ThumbnailDrawing::longestWordWidth(std::string_view title)
{
    return widestWord(MeasuringLayout().layout.get(), title);
}

double ThumbnailDrawing::titleSize(std::string_view title, double width)
{
    return fittedTitleSize(MeasuringLayout().layout.get(), title, width);
}

void ThumbnailDrawing::draw(const ThumbnailText& text, Rect rect, cairo_t* context)
{
    cairo_save(context);
    cairo_set_source_rgb(context, 1, 1, 1);
    cairo_rectangle(context, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(context);

    auto sizes = measures(rect.width);
    // Titles are measured in the drawing's own layout: the drawing then uses the font the
    // measuring loaded.
    auto layout = adoptGObject(pango_cairo_create_layout(context));
    useLinearMetrics(layout.get());
    std::vector<Piece> pieces;
    if (text.title && !text.title->empty()) {
        double size = fittedTitleSize(layout.get(), *text.title, rect.width);
        pieces.push_back({ *text.title, Style::title, size, 0.35 * size });
    }
    for (size_t index = 0; index < text.lines.size(); ++index) {
        auto kind = text.kinds.find(static_cast<int>(index));
        Style style = Style::body;
        double size = sizes.bodySize;
        if (kind != text.kinds.end() && kind->second == ThumbnailText::Kind::heading) {
            style = Style::heading;
            size = sizes.headingSize;
        } else if (kind != text.kinds.end() && kind->second == ThumbnailText::Kind::code) {
            style = Style::code;
        }
        pieces.push_back({ text.lines[index], style, size, 0.3 * size });
    }

    const double left = rect.x + sizes.inset;
    const double top = rect.y + sizes.inset;
    const double textWidth = rect.width - 2 * sizes.inset;
    const double bottom = rect.y + rect.height - sizes.inset;
    if (textWidth <= 0 || bottom <= top) {
        cairo_restore(context);
        return;
    }

    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);

    // Lines are placed one under another like a text frame: a line that would cross the bottom of
    // the text area ends the page.
    double y = top;
    for (const auto& piece : pieces) {
        const double laidOut = layoutSize(piece);
        // Layout units to page units.
        const double scale = piece.size / laidOut / PANGO_SCALE;
        setStyle(layout.get(), piece.style, laidOut);
        pango_layout_set_width(layout.get(), static_cast<int>(textWidth / scale));
        pango_layout_set_text(layout.get(), piece.text.data(), static_cast<int>(piece.text.size()));
        auto colour = info(piece.style);
        cairo_set_source_rgb(context, colour.red, colour.green, colour.blue);

        PangoLayoutIter* iterator = pango_layout_get_iter(layout.get());
        bool full = false;
        do {
            PangoRectangle logical {};
            pango_layout_iter_get_line_extents(iterator, nullptr, &logical);
            double lineTop = y + logical.y * scale;
            double lineBottom = lineTop + logical.height * scale;
            if (lineBottom > bottom + 0.01) {
                full = true;
                break;
            }
            double baseline = y + pango_layout_iter_get_baseline(iterator) * scale;
            cairo_move_to(context, left + logical.x * scale, baseline);
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iterator);
            if (laidOut == piece.size)
                pango_cairo_show_layout_line(context, line);
            else
                fillScaledLine(context, line, piece.size / laidOut);
        } while (pango_layout_iter_next_line(iterator));
        pango_layout_iter_free(iterator);
        if (full)
            break;

        PangoRectangle whole {};
        pango_layout_get_extents(layout.get(), nullptr, &whole);
        y += whole.height * scale + piece.spacing;
    }
    cairo_restore(context);
}

}
