/*
 * Binds the device library's exported functions by name into the three function-pointer tables
 * used by the bus driver, the UDS back-end and the firmware update, and finds the library file to
 * load. Each resolve asks an already opened SharedLibrary for one symbol after another. Because
 * the calls are chained with &&, resolution stops at the first missing symbol, and the table
 * reports failure through the library's lastError(). defaultNvbLibraryPath only produces the path;
 * callers open it before any resolve.
 */
#include "drivers/nvb/NvbLibrary.h"

namespace Drivers {

// A single symbol missing from the installed library fails the whole table. A library without, for
// example, the LIN schedule calls therefore cannot be used for CAN either, because every driver
// path goes through this one table.
bool NvbApi::resolve(SharedLibrary& library)
{
    // Chained so the first missing function stops the resolution and stays in lastError().
    return library.resolve("tarvo_device_nvb_get_device_count", get_device_count) &&
           library.resolve("tarvo_device_nvb_get_device_info", get_device_info) &&
           library.resolve("tarvo_device_nvb_query_device", query_device) &&
           library.resolve("tarvo_device_nvb_close_device", close_device) &&
           library.resolve("tarvo_device_nvb_initialize", initialize) &&
           library.resolve("tarvo_device_nvb_initialize_ex", initialize_ex) &&
           library.resolve("tarvo_device_nvb_initialize_ex2", initialize_ex2) &&
           library.resolve("tarvo_device_nvb_initialize_fd", initialize_fd) &&
           library.resolve("tarvo_device_nvb_uninitialize", uninitialize) &&
           library.resolve("tarvo_device_nvb_flush_tx", flush_tx) &&
           library.resolve("tarvo_device_nvb_can_set_terminator", can_set_terminator) &&
           library.resolve("tarvo_device_nvb_can_set_rx_filter", can_set_rx_filter) &&
           library.resolve("tarvo_device_nvb_can_set_tx_echo", can_set_tx_echo) &&
           library.resolve("tarvo_device_nvb_can_set_error_report", can_set_error_report) &&
           library.resolve("tarvo_device_nvb_get_value", get_value) &&
           library.resolve("tarvo_device_nvb_get_status", get_status) &&
           library.resolve("tarvo_device_nvb_get_version", get_version) &&
           library.resolve("tarvo_device_nvb_get_error_text", get_error_text) &&
           library.resolve("tarvo_device_nvb_can_read", can_read) &&
           library.resolve("tarvo_device_nvb_can_write", can_write) &&
           library.resolve("tarvo_device_nvb_lin_write", lin_write) &&
           library.resolve("tarvo_device_nvb_can_register_callback", can_register_callback) &&
           library.resolve("tarvo_device_nvb_lin_register_callback_ex", lin_register_callback_ex) &&
           library.resolve("tarvo_device_nvb_can_unregister_callback", can_unregister_callback) &&
           library.resolve("tarvo_device_nvb_lin_unregister_callback", lin_unregister_callback) &&
           library.resolve("tarvo_device_nvb_lin_initialize", lin_initialize) &&
           library.resolve("tarvo_device_nvb_lin_uninitialize", lin_uninitialize) &&
           library.resolve("tarvo_device_nvb_can_periodic_set", can_periodic_set) &&
           library.resolve("tarvo_device_nvb_can_periodic_update", can_periodic_update) &&
           library.resolve("tarvo_device_nvb_can_periodic_clear_ex", can_periodic_clear_ex) &&
           library.resolve("tarvo_device_nvb_can_periodic_get_stats", can_periodic_get_stats) &&
           library.resolve("tarvo_device_nvb_can_autoresp_set", can_autoresp_set) &&
           library.resolve("tarvo_device_nvb_can_autoresp_clear", can_autoresp_clear) &&
           library.resolve("tarvo_device_nvb_can_autoresp_get_stats", can_autoresp_get_stats) &&
           library.resolve("tarvo_device_nvb_lin_pub_set", lin_pub_set) &&
           library.resolve("tarvo_device_nvb_lin_sched_set", lin_sched_set) &&
           library.resolve("tarvo_device_nvb_lin_sched_start", lin_sched_start) &&
           library.resolve("tarvo_device_nvb_lin_sched_stop", lin_sched_stop) &&
           library.resolve("tarvo_device_nvb_lin_sched_get_stats", lin_sched_get_stats);
}

// Holds only the four calls the diagnostics back-end makes. get_error_text is resolved here again
// so that this table works without an NvbApi.
bool NvbUdsApi::resolve(SharedLibrary& library)
{
    return library.resolve("tarvo_device_nvb_uds_set_config", uds_set_config) &&
           library.resolve("tarvo_device_nvb_uds_request", uds_request) &&
           library.resolve("tarvo_device_nvb_uds_tester_present", uds_tester_present) &&
           library.resolve("tarvo_device_nvb_get_error_text", get_error_text);
}

// Resolves the device count, value read and close beside update_firmware. The updater can then
// find the interface and read its version without resolving the full driver table.
bool NvbFirmwareApi::resolve(SharedLibrary& library)
{
    return library.resolve("tarvo_device_nvb_get_device_count", get_device_count) &&
           library.resolve("tarvo_device_nvb_get_value", get_value) &&
           library.resolve("tarvo_device_nvb_close_device", close_device) &&
           library.resolve("tarvo_device_nvb_update_firmware", update_firmware);
}

// The driver's default constructor and readNvbDeviceVersions both open the path returned here, so
// they load the same file.
std::string defaultNvbLibraryPath()
{
    return SharedLibrary::locate(kNvbLibraryEnvironment, kNvbLibraryFileName);
}

} // namespace Drivers
