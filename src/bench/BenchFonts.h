// Text sizes of the bench window, readable at a metre from the screen.
#pragma once

#include <QFont>

namespace BenchFonts {
inline constexpr int TEXT_PX = 16;    // the window's own text, fields and buttons
inline constexpr int DETAIL_PX = 18;  // a tile's reason line, the message line
inline constexpr int PORT_PX = 22;    // a tile's port name
inline constexpr int FIGURE_PX = 24;  // the run's counts, Start and Stop
inline constexpr int STATE_PX = 28;   // a tile's state words

inline QFont Sized(QFont Font, int Px, bool Bold) {
    Font.setPixelSize(Px);
    Font.setBold(Bold);
    return Font;
}
}  // namespace BenchFonts
