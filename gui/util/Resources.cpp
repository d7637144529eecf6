#include "gui/util/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the initialiser in the enclosing namespace, so it must run
// from a function at global scope.
static void registerTarvoResources()
{
    Q_INIT_RESOURCE(tarvo_styles);
    Q_INIT_RESOURCE(tarvo_icons);
    Q_INIT_RESOURCE(tarvo_translations);
}

namespace GUI::Util {

void initResources()
{
    static const bool registered = [] {
        registerTarvoResources();
        return true;
    }();
    (void)registered;
}

} // namespace GUI::Util
