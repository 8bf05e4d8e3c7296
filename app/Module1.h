#pragma once

#include <QString>

// The two program-wide skin settings, shared by the main window and the skin chooser.
namespace Module1 {
// The picture that is the main window's skin; empty means the built-in one.
extern QString SkinPath;
// The folder the skin chooser showed when it was last closed; empty means none.
extern QString SkinFolder;
} // namespace Module1
