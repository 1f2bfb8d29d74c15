#include "platform/CodePage.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace brelo::platform {

namespace {

// The character set the user's locale names, read from the environment as the C library does,
// without touching the program's own locale.
std::string localeCharacterSet() {
    const locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (user == static_cast<locale_t>(nullptr))
        return {};
    std::string name = ::nl_langinfo_l(CODESET, user);
    ::freelocale(user);
    return name;
}

bool isEightBitCodePage(const std::string& name) {
    return !name.empty() && name != "UTF-8" && name != "ANSI_X3.4-1968" && name != "ASCII";
}

// The whole text through iconv; empty when a byte sequence has no meaning in the set.
bool convert(const std::string& from, std::string_view bytes, std::string& out) {
    const iconv_t cd = ::iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.assign(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* to = out.data();
    std::size_t toLeft = out.size();
    const std::size_t done = ::iconv(cd, &in, &inLeft, &to, &toLeft);
    ::iconv_close(cd);
    if (done == static_cast<std::size_t>(-1) || inLeft != 0)
        return false;
    out.resize(out.size() - toLeft);
    return true;
}

} // namespace

std::string CodePageToUtf8(std::string_view bytes) {
    const std::string set = localeCharacterSet();
    std::string out;
    if (isEightBitCodePage(set) && convert(set, bytes, out))
        return out;
    return Latin1ToUtf8(bytes);
}

} // namespace brelo::platform
