// Names in messages: a plain name as it is, anything a shell or a terminal would read otherwise
// quoted, control bytes and bytes of no character written out, as GNU ls shows them.
#include <gtest/gtest.h>

#include "system/failure.h"

namespace {

TEST(QuotedName, PlainNamesStayAndOthersAreQuotedWithTheirControlBytesWrittenOut)
{
    const struct Case {
        std::string strName;
        bool bAlways;
        std::string strQuoted;
    } cases[] = {
        {"clip.avi", false, "clip.avi"},
        {"/tmp/a-b_c/x+y@1:2=3%,.avi", false, "/tmp/a-b_c/x+y@1:2=3%,.avi"},
        {"\xC3\xA9t\xC3\xA9.avi", false, "\xC3\xA9t\xC3\xA9.avi"},
        {"clip.avi", true, "'clip.avi'"},
        {"", false, "''"},
        {"my clip.avi", false, "'my clip.avi'"},
        {"$HOME;*.avi", false, "'$HOME;*.avi'"},
        {"it's.avi", false, "'it'\\''s.avi'"},
        {"miss\ning\x1B[31m.avi", false, "'miss'$'\\n''ing'$'\\033''[31m.avi'"},
        {"\t\r.avi", false, "$'\\t\\r''.avi'"},
        {"end\x7F", false, "'end'$'\\177'"},
        // A byte of no UTF-8 character, and the terminal's one-byte CSI written as UTF-8.
        {"x\x9B" "1m", false, "'x'$'\\233''1m'"},
        {"\xC2\x9B" "1m", false, "$'\\302\\233''1m'"},
        {"\xE2\x82", false, "$'\\342\\202'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(avifile::QuotedName(c.strName, c.bAlways), c.strQuoted);
    }
}

} // namespace
