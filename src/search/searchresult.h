// One hit of a results page: five fields cut out of the page by the result pattern.
// A plain value; every field is an owned copy in code page 936 and may be empty.
#pragma once

#include "web/ansitext.h"

namespace search {

struct SearchResult {
    web::AnsiText detailUrl; // the title link's address, exactly as the page writes it
    web::AnsiText name; // the title link's text, highlight tags included
    web::AnsiText createdTime; // bold text after the created-time label
    web::AnsiText fileSize; // text after the size label, from its first ">" to "</b>"
    web::AnsiText downloadHeat; // bold text right after the heat label
};

} // namespace search
