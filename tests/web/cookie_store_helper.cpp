// A second program writing to the cookie store, for the tests of several processes.
//   cookie_store_helper STORE write PREFIX COUNT   writes PREFIX0..PREFIX<COUNT-1>, exits 0
//   cookie_store_helper STORE loop PREFIX          writes PREFIX0, PREFIX1, ... until killed
//   cookie_store_helper STORE read-only SITE TEXT  exits 0 when SITE reads TEXT and a write
//                                                  is refused without changing it
#include "web/cookiestore.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    web::setCookieStorePath(argv[1]);
    const std::string command = argv[2];
    if (command == "write" && argc == 5) {
        const long count = std::atol(argv[4]);
        for (long i = 0; i < count; ++i)
            if (!web::storeCookie("http://two.proc", argv[3] + std::to_string(i), "v"))
                return 1;
        return 0;
    }
    if (command == "loop") {
        for (long i = 0;; ++i) {
            web::storeCookie("http://killed.mid", argv[3] + std::to_string(i), std::string(200, 'v'));
            if (i == 20) {
                std::puts("writing");
                std::fflush(stdout);
            }
        }
    }
    if (command == "read-only" && argc == 5) {
        if (web::storedCookies(argv[3]) != argv[4])
            return 3;
        if (web::storeCookie(argv[3], "new", "1"))
            return 4;
        return web::storedCookies(argv[3]) == argv[4] ? 0 : 5;
    }
    return 2;
}
