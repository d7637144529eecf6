/*
 * Binds each function pointer of the PCAN-Basic table to the library's export of the same name,
 * and gives the default path the library is loaded from.
 */
#include "drivers/peak_can/PcanBasicLibrary.h"

namespace Drivers {

// If a function is missing, the ones after it are not resolved and keep their previous values.
bool PcanApi::resolve(SharedLibrary& library)
{
    // Chained so the first missing function stops the resolution and stays in lastError().
    return library.resolve("CAN_Initialize", CAN_Initialize) &&
           library.resolve("CAN_InitializeFD", CAN_InitializeFD) &&
           library.resolve("CAN_Uninitialize", CAN_Uninitialize) && library.resolve("CAN_GetStatus", CAN_GetStatus) &&
           library.resolve("CAN_Read", CAN_Read) && library.resolve("CAN_ReadFD", CAN_ReadFD) &&
           library.resolve("CAN_Write", CAN_Write) && library.resolve("CAN_WriteFD", CAN_WriteFD) &&
           library.resolve("CAN_FilterMessages", CAN_FilterMessages) &&
           library.resolve("CAN_GetValue", CAN_GetValue) && library.resolve("CAN_SetValue", CAN_SetValue) &&
           library.resolve("CAN_GetErrorText", CAN_GetErrorText);
}

std::string defaultPcanLibraryPath()
{
    // Looks at the environment variable first and falls back to the file name, as described with
    // those constants.
    return SharedLibrary::locate(kPcanLibraryEnvironment, kPcanLibraryFileName);
}

} // namespace Drivers
