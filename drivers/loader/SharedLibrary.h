#pragma once

#include <string>

namespace Drivers {

// A vendor library loaded at run time, the way drivers reach device libraries and seed-key
// libraries that are not part of the build.
//
// Only an absolute path is accepted: a bare name or a relative path would let the loader
// search the library path or the working folder, where a file of the same name could be
// anyone's. Every symbol a caller needs is resolved up front, so a library that lacks one is
// refused with an error naming it instead of failing later in the middle of an operation.
//
// Not thread-safe: the owner loads and resolves before sharing the function pointers.
class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;

    // Loads the library; false with lastError() when the path is not absolute or the
    // loader refuses the file. An open library is closed first.
    bool open(const std::string& absolutePath);
    // Unloads the library. Function pointers taken from it must not be used afterwards.
    void close();
    bool isOpen() const noexcept { return m_handle != nullptr; }
    const std::string& path() const noexcept { return m_path; }
    const std::string& lastError() const noexcept { return m_lastError; }

    // Stores the address of the exported function `name` in `function`; false, with
    // lastError() naming the function and the library, when it is missing.
    template <typename Function>
    bool resolve(const char* name, Function*& function)
    {
        void* address = symbol(name);
        function = reinterpret_cast<Function*>(address);
        return address != nullptr;
    }

    // The path of a library file found beside the running executable, or empty when the
    // executable's folder cannot be told.
    static std::string besideExecutable(const std::string& fileName);
    // Where a vendor library is looked for: the absolute path in the environment variable
    // when it holds one, otherwise the file beside the executable. A relative path in the
    // variable is ignored rather than searched.
    static std::string locate(const char* environmentVariable, const std::string& fileName);

private:
    void* symbol(const char* name);

    void* m_handle = nullptr;
    std::string m_path;
    std::string m_lastError;
};

} // namespace Drivers
