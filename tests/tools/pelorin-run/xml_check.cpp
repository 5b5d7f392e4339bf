/*
 * Scans the text once from left to right, keeping the names of the open elements on a stack. Each
 * opening element pushes its name and each closing one must match the top, which is what proves
 * the nesting. The scan stops at the first problem and returns it as text; the checks for leftover
 * elements and for a single root come after the last character.
 */
#include "xml_check.h"

#include <cctype>
#include <string>
#include <vector>

namespace pelorin_run_test {
namespace {

bool name_char(char c) {
  // The cast matters: std::isalnum is undefined for a negative char, which a UTF-8 byte can be.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ||
         c == ':' || c == '.';
}

}  // namespace

std::string check_xml(const std::string& text) {
  std::vector<std::string> open;
  std::size_t roots = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '<') {
      if (text[i] == '&') {
        const std::size_t end = text.find(';', i);
        // The ';' may be at most 8 characters after the '&': it is 5 away in "&quot;".
        if (end == std::string::npos || end - i > 8) return "bare & at " + std::to_string(i);
      }
      if (open.empty() && !std::isspace(static_cast<unsigned char>(text[i]))) {
        return "text outside the root at " + std::to_string(i);
      }
      ++i;
      continue;
    }
    if (text.compare(i, 2, "<?") == 0) {
      const std::size_t end = text.find("?>", i);
      if (end == std::string::npos) return "unterminated <?";
      i = end + 2;
      continue;
    }
    // Skipped whole, so a '<' inside a comment starts no element.
    if (text.compare(i, 4, "<!--") == 0) {
      const std::size_t end = text.find("-->", i);
      if (end == std::string::npos) return "unterminated comment";
      i = end + 3;
      continue;
    }
    const bool closing = i + 1 < text.size() && text[i + 1] == '/';
    std::size_t j = i + (closing ? 2 : 1);
    const std::size_t name_start = j;
    while (j < text.size() && name_char(text[j])) ++j;
    const std::string name = text.substr(name_start, j - name_start);
    // A stray '<' in text ends here, and so does "<!DOCTYPE", as '!' is no name character.
    if (name.empty()) return "element without a name at " + std::to_string(i);
    // Attributes: name="value" pairs.
    for (;;) {
      while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
      if (j >= text.size()) return "unterminated element " + name;
      if (text[j] == '>' || text.compare(j, 2, "/>") == 0) break;
      if (closing) return "attribute in closing element " + name;
      const std::size_t attribute_start = j;
      while (j < text.size() && name_char(text[j])) ++j;
      // The '=' must follow the name directly, without a space.
      if (j == attribute_start || j >= text.size() || text[j] != '=') {
        return "bad attribute in " + name;
      }
      ++j;
      if (j >= text.size() || (text[j] != '"' && text[j] != '\'')) {
        return "unquoted attribute in " + name;
      }
      const char quote = text[j];
      // Jumping to the matching quote lets a value contain '>' or the other kind of quote.
      const std::size_t end = text.find(quote, j + 1);
      if (end == std::string::npos) return "unterminated attribute in " + name;
      if (text.substr(j + 1, end - j - 1).find('<') != std::string::npos) {
        return "< in an attribute of " + name;
      }
      j = end + 1;
    }
    const bool self_closing = text[j] == '/';
    i = j + (self_closing ? 2 : 1);
    if (closing) {
      // In "<a><b></a>" the top is b when a closes, so this reports a mismatch.
      if (open.empty() || open.back() != name) return "mismatched </" + name + ">";
      open.pop_back();
    } else {
      // An element is a root if nothing is open before it, self-closing or not: "<a/><b/>" counts
      // two.
      if (open.empty()) ++roots;
      if (!self_closing) open.push_back(name);
    }
  }
  if (!open.empty()) return "unclosed <" + open.back() + ">";
  if (roots != 1) return "expected one root element, found " + std::to_string(roots);
  return "";
}

// Counts occurrences that do not overlap: "aa" is once in "aaa". The part must not be empty, as
// the search would then never advance.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

}  // namespace pelorin_run_test
