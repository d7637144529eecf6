#include "gui/util/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the initialiser in the enclosing namespace, so it must run from
// functions at global scope.
static void registerApplicationResources()
{
    Q_INIT_RESOURCE(tarvo_resources);
}

static void registerTranslationResources()
{
    Q_INIT_RESOURCE(tarvo_translations);
}

namespace {

struct RegisterApplicationResources {
    RegisterApplicationResources() { registerApplicationResources(); }
};

struct RegisterTranslationResources {
    RegisterTranslationResources() { registerTranslationResources(); }
};

// Before any other static initialiser, so that every one of them may read a resource. The
// resource compiler's own objects unregister both sets at exit.
__attribute__((init_priority(101))) const RegisterApplicationResources applicationResources;
const RegisterTranslationResources translationResources;

} // namespace

namespace GUI::Util {

void initResources()
{
    registerApplicationResources();
    registerTranslationResources();
}

void initTranslationResources()
{
    registerTranslationResources();
}

} // namespace GUI::Util
