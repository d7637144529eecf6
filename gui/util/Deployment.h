#pragma once

#include <QString>

// Settings a deployment gives the program at configure time (CMake cache variables
// TARVO_WEBSITE_URL, TARVO_DOWNLOAD_URL and TARVO_SUPPORT_EMAIL, placeholders by default), and the
// date the build was configured (SOURCE_DATE_EPOCH when set, for reproducible builds).
namespace GUI::Util::Deployment {

QString websiteUrl();
QString downloadUrl();
QString supportEmail();
// "yyyy-MM-dd", UTC.
QString configuredBuildDate();

} // namespace GUI::Util::Deployment
