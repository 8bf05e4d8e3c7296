#pragma once

#include <QIcon>

// The control bar's small pictures, drawn in code: asking the icon theme for them would cost
// more at start-up than building the whole window.
namespace BarIcons {
enum class Kind { Play, Pause, Stop, Volume, Muted };
QIcon icon(Kind kind);
} // namespace BarIcons
