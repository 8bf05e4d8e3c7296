#include "app/Module1.h"

namespace Module1 {
QString SkinPath;
QString SkinFolder;
} // namespace Module1
