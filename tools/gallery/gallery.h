#pragma once

#include "vantor_ui/theme/theme_data.h"

#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QWidget;

namespace gallery {

// The interaction states a picture can show.
enum class State { rest, hover, pressed, focused, disabled };
[[nodiscard]] QString stateName(State s);
inline const std::vector<State> kAllStates{State::rest, State::hover, State::pressed, State::focused,
                                           State::disabled};
inline const std::vector<State> kRestOnly{State::rest};

// What one picture is made in.
struct Shot {
    State state = State::rest;
    vantor_ui::Brightness brightness = vantor_ui::Brightness::light;
    double devicePixelRatio = 1.0;
    QString variant; // "" or the size variant's name ("wide", "narrow")
    QSize size;      // the picture's logical size
    double textScale = 1.0; // the user's text scale the window applies
    QString locale;         // "" for the run's language, else the interface language pictured ("ja")
    // The picture's place among all the gallery's pictures: the same in every run, whatever
    // --only or --jobs pick (what a picture numbers, the simulated panel's orders, starts there).
    int serial = 0;
};

// One component (or screen) of the gallery. make() builds the widget for a shot; it is placed on
// a page-coloured stage inside a VantorApp (so it sees the theme, the measurer and every scope),
// and then put in the shot's state: by applyState() unless the entry gives its own.
struct Entry {
    QString page;      // groups entries in the index, e.g. "Foundation"
    QString id;        // unique, lower case with dashes: the file name stem, e.g. "type-scale"
    QString title;     // shown in the index
    QSize size{360, 240};
    std::vector<State> states = kRestOnly;
    std::function<QWidget*(const Shot&)> make;
    // Puts the built widget into the shot's state; the default sends hover, press and focus
    // events to the widget's centre and disables it for the disabled state.
    std::function<void(QWidget*, const Shot&)> applyState;
    // Extra sizes, e.g. {"narrow", {390, 800}}, rendered besides the main one.
    std::vector<std::pair<QString, QSize>> variants;
    // Frames pumped on the manual frame clock after the state is applied (animations settle).
    int settleFrames = 60;
    // No stage padding: for screens that fill the window.
    bool fullBleed = false;
    // Every text of the picture has room: a text the kit cuts is a fault the check reports.
    bool textsFit = false;
    // Text scales the main size is pictured at besides 1 (the smallest and largest a user can
    // pick), named "text80", "text140" after the percentage.
    std::vector<double> textScales;
    // Pictured in every interface language besides the run's own (each size at rest, the run's
    // first brightness and ratio), the language named in the file: "<id>[-<variant>]-ja-...".
    // In these pictures a fixed text of the interface that is cut is a fault the check reports,
    // unless its message key is listed in cutsAllowed.
    bool everyLanguage = false;
    // Message keys whose texts this picture may cut: an ellipsis the screen means, with the whole
    // text at hand elsewhere (a rail label's tooltip, equal-width figures, an app bar title).
    std::vector<QString> cutsAllowed;
};

// The wall clock every picture is made at (a Monday morning in November 2026): samples that say
// "three hours ago" and the simulated panel's dates read it, so each run draws the same figures.
inline constexpr std::int64_t kPictureClockMs = 1'794'821'400'000;

// The interface languages a picture in every language is made in.
[[nodiscard]] const std::vector<QString>& interfaceLanguages();

// The smallest and largest text scale the theme page offers.
inline const std::vector<double> kTextScaleEnds{0.8, 1.4};

// Every registered entry, in registration order within each page.
[[nodiscard]] std::vector<Entry>& entries();

// Registers entries at start-up: `static gallery::Registrar r([] { gallery::add({...}); });`
void add(Entry entry);
struct Registrar {
    explicit Registrar(const std::function<void()>& registerEntries) { registerEntries(); }
};

// The default state handling, usable from an entry's own applyState.
void applyDefaultState(QWidget* widget, const Shot& shot);

// Gives a shot the view scope the application's window publishes: the host's size, and mobile
// where that width lays the application out for mobile. Install it before building the screen,
// whose widgets read it while they are made.
void installViewScope(QWidget* host, QSize size);

// Runs the event loop until the condition holds (what a worker or the simulated panel delivers
// has arrived), at most the given time: a picture waits for its content, never a fixed while.
void waitUntil(const std::function<bool()>& condition, int maxMs = 2000);

} // namespace gallery
