/*
 * Returns the settings fixed at configure time, each macro from the generated header turned into a
 * QString at compile time.
 */
#include "gui/util/Deployment.h"

#include "TarvoDeployment.h"

namespace GUI::Util::Deployment {

QString websiteUrl()
{
    return QStringLiteral(TARVO_WEBSITE_URL);
}

QString downloadUrl()
{
    return QStringLiteral(TARVO_DOWNLOAD_URL);
}

QString supportEmail()
{
    return QStringLiteral(TARVO_SUPPORT_EMAIL);
}

QString configuredBuildDate()
{
    return QStringLiteral(TARVO_BUILD_DATE);
}

} // namespace GUI::Util::Deployment
