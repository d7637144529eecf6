#pragma once

namespace GUI::Util {

// Registers the embedded resources (styles, icons, translations). The resources are
// compiled into the static GUI library, whose objects the linker only keeps when something
// refers to them; calling this before the first resource is read keeps and registers them.
// Safe to call more than once.
void initResources();

} // namespace GUI::Util
