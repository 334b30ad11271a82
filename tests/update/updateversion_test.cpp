/*
 * Checks how toNumber reads a published version and whether isNewerVersion counts it as newer than
 * this program's 1.1: a number is read from the front after leading blanks and full-width folding,
 * and text it cannot read, or a value out of range, gives 0.
 */
#include "update/updatecheck.h"

#include <gtest/gtest.h>

#include "web/ansitext.h"

namespace update {
namespace {

TEST(ToNumber, VersionsAgainstThisProgram)
{
    struct Case {
        const char* name;
        web::AnsiText published;
        double value;
        bool newer;
    };
    // 1.10000005 is read exactly yet is not newer, so a value must exceed 1.1 by more than a small
    // margin to count.
    const Case cases[] = {
        {"same version", "1.1", 1.1, false},
        {"newer", "1.2", 1.2, true},
        {"newer by less than the margin", "1.10000005", 1.10000005, false},
        {"older", "1.0", 1.0, false},
        {"empty", "", 0, false},
        {"letters only", "beta", 0, false},
        {"letters after the number", "2.0beta", 2.0, true},
        {"full-width digits and full stop", web::cp936("１．２"), 1.2, true},
        {"leading blanks", "  1.5", 1.5, true},
        {"leading ideographic space", web::cp936("　1.5"), 1.5, true},
        {"exponent", "1.2e1", 12, true},
        {"e without digits ends the number", "1.2e", 1.2, true},
        {"sign", "-3", -3, false},
        {"no leading digit", ".5", 0.5, false},
        {"point alone", ".", 0, false},
        {"hex is not read", "0x2", 0, false},
        {"infinity is not read", "inf", 0, false},
        {"out of range", "1e999", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(toNumber(c.published), c.value);
        EXPECT_EQ(isNewerVersion(c.published), c.newer);
    }
}

} // namespace
} // namespace update
