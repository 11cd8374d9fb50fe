#include "web/page_choices.h"

#include "imageconv/options.h"
#include "message/message.h"

#include <stdexcept>

namespace epd::web {

namespace {

std::string escaped(std::string_view text) {
    std::string html;
    for (const char c : text) {
        switch (c) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        default: html += c;
        }
    }
    return html;
}

template <typename Enum, std::size_t N>
std::string optionsOf(const cli::NameTable<Enum, N> &table, Enum byDefault) {
    std::string html;
    for (const cli::Named<Enum> &row : table) {
        html += "<option value=\"" + escaped(row.name) + "\"" + (row.value == byDefault ? " selected" : "") + ">" +
                escaped(row.name) + " — " + escaped(row.description) + "</option>\n";
    }
    return html;
}

// The defaults are those a request that leaves the value out gets.
std::string choicesOf(std::string_view table) {
    const image::Options picture;
    const message::Message text;
    if (table == "fit") return optionsOf(image::kFits, picture.fit);
    if (table == "anchor") return optionsOf(image::kAnchors, picture.anchor);
    if (table == "background") return optionsOf(image::kBackgrounds, picture.background);
    if (table == "dither") return optionsOf(image::kDithers, picture.dither);
    if (table == "palette") return optionsOf(image::kPalettes, picture.palette);
    if (table == "orientation") return optionsOf(image::kOrientations, picture.orientation);
    if (table == "color") return optionsOf(image::kTextColors, text.color);
    if (table == "align") return optionsOf(image::kAligns, text.align);
    throw std::logic_error("the page asks for the choices of '" + std::string(table) + "', which is no table");
}

}  // namespace

std::string withChoices(std::string_view page) {
    constexpr std::string_view kOpen = "<!--choices ";
    constexpr std::string_view kClose = "-->";
    std::string filled;
    for (std::size_t at = page.find(kOpen); at != std::string_view::npos; at = page.find(kOpen)) {
        const std::size_t end = page.find(kClose, at);
        if (end == std::string_view::npos) throw std::logic_error("the page has an unclosed <!--choices");
        filled += page.substr(0, at);
        filled += choicesOf(page.substr(at + kOpen.size(), end - at - kOpen.size()));
        page.remove_prefix(end + kClose.size());
    }
    filled += page;
    return filled;
}

}  // namespace epd::web
