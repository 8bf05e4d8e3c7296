#pragma once

#include "controls/VolumeSource.h"

#include <QIcon>

// The small pictures of the drive and folder lists, drawn in code: asking the icon theme for
// them costs more at start-up than the rest of the lists together.
namespace ListIcons {
QIcon folder(bool open);
QIcon drive(Volume::Kind kind);
} // namespace ListIcons
