// Windows offers no public registrable-domain lookup (there is no public suffix list in the
// system), so a name keeps its last two labels, the reduction the program always made; the
// Linux build asks the public suffix list instead.
#include "web/cookiedomain.h"

namespace web {

std::size_t registrableLabelCount(const AnsiText&)
{
    return 2;
}

} // namespace web
