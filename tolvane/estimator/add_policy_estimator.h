#pragma once
// Which positions of a back-reference the stream's compressor entered into
// its hash chains, judged from which earlier positions later references
// use as their sources.

#include <vector>

#include "tolvane/deflate/deflate_format.h"
#include "tolvane/reconstruction_record_format.h"

namespace tolvane {

AddPolicy estimate_add_policy(const std::vector<DeflateTokenBlock>& blocks);

}  // namespace tolvane
