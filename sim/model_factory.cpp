#include "sim/instrument_model.h"

namespace velox::sim {

std::vector<std::string> ModelNames() { return {"OL7270", "OL9380_SUB", "DA6140", "OP6120", "OP1730"}; }

std::shared_ptr<InstrumentModel> MakeModel(const std::string&, const ModelOptions&) { return nullptr; }

}  // namespace velox::sim
