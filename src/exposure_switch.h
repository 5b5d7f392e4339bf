// The exposure switch's rule, for the processing step and for a host that
// explains the block's silence: of the texts on "MURVO_MotionAdaptiveExposure",
// only the two bytes "on" switch the outputs on. Any other text (another
// case, a blank before or after, the empty text) switches them off and
// clears them, so that a cleared pair of outputs cannot be told from an
// empty scene by its payload alone.
#ifndef VESK_EXPOSURE_SWITCH_H
#define VESK_EXPOSURE_SWITCH_H

#include <string_view>

namespace vesk {

// Compared by length and bytes; no terminating zero is looked for.
constexpr bool switches_outputs_on(std::string_view text) { return text == "on"; }

}  // namespace vesk

#endif  // VESK_EXPOSURE_SWITCH_H
