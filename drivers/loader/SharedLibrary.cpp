/*
 * Wraps one dynamically loaded library handle over the dlopen interface. open loads an absolute
 * path, symbol looks up exports and close unloads, and each failure leaves a readable message in
 * m_lastError. Two static helpers work out where a library file is looked for: an environment
 * variable or the executable's folder.
 */
#include "drivers/loader/SharedLibrary.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include <dlfcn.h>

namespace Drivers {

namespace {

std::string loaderMessage()
{
    // dlerror returns null when no error is pending, so a fallback text is used.
    const char* text = ::dlerror();
    return text ? std::string(text) : std::string("unknown loader error");
}

} // namespace

SharedLibrary::~SharedLibrary()
{
    close();
}

// The source's handle becomes null, so its destructor does not close the library now owned here.
SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : m_handle(std::exchange(other.m_handle, nullptr)),
      m_path(std::move(other.m_path)),
      m_lastError(std::move(other.m_lastError))
{
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    if (this != &other) {
        // The current library is closed first so its handle is not lost when it is replaced.
        close();
        m_handle = std::exchange(other.m_handle, nullptr);
        m_path = std::move(other.m_path);
        m_lastError = std::move(other.m_lastError);
    }
    return *this;
}

bool SharedLibrary::open(const std::string& absolutePath)
{
    // Closing first means a failed open leaves the object with no library, not the previous one.
    close();
    if (absolutePath.empty()) {
        m_lastError = "No library path given";
        return false;
    }
    if (absolutePath.front() != '/') {
        m_lastError = "Library path is not absolute: " + absolutePath;
        return false;
    }
    ::dlerror();
    // The loader error state was cleared just before, so a message read now belongs to this call.
    // RTLD_NOW makes unresolved symbols fail here rather than at first use, and RTLD_LOCAL keeps
    // the library's symbols from serving later loads.
    void* handle = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        m_lastError = "Cannot load library " + absolutePath + ": " + loaderMessage();
        return false;
    }
    m_handle = handle;
    m_path = absolutePath;
    m_lastError.clear();
    return true;
}

void SharedLibrary::close()
{
    if (m_handle) {
        ::dlclose(m_handle);
        m_handle = nullptr;
    }
    m_path.clear();
}

void* SharedLibrary::symbol(const char* name)
{
    if (!m_handle) {
        m_lastError = std::string("Cannot resolve ") + name + ": no library loaded";
        return nullptr;
    }
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    // A missing symbol is reported by name and library. The pending loader error is then cleared
    // so it cannot appear in a later message.
    if (!address) {
        m_lastError = std::string("Library ") + m_path + " lacks the function " + name;
        ::dlerror();
    }
    return address;
}

std::string SharedLibrary::besideExecutable(const std::string& fileName)
{
    std::error_code error;
    // This Linux symlink names the running executable; when it cannot be read the result is empty.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty())
        return std::string();
    return (executable.parent_path() / fileName).string();
}

std::string SharedLibrary::locate(const char* environmentVariable, const std::string& fileName)
{
    const char* configured = environmentVariable ? std::getenv(environmentVariable) : nullptr;
    // Only an absolute value is taken; a relative or empty one falls back to the executable's
    // folder, and neither path is checked for existence.
    if (configured && configured[0] == '/')
        return configured;
    return besideExecutable(fileName);
}

} // namespace Drivers
