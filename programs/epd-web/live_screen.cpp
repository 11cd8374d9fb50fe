/*
 * Keeps one screen live: the screen last started and the values filled into it share one mutex. A
 * change of values submits a new drawing only when the started screen uses a changed name, and
 * end() forgets the screen but keeps the values. Submit runs with the mutex held, so it must not
 * call back in here.
 */
#include "web/live_screen.h"

#include <algorithm>

namespace epd::web {

Canvas LiveScreen::draw(const screen::Screen &screen) const {
    const std::lock_guard lock(mutex_);
    return screen.render(values_);
}

void LiveScreen::start(const screen::Screen &screen, const Submit &submit) {
    const std::lock_guard lock(mutex_);
    screen_ = screen;
    submit(screen.render(values_));
}

void LiveScreen::end() {
    const std::lock_guard lock(mutex_);
    screen_.reset();
}

LiveScreen::Update LiveScreen::set(std::string_view json, const Submit &submit) {
    const std::lock_guard lock(mutex_);
    Update update{screen::setValues(json, values_), false};
    if (!screen_) return update;
    const std::vector<std::string> &used = screen_->valueNames();
    update.drawn = std::any_of(update.changed.begin(), update.changed.end(), [&](const std::string &name) {
        // The search needs valueNames() in sorted order.
        return std::binary_search(used.begin(), used.end(), name);
    });
    if (update.drawn) submit(screen_->render(values_));
    return update;
}

std::optional<std::string> LiveScreen::id() const {
    const std::lock_guard lock(mutex_);
    if (!screen_) return std::nullopt;
    return screen_->id();
}

screen::Values LiveScreen::values() const {
    const std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace epd::web
