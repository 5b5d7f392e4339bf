// The keys of every object open in a JSON text, to find a key given twice in
// one object. An object's first keys are compared in turn and the rest kept
// in a hash set, so that an object of n keys costs time in proportion to n,
// and the many small objects of a scene cost no hash set each.
#ifndef STRICT_JSON_REPEATED_KEYS_H
#define STRICT_JSON_REPEATED_KEYS_H

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace strict_json {

class RepeatedKeys {
 public:
  void open_object();
  // False when the innermost open object has `key` already.
  bool add(const std::string& key);
  void close_object();

 private:
  struct Level {
    std::vector<std::string> few;
    std::unordered_set<std::string> many;
  };
  // Kept when closed, for the next object at that depth: a line of many
  // objects allocates for the first of them only.
  std::vector<Level> levels_;
  std::size_t depth_ = 0;
};

}  // namespace strict_json

#endif  // STRICT_JSON_REPEATED_KEYS_H
