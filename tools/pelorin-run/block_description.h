// The line --describe prints for a block made: its type, its configuration
// as the block reads it, and its ports, as an inspector of block libraries
// shows them.
#ifndef PELORIN_RUN_BLOCK_DESCRIPTION_H
#define PELORIN_RUN_BLOCK_DESCRIPTION_H

#include <string>
#include <vector>

namespace pelorin_run {

struct BlockPlan;
struct GraphBlock;
struct GraphPlan;

// {"block":NAME,"type":TYPE,"config":{KEY:"VALUE",...},"ports":[{"name":P,
// "direction":"event"|"in"|"out","datatype":PATH},...]} and a line feed:
// each key once, where it was first given, with the value the block reads
// (the last given); the ports in the order the block made them. An event
// port, and an in-port of no datatype, have the empty path.
std::string describe_block(const GraphBlock& block, const BlockPlan& plan);

// The lines of every block made from `plan`, in its order.
std::string describe_blocks(const std::vector<GraphBlock>& blocks, const GraphPlan& plan);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_BLOCK_DESCRIPTION_H
