// The page's fields and lists of choices, made from the conversion options' declarations and the
// name tables that the API takes its values from, so that the page offers every option and value
// the API takes and no other.
#pragma once

#include <string>
#include <string_view>

namespace epd::web {

// The page with each "<!--conversion-->" replaced by a labelled field for every conversion option
// (a <select> of its names, or a number <input> within its bounds), id "photo-NAME", named NAME and
// holding its default; and each "<!--choices NAME-->" by an <option> for every row of the table
// NAME (a conversion option that takes a name, color, align), its default selected; and each
// "<!--screen size-->" by the width and height attributes of the panel's landscape picture;
// std::logic_error for a NAME that is no table.
std::string withChoices(std::string_view page);

}  // namespace epd::web
