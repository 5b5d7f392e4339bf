// A JSON document read whole and strictly: the first NUL byte, a key given
// twice in one object, and text that is not JSON are each refused with the
// place where they are.
#ifndef STRICT_JSON_DOCUMENT_H
#define STRICT_JSON_DOCUMENT_H

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace strict_json {

// what() is "PLACE: reason"; the place is "line L, column C" of the text, or
// for a repeated key its path ("blocks[1].config.width").
class DocumentError : public std::runtime_error {
 public:
  DocumentError(std::string place, const std::string& reason)
      : std::runtime_error(place + ": " + reason),
        place_(std::move(place)),
        message_(place_ + ": " + reason) {}
  const std::string& place() const { return place_; }
  // All of what(), where what() ends at a NUL byte a key may hold.
  const std::string& message() const { return message_; }

 private:
  std::string place_;
  std::string message_;
};

// The offset of the first NUL byte of `text`, if any.
std::optional<std::size_t> first_nul(std::string_view text);

// "line L, column C" of the byte at `offset` (0-based; lines and columns
// counted from 1, columns in bytes, as editors find them).
std::string line_and_column(std::string_view text, std::size_t offset);

// The document, its objects' keys in the order given. Throws DocumentError.
nlohmann::ordered_json parse_document(std::string_view text);

}  // namespace strict_json

#endif  // STRICT_JSON_DOCUMENT_H
