// A small structural check of XML text, enough to catch a broken picture:
// balanced and properly nested elements, quoted attributes, one root.
#ifndef PELORIN_RUN_TEST_XML_CHECK_H
#define PELORIN_RUN_TEST_XML_CHECK_H

#include <cstddef>
#include <string>

namespace pelorin_run_test {

// Empty when well-formed, else what is wrong.
std::string check_xml(const std::string& text);

std::size_t count_of(const std::string& text, const std::string& part);

}  // namespace pelorin_run_test

#endif  // PELORIN_RUN_TEST_XML_CHECK_H
