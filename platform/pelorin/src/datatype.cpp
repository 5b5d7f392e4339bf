/*
 * Stores a datatype's path, which identifies the type when ports are connected.
 */
#include <string>
#include <utility>

#include "pelorin/pelorin.h"

namespace Pelorin {

Datatype::Datatype(std::string path) : path_(std::move(path)) {}

}  // namespace Pelorin
