#pragma once

namespace GUI::Util {

// The embedded resources are registered before main: the application resources (help pages,
// icons, licence, script templates, style sheets) ahead of every other static initialiser, the
// translation catalogues by a static initialiser of their own. Both are unregistered at exit.
//
// They are compiled into the static GUI library, whose objects the linker keeps only when
// something refers to them: calling either function keeps them (and registers them, should
// that not have happened yet). Registering again has no effect; both are safe to call more
// than once.
void initResources();
void initTranslationResources();

} // namespace GUI::Util
