/*
 * Finds a profile by its exact name and builds the handheld or logger model for it, or gives
 * nullptr for an unknown name; ModelNames lists the names in table order.
 */
#include "sim/model_common.h"

namespace velox::sim {

std::vector<std::string> ModelNames()
{
    std::vector<std::string> names;
    for (const ModelProfile& p : kModelProfiles) names.emplace_back(p.name);
    return names;
}

std::shared_ptr<InstrumentModel> MakeModel(const std::string& name, const ModelOptions& options)
{
    const ModelProfile* profile = FindProfile(name);
    if (!profile) return nullptr;
    return profile->handheld ? MakeHandheldModel(*profile, options) : MakeLoggerModel(*profile, options);
}

}  // namespace velox::sim
