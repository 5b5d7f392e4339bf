/*
 * Checks a proposed name in a fixed order, emptiness, then encoding, then the dot, and reports
 * just the first problem it finds. The encoding check walks the bytes one sequence at a time and
 * stops at the first bad one.
 */
#include "block_name.h"

namespace pelorin_run {

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    // The number of continuation bytes, and the range of the second byte,
    // which rules out overlong forms, surrogates and code points beyond
    // U+10FFFF.
    std::size_t more = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      more = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      more = 2;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      more = 3;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    // A sequence takes more + 1 bytes, so a three-byte lead (more is 2) with only 2 bytes left is
    // refused here, before the loop below could read past the end of the view.
    if (text.size() - i <= more) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      const unsigned char min = k == 1 ? low : 0x80;
      const unsigned char max = k == 1 ? high : 0xbf;
      if (byte < min || byte > max) return false;
    }
    i += more + 1;
  }
  return true;
}

std::optional<std::string> block_name_problem(const std::string& name) {
  if (name.empty()) return std::string("is empty");
  if (!valid_utf8(name)) return std::string("is not valid UTF-8");
  if (name.find('.') != std::string::npos) return "\"" + name + "\" holds a \".\"";
  return std::nullopt;
}

}  // namespace pelorin_run
