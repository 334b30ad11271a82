/*
 * Checks cookieDomain, which picks the key that cookies are stored under. Under a multi-label
 * suffix such as co.uk the key is the registrable domain. IPv4 addresses and single-label hosts
 * stay as they are, after lowercasing and with any port and final dot dropped. IPv6 literals
 * become an ipv6-literal.net name, with ':' written as '-' and the encoded '%' as 's'. Each key
 * must also pass through urlHost unchanged, and under a one-label suffix it must equal urlHost's
 * two-label reduction.
 */
#include "web/cookiedomain.h"

#include "web/markers.h"

#include <gtest/gtest.h>

namespace {

TEST(CookieDomain, RegistrableDomainOrTheAddressItself)
{
    const struct {
        const char* address;
        const char* key;
    } cases[] = {
        {"https://127.0.0.1:8443/s/x_time_1.html", "127.0.0.1"},
        {"http://10.0.0.1/", "10.0.0.1"},
        {"http://10.1.0.1/", "10.1.0.1"},
        {"http://127.1/", "127.1"},
        {"http://example.co.uk/d/1.html", "example.co.uk"},
        {"http://www.other.co.uk/", "other.co.uk"},
        {"http://co.uk/", "co.uk"},
        {"https://a.b.example.com/x", "example.com"},
        {"https://WWW.Example.COM:8080/", "example.com"},
        {"http://example.com./", "example.com"},
        {"http://localhost:8080/", "localhost"},
        {"http://[::1]:8080/x", "--1.ipv6-literal.net"},
        {"http://[2001:DB8:0::1]/", "2001-db8--1.ipv6-literal.net"},
        {"http://[::FFFF:10.0.0.1]/", "--ffff-10.0.0.1.ipv6-literal.net"},
        {"http://[fe80::1%25eth0]/", "fe80--1seth0.ipv6-literal.net"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(web::cookieDomain(c.address), c.key);
        // The store is asked with the key as a host: it must come through unchanged.
        EXPECT_EQ(web::urlHost(web::cookieDomain(c.address), false), c.key);
    }
}

TEST(CookieDomain, UnderAOneLabelSuffixTheKeyIsTheLastTwoLabels)
{
    for (const char* address :
        {"http://ab.cd.ef/", "https://www.magnets.com/s/x.html", "http://a.b.c.example.org/", "http://example.net",
            "https://sub.site.cn:8443/d/1.html", "http://x.y.info/?u=http://ab.cd.com/", "http://Upper.Case.COM/"}) {
        SCOPED_TRACE(address);
        // With reduce set, urlHost keeps only the last two labels, which is the expected key under
        // a one-label suffix.
        EXPECT_EQ(web::cookieDomain(address), web::urlHost(address, true));
    }
}

} // namespace
