#pragma once
// Picks, among the estimate and a few alternative parameter sets, the one
// whose corrections come out smallest, by running the token predictor with
// each. The estimator's race judges chain depths only; where that leaves the
// compressor's level open (short streams give little evidence), predicting
// the stream is the judge that counts.

#include <cstdint>
#include <vector>

#include "tolvane/deflate/deflate_format.h"
#include "tolvane/plain_text.h"
#include "tolvane/reconstruction_record_format.h"

namespace tolvane {

struct ChosenParameters {
  CompressorParameters parameters;
  std::vector<std::uint8_t> corrections;
};

// Codes the deviations of all blocks from what the parameters predict.
TolvaneResult<std::vector<std::uint8_t>> encode_corrections(const CompressorParameters& parameters,
                                                            const std::vector<DeflateTokenBlock>& blocks,
                                                            const PlainText& text);

// The estimate comes first and wins ties. Streams longer than the trial
// prefix are judged on their first blocks and then coded once more with the
// winner; if that fails, the estimate is coded instead. The result's error is
// that of the estimate.
TolvaneResult<ChosenParameters> choose_parameters(const CompressorParameters& estimate,
                                                  const std::vector<CompressorParameters>& alternatives,
                                                  const std::vector<DeflateTokenBlock>& blocks,
                                                  const PlainText& text);

}  // namespace tolvane
