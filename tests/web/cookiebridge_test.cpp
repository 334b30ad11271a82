/*
 * Tests how cookie texts are merged, bounded, written to the store and read back. Each merge row
 * runs on copies of its inputs and checks three things: the returned text, what base holds
 * afterwards and what update holds afterwards. referenceMerge restates the merge rules with no
 * size limit, so the cases that stay under the bound can be compared with it. multiplyingPairs
 * builds Set-Cookie text whose unbounded merge grows geometrically. The bridge tests go through a
 * fixture that owns a CookieStoreInTempDir.
 */
#include "web/cookiebridge.h"

#include "webtestsupport.h"

#include <gtest/gtest.h>

namespace {

using web::AnsiText;

// One merge row. base and update are the inputs. merged is both the expected return value and what
// base must hold afterwards. updateAfter is what update must hold afterwards: the update trimmed
// and given a final semicolon, unless it is empty.
struct MergeCase {
    const char* name;
    AnsiText base;
    AnsiText update;
    AnsiText merged;
    AnsiText updateAfter;
};

TEST(MergeCookies, FollowsTheReplaceAddAndDropRules)
{
    // Two worked rows. In "name found inside a longer one", the name "id" is searched for as a
    // case-insensitive substring and first matches inside "sid=1"; that pair, up to its ';',
    // becomes "id=3", giving "sid=3; id=2;". In the "later names carry their space" rows, the
    // update piece " y=2" keeps the space that followed ';'. So " y" is not found at the start of
    // "y=5; z=6" and is appended, but it is found inside "z=6; y=5".
    const MergeCase cases[] = {
        {"replace and add", "a=1; b=2", "b=3; c=4;", "a=1; b=3; c=4;", "b=3; c=4;"},
        {"deleted removes", "a=1; b=2", "a=deleted", "b=2;", "a=deleted;"},
        {"empty value removes", "a=1; b=2", "a=", "b=2;", "a=;"},
        {"both empty", "", "", "", ""},
        {"empty update", "a=1", "", "a=1;", ""},
        {"names ignore case", "SID=1", "sid=2", "sid=2;", "sid=2;"},
        {"name found inside a longer one", "sid=1; id=2", "id=3", "sid=3; id=2;", "id=3;"},
        {"later names carry their space, not found", "y=5; z=6", "x=1; y=2", "y=5; z=6; x=1; y=2;", "x=1; y=2;"},
        {"later names carry their space, found", "z=6; y=5", "x=1; y=2", "z=6; y=2; x=1;", "x=1; y=2;"},
        {"piece without = ignored", "a=1", "junk; b=2", "a=1; b=2;", "junk; b=2;"},
        {"empty piece in base survives", "a=1;;b=2", "", "a=1; ; b=2;", ""},
        {"spaces trimmed", "  a=1  ", "  b=2 ", "a=1; b=2;", "b=2;"},
        {"deleted is exact case", "a=1", "a=DELETED", "a=DELETED;", "a=DELETED;"},
        // 0x80 (the euro sign) is a character of its own, so the ";" after it separates.
        {"separator after a euro sign", "a=\x80", "b=2", "a=\x80; b=2;", "b=2;"},
        // B0 3B and B0 3D are one character each: neither a ";" nor a "=".
        {"a second byte is no final semicolon", "", "b=\xB0;", "b=\xB0;;", "b=\xB0;;"},
        {"a second byte is no final =", "a=\xB0=", "", "a=\xB0=;", ""},
        {"a second byte is no =deleted", "a=1", "x=\xB0=deleted", "a=1; x=\xB0=deleted;", "x=\xB0=deleted;"},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // mergeCookies rewrites both of its arguments, so each row works on copies.
        AnsiText base = c.base;
        AnsiText update = c.update;
        EXPECT_EQ(web::mergeCookies(base, update), c.merged);
        EXPECT_EQ(base, c.merged);
        EXPECT_EQ(update, c.updateAfter);
    }
}

// The merge as a plain reading of its rules, without bound, for ASCII texts.
AnsiText referenceMerge(AnsiText base, AnsiText update)
{
    // Lowering leaves each ASCII byte where it was, so a position found in a lowered copy also
    // indexes base itself.
    const auto lower = [](AnsiText t) { return web::toLowerAscii(t); };
    base = web::trimSpaces(base);
    update = web::trimSpaces(update);
    // A final ';' on both texts lets the last pair be split off and bounded like every other pair.
    if (!base.empty() && base.back() != ';')
        base += ';';
    if (!update.empty() && update.back() != ';')
        update += ';';
    for (const AnsiText& piece : web::splitText(update, ";")) {
        const std::size_t equals = piece.find('=');
        if (equals == AnsiText::npos)
            continue;
        // The name is searched for with any leading space it carries, ignoring case, so a short
        // name can match inside a longer one.
        const std::size_t at = lower(base).find(lower(piece.substr(0, equals)));
        if (at == AnsiText::npos) {
            base += piece + ";";
            continue;
        }
        // The old pair ends at the first ';' after the point where the name ends in base.
        const std::size_t end = base.find(';', at + equals);
        const AnsiText oldPair = base.substr(at, end == AnsiText::npos ? AnsiText::npos : end - at);
        AnsiText replaced;
        std::size_t done = 0;
        // Every occurrence of the old pair is replaced, with each scan resuming after the previous
        // hit. This is what lets a value that holds the pair multiply it.
        for (std::size_t hit = lower(base).find(lower(oldPair)); hit != AnsiText::npos;
             hit = lower(base).find(lower(oldPair), hit + oldPair.size())) {
            replaced += base.substr(done, hit - done) + piece;
            done = hit + oldPair.size();
        }
        base = replaced + base.substr(done);
    }
    AnsiText rebuilt;
    for (const AnsiText& piece : web::splitText(base, ";")) {
        // Pieces whose value is empty or exactly "deleted" are dropped. The rest are trimmed and
        // joined with "; ", and the final trim leaves the closing ';'.
        if (!piece.ends_with('=') && !piece.ends_with("=deleted"))
            rebuilt += web::trimSpaces(piece) + "; ";
    }
    return web::trimSpaces(rebuilt);
}

// Set-Cookie pairs as a response joins them: first one short pair per name, the last name
// first; then for each name a pair whose value holds the next name's pair `copies` times.
// Every replacement multiplies the occurrences of the next pair by `copies`.
AnsiText multiplyingPairs(int names, int copies)
{
    // With names 3 and copies 2 the text is "c=v; b=v; a=v; a= b=v b=v; b= c=v c=v; ".
    const auto name = [](int i) { return AnsiText(1, char('a' + i)); };
    AnsiText text;
    for (int i = names - 1; i >= 0; --i)
        text += name(i) + "=v; ";
    for (int i = 0; i + 1 < names; ++i) {
        text += name(i) + "=";
        for (int k = 0; k < copies; ++k)
            text += " " + name(i + 1) + "=v";
        text += "; ";
    }
    return text;
}

TEST(MergeCookies, PairsHoldingEarlierPairsStayBounded)
{
    struct Case {
        const char* name;
        int names;
        int copies;
        bool withinBound;
    } const cases[] = {
        {"small enough to merge whole", 6, 4, true},
        {"grows past the bound", 9, 4, false},
        // 21 Set-Cookie lines; unbounded, the text would grow to 12^10 pairs.
        {"one response of 21 lines", 11, 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiText base;
        AnsiText update = multiplyingPairs(c.names, c.copies);
        const AnsiText merged = web::mergeCookies(base, update);
        // Every case must stay within kMaxCookieText, whether or not it crosses the bound.
        EXPECT_LE(merged.size(), web::kMaxCookieText);
        EXPECT_EQ(base, merged);
        // The input already ends in "; ", so trimming is the only change made to update.
        EXPECT_EQ(update, web::trimSpaces(multiplyingPairs(c.names, c.copies)));
        if (c.withinBound)
            EXPECT_EQ(merged, referenceMerge("", multiplyingPairs(c.names, c.copies)));
        else // the last name's short pair comes first and is never replaced
            EXPECT_TRUE(merged.starts_with(AnsiText(1, char('a' + c.names - 1)) + "=v; "));
    }
}

TEST(MergeCookies, APairThatWouldPassTheBoundIsLeftOut)
{
    // "n0=1; n1=1; ..." with pieces that hold no "=" in between, which do not count.
    const auto manyNames = [](std::size_t count) {
        AnsiText text;
        for (std::size_t i = 0; i < count; ++i)
            text += "n" + std::to_string(i) + "=1; ";
        return text;
    };
    const AnsiText big(web::kMaxCookieText, 'x');
    // Each of the 1000 t pairs holds "s=1" twice, which with the leading pair makes 2001
    // occurrences. Replacing each with the 42-byte pair would add 39 bytes apiece, about 78,000 in
    // all. The expected result is the base merged with nothing, so the whole replacement is left
    // out.
    const AnsiText many = [] {
        AnsiText text = "s=1;";
        for (int i = 0; i < 1000; ++i)
            text += " t" + std::to_string(i) + "=s=1s=1;";
        return text;
    }();
    // "fits exactly" yields exactly kMaxCookieText bytes including its final ';', so the bound
    // counts the whole text. One byte more leaves the pair out, and with an empty base the result
    // is empty. In the over-long rows only the pair that passes the bound is lost. A base of
    // kMaxCookieText semicolons keeps half that many empty pieces, each written as "; ".
    struct Case {
        const char* name;
        AnsiText base;
        AnsiText update;
        AnsiText merged;
    } const cases[] = {
        {"too long to add", "a=" + AnsiText(40000, 'x'), "b=" + AnsiText(30000, 'y') + "; c=3",
            "a=" + AnsiText(40000, 'x') + "; c=3;"},
        {"an over-long update ends after its last whole pair", "a=1", "c=3; b=" + big, "a=1; c=3;"},
        {"replacing every occurrence would pass it", many, "s=" + AnsiText(40, 'y'), referenceMerge(many, "")},
        {"fits exactly", "", "b=" + AnsiText(web::kMaxCookieText - 3, 'x'),
            "b=" + AnsiText(web::kMaxCookieText - 3, 'x') + ";"},
        {"one byte more", "", "b=" + AnsiText(web::kMaxCookieText - 2, 'x'), ""},
        {"an over-long base ends after its last whole pair", "a=1;b=" + big, "c=3", "a=1; c=3;"},
        {"pairs past the most one merge takes", "", manyNames(web::kMaxMergedPairs + 1),
            web::trimSpaces(manyNames(web::kMaxMergedPairs) + " ")},
        {"many empty pieces", AnsiText(web::kMaxCookieText, ';'), "", web::trimSpaces([] {
             AnsiText t;
             for (std::size_t i = 0; i < web::kMaxCookieText / 2; ++i)
                 t += "; ";
             return t;
         }())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnsiText base = c.base;
        AnsiText update = c.update;
        const AnsiText merged = web::mergeCookies(base, update);
        EXPECT_EQ(merged, c.merged);
        EXPECT_LE(merged.size(), web::kMaxCookieText);
    }
}

class CookieBridge : public ::testing::Test {
protected:
    webtest::CookieStoreInTempDir store;
};

TEST_F(CookieBridge, WritesEveryPairAndReadsThemBack)
{
    EXPECT_EQ(web::writeSystemCookies("cd.ef", "a=1; b=x=y; junk; c=3=;"), 1);
    EXPECT_EQ(web::readSystemCookies("cd.ef", ""), "a=1; b=x=y; c=3");
    EXPECT_EQ(web::storedCookies("http://cd.ef"), "a=1; b=x=y; c=3");
    EXPECT_EQ(web::writeSystemCookies("cd.ef", "no pairs here"), 0);
}

TEST_F(CookieBridge, ReadsANamedCookieBySubstring)
{
    web::writeSystemCookies("cd.ef", "a=1; b=2; sid=9");
    struct Case {
        const char* name;
        AnsiText value;
    } const cases[] = {{"b", "2"}, {"x", ""}, {"A", "1"}, {"id", "9"}, {"sid", "9"}};
    // Names are found case-insensitively as substrings, so "A" reads a and "id" reads sid's value.
    // An absent name reads as empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(web::readSystemCookies("cd.ef", c.name), c.value);
    }
}

TEST_F(CookieBridge, TwoByteCharactersAreNeverTakenForSeparators)
{
    // B0 3D is one character, not a "=": the write keeps it at the end of a value, and a
    // read of the name "a" skips it whole as the character after the name.
    web::writeSystemCookies("cd.ef", "k=a\xB0=1; c=\xB0=; e=\x80;f=2");
    EXPECT_EQ(web::storedCookies("http://cd.ef"), "k=a\xB0=1; c=\xB0=; e=\x80; f=2");
    EXPECT_EQ(web::readSystemCookies("cd.ef", "a"), "1");
    EXPECT_EQ(web::readSystemCookies("cd.ef", "c"), "\xB0=");
    EXPECT_EQ(web::readSystemCookies("cd.ef", "e"), "\x80");
}

TEST_F(CookieBridge, SchemeAndHostComeFromTheAddress)
{
    // The host is lowercased and the port and path are dropped, so any page with the same scheme
    // and host reads the cookie.
    web::writeSystemCookies("https://WWW.Cd.Ef:8443/s/x.html", "t=1");
    EXPECT_EQ(web::storedCookies("https://www.cd.ef"), "t=1");
    EXPECT_EQ(web::readSystemCookies("https://www.cd.ef/other", ""), "t=1");
    // A bare host always means http.
    EXPECT_EQ(web::readSystemCookies("www.cd.ef", ""), "");
}

TEST_F(CookieBridge, TextThatDoesNotFitTheBufferReadsAsNone)
{
    // "k=" plus the value: 1023 bytes fit with the terminating zero, 1024 do not.
    web::writeSystemCookies("fits.ef", "k=" + std::string(1021, 'v'));
    web::writeSystemCookies("toolong.ef", "k=" + std::string(1022, 'v'));
    EXPECT_EQ(web::readSystemCookies("fits.ef", "").size(), 1023u);
    EXPECT_EQ(web::readSystemCookies("toolong.ef", ""), "");
}

} // namespace
