// A field --plot draws: BLOCK.PORT.FIELD, checked against the blocks made
// and the payload table.
#ifndef PELORIN_RUN_PLOT_REQUEST_H
#define PELORIN_RUN_PLOT_REQUEST_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelorin_run {

struct GraphBlock;
class PayloadTable;

struct PlotRequest {
  std::string block;
  std::string port;
  std::string field;
  // Its index among the picture's plots.
  std::size_t plot = 0;
};

// A --plot that names no numeric scalar field of a port; what() says why.
class PlotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// BLOCK is up to the first ".", FIELD after the last; PORT is between. The
// port must be an out-port of the block whose datatype `table` reads, and
// FIELD one of its numeric scalar fields. Throws PlotError.
PlotRequest resolve_plot(const std::string& given, const std::vector<GraphBlock>& blocks,
                         const PayloadTable& table);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_PLOT_REQUEST_H
