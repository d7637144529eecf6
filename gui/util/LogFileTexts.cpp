/*
 * Builds the texts shown to the user about log files that were refused or were damaged, translated
 * under the LogFileTexts context.
 */
#include "gui/util/LogFileTexts.h"

#include <QCoreApplication>

namespace GUI::Util {

namespace {

// n is passed on for plural forms; the default of -1 marks a text without one.
QString trLogFile(const char* text, int n = -1)
{
    return QCoreApplication::translate("LogFileTexts", text, nullptr, n);
}

} // namespace

QString logRefusalText(Core::LogFiles::LogImport::Refusal refusal, const std::string& version)
{
    using Refusal = Core::LogFiles::LogImport::Refusal;
    switch (refusal) {
    case Refusal::NotThisFormat:
        return trLogFile("The file is not a BLF log file.");
    case Refusal::UnsupportedVersion:
        return trLogFile("TRC file version %1 is not supported.").arg(QString::fromStdString(version));
    // None and CannotOpen have no text of their own and give an empty string, as does any value
    // not listed.
    case Refusal::None:
    case Refusal::CannotOpen:
        break;
    }
    return {};
}

QString logDamageText(uint64_t damagedAt, std::size_t framesRead)
{
    // %n is filled from the frame count and picks the plural form; %1 then takes the byte offset,
    // as in 3 frames read and damage at byte 4096.
    return trLogFile("The file is damaged at byte %1: %n frame(s) could be read, the frames in the damaged "
                     "part are lost.", static_cast<int>(framesRead))
        .arg(static_cast<qulonglong>(damagedAt));
}

QString logDamageTitle()
{
    return trLogFile("Damaged log file");
}

} // namespace GUI::Util
