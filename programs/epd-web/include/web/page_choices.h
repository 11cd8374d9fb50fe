// The page's lists of choices, made from the same name tables that the API takes its values from,
// so that the page offers every value the API takes and no other.
#pragma once

#include <string>
#include <string_view>

namespace epd::web {

// The page with each "<!--choices NAME-->" replaced by an <option> for every row of the table NAME
// (fit, anchor, background, dither, palette, orientation, color, align), its default selected;
// std::logic_error for a NAME that is no table.
std::string withChoices(std::string_view page);

}  // namespace epd::web
