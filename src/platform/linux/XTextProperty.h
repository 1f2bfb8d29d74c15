#pragma once
// Text properties in the forms older X clients set them (COMPOUND_TEXT, the locale's encoding),
// converted by Xlib's own text-property rules.
#include <cstdint>
#include <string>

namespace brelo::platform::x11 {

// An 8-bit text property's bytes of type encoding (an atom of the same server) as UTF-8; empty
// when Xlib can't convert it or no display can be reached.
std::string textPropertyToUtf8(std::uint32_t encoding, const std::string& bytes);

} // namespace brelo::platform::x11
