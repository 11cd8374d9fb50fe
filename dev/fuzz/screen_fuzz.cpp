// Screen documents as a network client may send them: any bytes are either drawn or refused with
// a DocumentError naming a field; nothing else may come out of them. A document taken is drawn
// without its values and with every value it names set to the same text (a number, a series or
// words, by the first byte), twice alike.
#include "fuzz_input.h"
#include "screen/screen.h"

#include <string>
#include <string_view>

namespace epd {
namespace {

using fuzz::require;

void run(std::span<const uint8_t> data) {
    if (data.empty()) return;
    static constexpr std::string_view kValues[] = {"12.5", "-3", "1,2,3,40,-5", "Tuesday: paper", ""};
    const std::string_view value = kValues[data.front() % std::size(kValues)];
    const std::string_view text(reinterpret_cast<const char *>(data.data()) + 1, data.size() - 1);
    try {
        const screen::Screen shown = screen::Screen::parse(text);
        const Canvas plain = shown.render();
        require(plain.orientation() == shown.orientation(), "the canvas has the document's view");
        screen::Values values;
        for (const std::string &name : shown.valueNames()) values.set(name, std::string(value));
        require(shown.render(values) == shown.render(values), "the same values draw the same screen");
    } catch (const screen::DocumentError &error) {
        const std::string what = error.what();
        require(what.starts_with(error.pointer().empty() ? "the document: " : error.pointer() + ": "),
                "a refusal begins with the pointer of its field");
    }
}

}  // namespace
}  // namespace epd

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    epd::run({data, size});
    return 0;
}
