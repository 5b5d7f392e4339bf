// Base64 (RFC 4648, with padding), for images embedded in the SVG picture.
#ifndef PELORIN_RUN_BASE64_H
#define PELORIN_RUN_BASE64_H

#include <string>
#include <string_view>

namespace pelorin_run {

std::string base64(std::string_view bytes);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_BASE64_H
