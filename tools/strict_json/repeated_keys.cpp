#include "strict_json/repeated_keys.h"

#include <algorithm>

namespace strict_json {
namespace {

// Up to this many keys a scan costs less than hashing.
constexpr std::size_t kFewKeys = 8;

}  // namespace

void RepeatedKeys::open_object() {
  if (depth_ == levels_.size()) levels_.emplace_back();
  Level& level = levels_[depth_++];
  level.few.clear();
  // Emptying a set costs its buckets even when it holds nothing.
  if (!level.many.empty()) level.many.clear();
}

bool RepeatedKeys::add(const std::string& key) {
  Level& level = levels_[depth_ - 1];
  if (std::find(level.few.begin(), level.few.end(), key) != level.few.end()) return false;
  if (level.few.size() < kFewKeys) {
    level.few.push_back(key);
    return true;
  }
  return level.many.insert(key).second;
}

void RepeatedKeys::close_object() { --depth_; }

}  // namespace strict_json
