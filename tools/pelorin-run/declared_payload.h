// Payload layouts declared in a graph file's "datatypes": plain fields of
// the C scalar types and fixed-length arrays of them, laid out as the C
// compiler lays out a struct of those members on this machine, and read
// back from a published payload field by field.
#ifndef PELORIN_RUN_DECLARED_PAYLOAD_H
#define PELORIN_RUN_DECLARED_PAYLOAD_H

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pelorin_run {

enum class FieldType {
  boolean, int8, uint8, int16, uint16, int32, uint32, int64, uint64, float32, float64
};

struct DeclaredField {
  std::string name;
  FieldType type;
  // Elements: 1 for a plain field.
  std::size_t length = 1;
  bool array = false;
  // Filled in by lay_out().
  std::size_t offset = 0;
};

struct DeclaredLayout {
  std::vector<DeclaredField> fields;
  std::size_t size = 0;
  std::size_t align = 1;

  // The field named `name`, or null.
  const DeclaredField* field(const std::string& name) const;
};

// The longest array a declaration may give.
inline constexpr std::size_t kMaxFieldLength = 4096;

// Offsets, size and alignment of a struct of `fields` in their order, each
// member at the next multiple of its type's alignment on this machine.
DeclaredLayout lay_out(std::vector<DeclaredField> fields);

// The declared fields of `payload`, each as ",\"NAME\":VALUE", in their
// order: integers in decimal, bools as true/false, floats and doubles in
// their shortest round-trip form (NaN and the infinities as null), arrays
// as JSON arrays.
void append_declared_fields(std::string& line, const DeclaredLayout& layout,
                            const void* payload);

// The value of the numeric scalar field `field` of `payload`, as a double.
double declared_value(const DeclaredField& field, const void* payload);

// Whether --plot can draw the field: a number, not a bool or an array.
bool plottable(const DeclaredField& field);

// A mistake in "datatypes"; `place` is where, below the file ("datatypes[\"P\"][1].type").
class DeclarationError : public std::runtime_error {
 public:
  DeclarationError(std::string place, const std::string& reason)
      : std::runtime_error(reason), place_(std::move(place)) {}
  const std::string& place() const { return place_; }

 private:
  std::string place_;
};

using DeclaredDatatypes = std::vector<std::pair<std::string, DeclaredLayout>>;

// Reads the value of "datatypes", in the file's order. `is_well_known` tells
// the paths whose layout the host knows already, which cannot be declared.
// Throws DeclarationError.
DeclaredDatatypes read_declared_datatypes(const nlohmann::ordered_json& datatypes,
                                          bool (*is_well_known)(const std::string& path));

}  // namespace pelorin_run

#endif  // PELORIN_RUN_DECLARED_PAYLOAD_H
