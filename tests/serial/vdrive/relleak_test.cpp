// The reproducers of a leak, linked with LeakSanitizer (each case runs as
// a process of its own and fails at its exit when memory was lost): a new
// relative file refused on a write-protected disk or a full directory, then
// LOAD"$" on the same channel, as a program does it:
// OPEN 1,8,0,"NEW,L,"+CHR$(20) and LOAD"$",8, a few times over.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "serial/diskimage.h"
#include "serial/serial.h"
#include "serial/vdrive.h"
#include "tests/serial/vdrive/vdrivetest.h"

namespace {

using vdtest::Bytes;
using vdtest::Drive;

struct LeakCase {
    const char *name;
    bool protect;
    int files; // saved first; a D64 directory holds 144
    const char *error;
};

void PrintTo(const LeakCase &c, std::ostream *os) { *os << c.name; }

class VdriveRelLeak : public ::testing::TestWithParam<LeakCase> {};

TEST_P(VdriveRelLeak, RefusedNewFileThenDirectoryLosesNothing)
{
    const LeakCase &c = GetParam();
    Drive d(DISK_IMAGE_TYPE_D64);
    for (int i = 0; i < c.files; i++) {
        ASSERT_EQ(d.save("F" + std::to_string(i), {1, 2}), 0) << i;
    }
    d.vd()->image->read_only = c.protect ? 1 : 0;
    const std::string name = std::string("NEW,L,") + char(20);
    for (int attempt = 0; attempt < 3; attempt++) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(d.open(name, 0), SERIAL_ST_TIMEOUT);
        EXPECT_EQ(d.error(), c.error);
        int status = 0;
        Bytes listing = d.load("$", &status);
        EXPECT_EQ(status, SERIAL_ST_EOI);
        const std::string text(listing.begin(), listing.end());
        EXPECT_NE(text.find("BLOCKS FREE."), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VdriveRelLeak,
                         ::testing::Values(LeakCase{"WriteProtected", true, 0, "26,WRITE PROTECT ON,00,00\r"},
                                           LeakCase{"DirectoryFull", false, 144, "72,DISK FULL,00,00\r"}),
                         [](const ::testing::TestParamInfo<LeakCase> &info) { return std::string(info.param.name); });

} // namespace
