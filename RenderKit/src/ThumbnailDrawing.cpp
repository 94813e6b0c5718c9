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

// The widest word of the title set at `size` in `layout`, divided by that size.
double widestWord(PangoLayout* layout, std::string_view title, double size)
{
    setStyle(layout, Style::title, size);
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
            widest = std::max(widest, static_cast<double>(logical.width) / PANGO_SCALE / size);
        }
        start = end + 1;
    }
    return widest;
}

// Measured first at the largest title size, where most titles are drawn: the drawing then uses
// the font the measuring loaded. Glyph positions are whole pixels, so a title that must be
// smaller is measured again at the large size the fitting is defined by.
constexpr double measuringSize = 100;

double fittedTitleSize(PangoLayout* layout, std::string_view title, double width)
{
    auto sizes = ThumbnailDrawing::measures(width);
    double textWidth = width - 2 * sizes.inset;
    auto fitted = [&](double size) { return textWidth / std::max(0.01, widestWord(layout, title, size)) * 0.98; };
    double atLargest = fitted(sizes.largestTitleSize);
    if (atLargest >= sizes.largestTitleSize)
        return sizes.largestTitleSize;
    return std::min(fitted(measuringSize), sizes.largestTitleSize);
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
    // Measured at a large size: size 1 itself is below what fonts render well.
    return widestWord(MeasuringLayout().layout.get(), title, measuringSize);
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

    pango_layout_set_width(layout.get(), static_cast<int>(textWidth * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);

    // Lines are placed one under another like a text frame: a line that would cross the bottom of
    // the text area ends the page.
    double y = top;
    for (const auto& piece : pieces) {
        setStyle(layout.get(), piece.style, piece.size);
        pango_layout_set_text(layout.get(), piece.text.data(), static_cast<int>(piece.text.size()));
        auto colour = info(piece.style);
        cairo_set_source_rgb(context, colour.red, colour.green, colour.blue);

        PangoLayoutIter* iterator = pango_layout_get_iter(layout.get());
        bool full = false;
        do {
            PangoRectangle logical {};
            pango_layout_iter_get_line_extents(iterator, nullptr, &logical);
            double lineTop = y + static_cast<double>(logical.y) / PANGO_SCALE;
            double lineBottom = lineTop + static_cast<double>(logical.height) / PANGO_SCALE;
            if (lineBottom > bottom + 0.01) {
                full = true;
                break;
            }
            double baseline = y + static_cast<double>(pango_layout_iter_get_baseline(iterator)) / PANGO_SCALE;
            cairo_move_to(context, left + static_cast<double>(logical.x) / PANGO_SCALE, baseline);
            pango_cairo_show_layout_line(context, pango_layout_iter_get_line_readonly(iterator));
        } while (pango_layout_iter_next_line(iterator));
        pango_layout_iter_free(iterator);
        if (full)
            break;

        PangoRectangle whole {};
        pango_layout_get_extents(layout.get(), nullptr, &whole);
        y += static_cast<double>(whole.height) / PANGO_SCALE + piece.spacing;
    }
    cairo_restore(context);
}

}
