#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace TestSupport {

// The whole content of a file, byte for byte (empty when it cannot be read).
inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces the file's content with these bytes.
inline void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

} // namespace TestSupport
