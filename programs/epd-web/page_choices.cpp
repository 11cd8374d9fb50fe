/*
 * Fills the web page's markers with HTML made from the program's own option tables, so that the
 * page offers the names, bounds and defaults that the program has. withChoices() puts in the
 * conversion fields and the screen size first and the lists of choices last, each step building a
 * new string from the one before. A marker that names no table, or is not closed, throws
 * std::logic_error.
 */
#include "web/page_choices.h"

#include "imageconv/options.h"
#include "message/message.h"

#include <stdexcept>
#include <type_traits>

namespace epd::web {

namespace {

// Works one character at a time, so an ampersand it has just written is not escaped again. The
// double quote is included because the texts also go into quoted attributes.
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

// Keeps the table's order and preselects the row whose value equals byDefault; if none does, no
// row is marked.
template <typename Enum, std::size_t N>
std::string optionsOf(const cli::NameTable<Enum, N> &table, Enum byDefault) {
    std::string html;
    for (const cli::Named<Enum> &row : table) {
        html += "<option value=\"" + escaped(row.name) + "\"" + (row.value == byDefault ? " selected" : "") + ">" +
                escaped(row.name) + " — " + escaped(row.description) + "</option>\n";
    }
    return html;
}

// The defaults are those a request that leaves the value out gets: the conversion options' lists
// by their declarations, and a message's.
std::string choicesOf(std::string_view table) {
    std::string html;
    image::forEachConversionOption([&](const auto &option) {
        // Decided at compile time, because the branch uses a names table that the other kinds of
        // option need not have.
        if constexpr (image::TakesChoice<std::decay_t<decltype(option)>>) {
            if (html.empty() && option.name == table) html = optionsOf(*option.names, image::Options{}.*option.member);
        }
    });
    // A conversion option's list wins; only a name that gave none goes on to the message's two
    // tables.
    if (!html.empty()) return html;
    const message::Message text;
    if (table == "color") return optionsOf(image::kTextColors, text.color);
    if (table == "align") return optionsOf(image::kAligns, text.align);
    throw std::logic_error("the page asks for the choices of '" + std::string(table) + "', which is no table");
}

// The photo form's field of one conversion option, named as the query names it.
template <typename Enum, std::size_t N>
std::string fieldOf(const image::ChoiceOption<Enum, N> &option) {
    const std::string name(option.name);
    return "<select id=\"photo-" + name + "\" name=\"" + name + "\" title=\"" + escaped(option.help) + "\">\n" +
           optionsOf(*option.names, image::Options{}.*option.member) + "</select>";
}

std::string numberField(std::string_view name, std::string_view help, const std::string &least, const std::string &most,
                        std::string_view step, const std::string &value) {
    // Only the help text is escaped; the name, bounds and value go in as they are, so callers must
    // pass plain names and numerals.
    return "<input id=\"photo-" + std::string(name) + "\" name=\"" + std::string(name) + "\" title=\"" + escaped(help) +
           "\" type=\"number\" min=\"" + least + "\" max=\"" + most + "\" step=\"" + std::string(step) + "\" value=\"" +
           value + "\">";
}

std::string fieldOf(const image::WholeOption &option) {
    return numberField(option.name, option.help, std::to_string(option.least), std::to_string(option.most), "1",
                       image::written(option, image::Options{}));
}

std::string fieldOf(const image::NumberOption &option) {
    // The step "any" lets the browser take fractions, where a whole option moves by 1.
    return numberField(option.name, option.help, cli::shortest(option.least), cli::shortest(option.most), "any",
                       image::written(option, image::Options{}));
}

std::string conversionFields() {
    std::string html;
    image::forEachConversionOption([&html](const auto &option) {
        // The option's type picks the overload of fieldOf(), so a new kind of option needs one of
        // its own, declared above this function.
        html += "<label>" + escaped(option.label) + " " + fieldOf(option) + "</label>\n";
    });
    return html;
}

// The page with each list of choices filled in.
std::string listsFilled(std::string_view page) {
    constexpr std::string_view kOpen = "<!--choices ";
    constexpr std::string_view kClose = "-->";
    std::string filled;
    // The view shrinks past each marker, so inserted text is not searched again. For a marker at 1
    // that names color, the closing sign is at 18, and 18 - 1 - 12 leaves the 5 letters of the
    // name.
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

// Each marker in the page replaced by the text.
std::string replaced(std::string_view page, std::string_view marker, const std::string &text) {
    std::string done;
    for (std::size_t at = page.find(marker); at != std::string_view::npos; at = page.find(marker)) {
        done += page.substr(0, at);
        done += text;
        page.remove_prefix(at + marker.size());
    }
    return done + std::string(page);
}

}  // namespace

std::string withChoices(std::string_view page) {
    // The panel's picture is its landscape view, as the emulated panel shows it.
    const PanelModel &model = defaultModel();
    const std::string size =
        "width=\"" + std::to_string(model.gates) + "\" height=\"" + std::to_string(model.sources) + "\"";
    // The lists come last, so a choices marker within the text put in before them is filled too.
    return listsFilled(replaced(replaced(page, "<!--conversion-->", conversionFields()), "<!--screen size-->", size));
}

}  // namespace epd::web
