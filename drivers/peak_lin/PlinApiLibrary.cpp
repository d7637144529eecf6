/*
 * Binds the PLIN-API functions the driver calls from a loaded shared library into the PlinApi
 * table of pointers, and names where that library is looked for. resolve must return true before
 * any pointer in the table is called, since an unresolved entry stays null.
 */
#include "drivers/peak_lin/PlinApiLibrary.h"

namespace Drivers {

bool PlinApi::resolve(SharedLibrary& library)
{
    // Chained so the first missing function stops the resolution and stays in lastError().
    return library.resolve("LIN_RegisterClient", LIN_RegisterClient) &&
           library.resolve("LIN_RemoveClient", LIN_RemoveClient) &&
           library.resolve("LIN_ConnectClient", LIN_ConnectClient) &&
           library.resolve("LIN_ResetClient", LIN_ResetClient) &&
           library.resolve("LIN_GetAvailableHardware", LIN_GetAvailableHardware) &&
           library.resolve("LIN_GetClientParam", LIN_GetClientParam) &&
           library.resolve("LIN_InitializeHardware", LIN_InitializeHardware) &&
           library.resolve("LIN_SetClientFilter", LIN_SetClientFilter) &&
           library.resolve("LIN_SetFrameEntry", LIN_SetFrameEntry) && library.resolve("LIN_Read", LIN_Read) &&
           library.resolve("LIN_Write", LIN_Write) && library.resolve("LIN_CalculateChecksum", LIN_CalculateChecksum) &&
           library.resolve("LIN_GetPID", LIN_GetPID) && library.resolve("LIN_GetErrorText", LIN_GetErrorText) &&
           library.resolve("LIN_GetVersion", LIN_GetVersion);
}

std::string defaultPlinLibraryPath()
{
    // The lookup rule itself belongs to SharedLibrary::locate; this function only supplies the
    // PLIN file name and environment variable.
    return SharedLibrary::locate(kPlinLibraryEnvironment, kPlinLibraryFileName);
}

} // namespace Drivers
