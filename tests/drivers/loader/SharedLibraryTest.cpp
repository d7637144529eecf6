#include "TarvoPaths.h"
#include "drivers/loader/SharedLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using Drivers::SharedLibrary;

namespace {

const std::string kStandin = TARVO_NVB_STANDIN;

struct OpenCase {
    std::string path;
    bool opens;
    std::string error; // start of lastError
};

// gtest uses this overload to name each parameter in its output, showing only the quoted path.
void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << '"' << c.path << '"';
}

class SharedLibraryOpenTest : public ::testing::TestWithParam<OpenCase> {};

} // namespace

TEST_P(SharedLibraryOpenTest, OnlyAnAbsolutePathIsLoaded)
{
    const OpenCase& c = GetParam();
    SharedLibrary library;
    EXPECT_EQ(library.open(c.path), c.opens);
    EXPECT_EQ(library.isOpen(), c.opens);
    // rfind(prefix, 0) == 0 is a starts-with test. An empty prefix always matches, so the success
    // case accepts any lastError, and the missing-file case checks only the text before the
    // loader's own message.
    EXPECT_EQ(library.lastError().rfind(c.error, 0), 0u) << library.lastError();
    if (c.opens) {
        EXPECT_EQ(library.path(), c.path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, SharedLibraryOpenTest,
    ::testing::Values(OpenCase{"", false, "No library path given"},
                      // A bare name would be searched along the library path, a relative one in
                      // the working folder.
                      OpenCase{"libtarvo_device_lib.so", false, "Library path is not absolute: libtarvo_device_lib.so"},
                      OpenCase{"./libtarvo_device_lib.so", false, "Library path is not absolute: ./libtarvo_device_lib.so"},
                      OpenCase{"/nonexistent/libnothing.so", false, "Cannot load library /nonexistent/libnothing.so: "},
                      OpenCase{kStandin, true, ""}));

TEST(SharedLibraryTest, ResolvesFunctionsAndNamesTheMissingOne)
{
    SharedLibrary library;
    ASSERT_TRUE(library.open(kStandin));
    uint32_t (*count)(uint32_t*) = nullptr;
    EXPECT_TRUE(library.resolve("tarvo_device_nvb_get_device_count", count));
    EXPECT_NE(count, nullptr);

    // Starting from a non-null value proves that a failed resolve writes null and does not leave
    // the old pointer in place.
    void (*missing)() = reinterpret_cast<void (*)()>(1);
    EXPECT_FALSE(library.resolve("tarvo_device_nvb_no_such_function", missing));
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(library.lastError(), "Library " + kStandin + " lacks the function tarvo_device_nvb_no_such_function");

    // The library's own C++ inside is not exported.
    void (*inner)() = nullptr;
    EXPECT_FALSE(library.resolve("_ZN10NvbStandin5World3getEv", inner));

    library.close();
    EXPECT_FALSE(library.isOpen());
    // After close, even a name that resolved earlier fails.
    EXPECT_FALSE(library.resolve("tarvo_device_nvb_get_device_count", count));
}

TEST(SharedLibraryTest, MovedLibraryKeepsItsHandle)
{
    SharedLibrary first;
    ASSERT_TRUE(first.open(kStandin));
    // Only the moved-to object can still resolve functions.
    SharedLibrary second(std::move(first));
    EXPECT_FALSE(first.isOpen());
    EXPECT_TRUE(second.isOpen());
    uint32_t (*count)(uint32_t*) = nullptr;
    EXPECT_TRUE(second.resolve("tarvo_device_nvb_get_device_count", count));
}

TEST(SharedLibraryTest, LocatesFromTheEnvironmentOrBesideTheExecutable)
{
    const std::string beside = SharedLibrary::besideExecutable("libvendor.so");
    ASSERT_FALSE(beside.empty());
    // The expected path is the test binary's build folder joined with the file name.
    EXPECT_EQ(beside, std::string(TARVO_BINARY_DIR) + "/tests/drivers/loader/libvendor.so");

    ::unsetenv("TARVO_TEST_VENDOR_LIBRARY");
    EXPECT_EQ(SharedLibrary::locate("TARVO_TEST_VENDOR_LIBRARY", "libvendor.so"), beside);
    ::setenv("TARVO_TEST_VENDOR_LIBRARY", "/opt/vendor/libvendor.so", 1);
    EXPECT_EQ(SharedLibrary::locate("TARVO_TEST_VENDOR_LIBRARY", "libvendor.so"), "/opt/vendor/libvendor.so");
    // A relative path in the variable is not searched for.
    ::setenv("TARVO_TEST_VENDOR_LIBRARY", "lib/libvendor.so", 1);
    EXPECT_EQ(SharedLibrary::locate("TARVO_TEST_VENDOR_LIBRARY", "libvendor.so"), beside);
    ::unsetenv("TARVO_TEST_VENDOR_LIBRARY");
}
