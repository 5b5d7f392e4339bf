// The line --describe prints for a block made: its type, its configuration
// as the block reads it, and its ports, as an inspector of block libraries
// shows them.
#ifndef PELORIN_RUN_BLOCK_DESCRIPTION_H
#define PELORIN_RUN_BLOCK_DESCRIPTION_H

#include <string>

namespace pelorin_run {

struct BlockPlan;
struct GraphBlock;

// {"block":NAME,"type":TYPE,"config":{KEY:"VALUE",...},"ports":[{"name":P,
// "direction":"event"|"in"|"out","datatype":PATH},...]} and a line feed:
// each key once, where it was first given, with the value the block reads
// (the last given); the ports in the order the block made them. An event
// port, and an in-port of no datatype, have the empty path.
std::string describe_block(const GraphBlock& block, const BlockPlan& plan);

}  // namespace pelorin_run

#endif  // PELORIN_RUN_BLOCK_DESCRIPTION_H
