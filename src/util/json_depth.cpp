/*
 * Walks the bytes once, counting open brackets without building anything; brackets inside quoted
 * texts are skipped and do not count.
 */
#include "util/json_depth.h"

namespace kolven::util {

JsonTextScan scanJsonText(std::string_view text, int limit)
{
    JsonTextScan out;
    int depth = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        switch (*p) {
        // A backslash also consumes the byte after it, so an escaped quote does not end the text.
        case '"':
            // Skips the text; an unterminated one is the parser's to report.
            for (++p; p < end && *p != '"'; ++p)
                if (*p == '\\' && ++p == end)
                    return out;
            break;
        case '{':
        case '[':
            // With a limit of 2, the third bracket of [[[ ends the scan.
            if (++depth > limit) {
                out.tooDeep = true;
                return out;
            }
            break;
        case '}':
        case ']':
            --depth;
            break;
        case '\0':
            out.nulByte = true;
            return out;
        default:
            break;
        }
        ++p;
    }
    return out;
}

} // namespace kolven::util
