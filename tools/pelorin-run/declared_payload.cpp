/*
 * Turns the JSON value of "datatypes" into struct layouts, and uses those layouts to print or read
 * raw payload memory. Reader checks each declaration and hands its fields to lay_out(), which
 * fills in the offsets that append_declared_fields() and declared_value() later add to the
 * payload's address. Parsing and layout take type names, sizes and alignments from the one table
 * kTypes, and with_element() turns a field's type back into a C type for reading. A field
 * therefore has to pass through lay_out() before its value is read.
 */
#include "declared_payload.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "json_format.h"

namespace pelorin_run {
namespace {

using json = nlohmann::ordered_json;

struct TypeFacts {
  const char* name;
  FieldType type;
  std::size_t size;
  std::size_t align;
};

// The C types as this machine's compiler lays them out in a struct.
static_assert(sizeof(bool) == 1);
// Searched by name when a declaration is read, and by type when it is laid out or printed. A new
// type needs a row here, a case in with_element() and its name in the text of the type error,
// which is written out by hand.
constexpr TypeFacts kTypes[] = {
    {"bool", FieldType::boolean, sizeof(bool), alignof(bool)},
    {"int8", FieldType::int8, sizeof(std::int8_t), alignof(std::int8_t)},
    {"uint8", FieldType::uint8, sizeof(std::uint8_t), alignof(std::uint8_t)},
    {"int16", FieldType::int16, sizeof(std::int16_t), alignof(std::int16_t)},
    {"uint16", FieldType::uint16, sizeof(std::uint16_t), alignof(std::uint16_t)},
    {"int32", FieldType::int32, sizeof(std::int32_t), alignof(std::int32_t)},
    {"uint32", FieldType::uint32, sizeof(std::uint32_t), alignof(std::uint32_t)},
    {"int64", FieldType::int64, sizeof(std::int64_t), alignof(std::int64_t)},
    {"uint64", FieldType::uint64, sizeof(std::uint64_t), alignof(std::uint64_t)},
    {"float", FieldType::float32, sizeof(float), alignof(float)},
    {"double", FieldType::float64, sizeof(double), alignof(double)},
};

const TypeFacts& facts(FieldType type) {
  for (const TypeFacts& entry : kTypes) {
    if (entry.type == type) return entry;
  }
  // Each enumerator has a row above, so this only gives the function a value on every path.
  return kTypes[0];
}

// Names a line holds besides the fields.
const char* const kReservedNames[] = {"block", "port", "cleared", "datatype"};

// Copying the bytes keeps the read well defined even where `at` is not aligned for T, which a
// pointer cast would not.
template <typename T>
T read_at(const unsigned char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void append_double(std::string& line, double value) {
  if (!std::isfinite(value)) {
    line += "null";
    return;
  }
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // 32 suffice and the result's error code needs no look. to_chars writes no terminating null,
  // hence the append up to result.ptr.
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  line.append(text, result.ptr);
}

// Calls `use` with the element at `at` read as its C type; a bool is read
// as its byte, any value but 0 being true, as C reads it.
template <typename Use>
auto with_element(FieldType type, const unsigned char* at, Use&& use) {
  // The return type is deduced, so `use` must give the same type for every element type: void in
  // append_element(), double in declared_value().
  switch (type) {
    case FieldType::boolean: return use(read_at<unsigned char>(at) != 0);
    case FieldType::int8: return use(read_at<std::int8_t>(at));
    case FieldType::uint8: return use(read_at<std::uint8_t>(at));
    case FieldType::int16: return use(read_at<std::int16_t>(at));
    case FieldType::uint16: return use(read_at<std::uint16_t>(at));
    case FieldType::int32: return use(read_at<std::int32_t>(at));
    case FieldType::uint32: return use(read_at<std::uint32_t>(at));
    case FieldType::int64: return use(read_at<std::int64_t>(at));
    case FieldType::uint64: return use(read_at<std::uint64_t>(at));
    case FieldType::float32: return use(read_at<float>(at));
    case FieldType::float64: break;
  }
  return use(read_at<double>(at));
}

// For bool, float and double these exact matches win over the template below; without the first, a
// bool would be written as 1 or 0, which is not a JSON boolean.
void append_value(std::string& line, bool value) { line += value ? "true" : "false"; }
void append_value(std::string& line, float value) { append_json_float(line, value); }
void append_value(std::string& line, double value) { append_double(line, value); }
// to_string() has no overload for the 8-bit types, so they are promoted to int and come out as
// numbers, not characters: a uint8 of 65 gives 65, not A.
template <typename Integer>
void append_value(std::string& line, Integer value) {
  line += std::to_string(value);
}

void append_element(std::string& line, FieldType type, const unsigned char* at) {
  with_element(type, at, [&line](auto value) { append_value(line, value); });
}

std::string json_quoted(const std::string& text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

// Stops at the first mistake by throwing. Each level adds its own part to the place it was given,
// so the error names the exact entry.
class Reader {
 public:
  explicit Reader(bool (*is_well_known)(const std::string&)) : is_well_known_(is_well_known) {}

  DeclaredDatatypes read(const json& datatypes) {
    if (!datatypes.is_object()) throw DeclarationError("datatypes", "is not a JSON object");
    DeclaredDatatypes declared;
    for (const auto& item : datatypes.items()) {
      const std::string place = "datatypes[" + json_quoted(item.key()) + "]";
      if (is_well_known_(item.key())) {
        throw DeclarationError(place, "is a well-known datatype, whose layout pelorin-run knows");
      }
      declared.emplace_back(item.key(), lay_out(read_fields(item.value(), place)));
    }
    return declared;
  }

 private:
  static std::vector<DeclaredField> read_fields(const json& list, const std::string& place) {
    if (!list.is_array()) throw DeclarationError(place, "needs a list of fields");
    if (list.empty()) throw DeclarationError(place, "names no field");
    std::vector<DeclaredField> fields;
    std::set<std::string> names;
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string at = place + "[" + std::to_string(i) + "]";
      DeclaredField field = read_field(list[i], at);
      // insert() reports false for a name already in the set. A repeated name would put the same
      // key twice into one output object, and DeclaredLayout::field() would find only the first.
      if (!names.insert(field.name).second) {
        throw DeclarationError(at + ".name", json_quoted(field.name) + " is the name of an earlier field");
      }
      fields.push_back(std::move(field));
    }
    return fields;
  }

  static DeclaredField read_field(const json& entry, const std::string& at) {
    if (!entry.is_object()) throw DeclarationError(at, "is not a JSON object");
    // Checked before anything is read, so that a misspelt "length" is refused instead of quietly
    // leaving a plain field of one element.
    for (const auto& item : entry.items()) {
      if (item.key() != "name" && item.key() != "type" && item.key() != "length") {
        throw DeclarationError(at + "." + item.key(), "is not a known key");
      }
    }
    DeclaredField field;
    const auto name = entry.find("name");
    if (name == entry.end()) throw DeclarationError(at + ".name", "is missing");
    if (!name->is_string() || name->get_ref<const std::string&>().empty()) {
      throw DeclarationError(at + ".name", "needs a text that is not empty");
    }
    field.name = name->get<std::string>();
    for (const char* reserved : kReservedNames) {
      if (field.name == reserved) {
        throw DeclarationError(at + ".name", json_quoted(field.name) +
                                                 " is a name the output line uses itself");
      }
    }
    const auto type = entry.find("type");
    if (type == entry.end()) throw DeclarationError(at + ".type", "is missing");
    // Stays null both for a type that is no string and for an unknown name, so both end in the
    // same message.
    const TypeFacts* found = nullptr;
    if (type->is_string()) {
      for (const TypeFacts& candidate : kTypes) {
        if (type->get_ref<const std::string&>() == candidate.name) found = &candidate;
      }
    }
    if (found == nullptr) {
      throw DeclarationError(at + ".type",
                             "needs one of bool, int8, uint8, int16, uint16, int32, uint32, "
                             "int64, uint64, float, double, not " + type->dump());
    }
    field.type = found->type;
    if (const auto length = entry.find("length"); length != entry.end()) {
      // A JSON integer may be held as signed or unsigned, and both are accepted if not negative. A
      // number held as floating point, such as 2.0, is refused. The sign is tested first, so no
      // negative value is converted to unsigned below.
      const bool whole = length->is_number_unsigned() ||
                         (length->is_number_integer() && length->get<std::int64_t>() >= 0);
      if (!whole || length->get<std::uint64_t>() < 1 ||
          length->get<std::uint64_t>() > kMaxFieldLength) {
        throw DeclarationError(at + ".length", "needs a whole number from 1 to " +
                                                   std::to_string(kMaxFieldLength) + ", not " +
                                                   length->dump());
      }
      field.length = static_cast<std::size_t>(length->get<std::uint64_t>());
      // Set even for a length of 1, so such a field is still printed as a list, [5] and not 5, and
      // cannot be plotted.
      field.array = true;
    }
    return field;
  }

  bool (*is_well_known_)(const std::string&);
};

}  // namespace

// The pointer leads into `fields`, so it holds only while the layout lives and its vector is left
// alone.
const DeclaredField* DeclaredLayout::field(const std::string& name) const {
  for (const DeclaredField& candidate : fields) {
    if (candidate.name == name) return &candidate;
  }
  return nullptr;
}

DeclaredLayout lay_out(std::vector<DeclaredField> fields) {
  DeclaredLayout layout;
  std::size_t end = 0;
  for (DeclaredField& field : fields) {
    const TypeFacts& type = facts(field.type);
    // Rounds up to the type's alignment. With doubles aligned to 8, the fields bool, double and
    // int16[3] get offsets 0, (1 + 7) / 8 * 8 = 8 and 16, and `end` finishes at 22.
    end = (end + type.align - 1) / type.align * type.align;
    field.offset = end;
    end += type.size * field.length;
    if (type.align > layout.align) layout.align = type.align;
  }
  // Pads the tail to the strictest member's alignment, as sizeof does: an end of 22 with alignment
  // 8 gives a size of 24.
  layout.size = (end + layout.align - 1) / layout.align * layout.align;
  layout.fields = std::move(fields);
  return layout;
}

// Every field starts with a comma, so `line` must already hold an open object with at least one
// member. `payload` must point to at least layout.size bytes.
void append_declared_fields(std::string& line, const DeclaredLayout& layout,
                            const void* payload) {
  const auto* bytes = static_cast<const unsigned char*>(payload);
  for (const DeclaredField& field : layout.fields) {
    line += ',';
    append_json_string(line, field.name);
    line += ':';
    const std::size_t size = facts(field.type).size;
    if (!field.array) {
      append_element(line, field.type, bytes + field.offset);
      continue;
    }
    line += '[';
    for (std::size_t i = 0; i < field.length; ++i) {
      if (i > 0) line += ',';
      append_element(line, field.type, bytes + field.offset + i * size);
    }
    line += ']';
  }
}

// For an array this would read just the first element. 64-bit integers beyond 2^53 may be rounded:
// 9007199254740993 becomes 9007199254740992.
double declared_value(const DeclaredField& field, const void* payload) {
  return with_element(field.type, static_cast<const unsigned char*>(payload) + field.offset,
                      [](auto value) { return static_cast<double>(value); });
}

bool plottable(const DeclaredField& field) {
  return !field.array && field.type != FieldType::boolean;
}

DeclaredDatatypes read_declared_datatypes(const nlohmann::ordered_json& datatypes,
                                          bool (*is_well_known)(const std::string& path)) {
  return Reader(is_well_known).read(datatypes);
}

}  // namespace pelorin_run
