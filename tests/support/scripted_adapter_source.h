// A network adapter source that answers what a test put into it, in place of the
// system's interfaces.
#pragma once

#include <vector>

#include "setup/network_adapters.h"

namespace kalvero {

class ScriptedAdapterSource : public NetworkAdapterSource {
public:
    bool enumerateSucceeds = true;
    bool neighbourTableReadable = true;
    std::vector<NetworkAdapterRecord> records;

    bool Enumerate(std::vector<NetworkAdapterRecord>& out) override;
    bool ProbeNeighbourTable() override { return neighbourTableReadable; }
};

}  // namespace kalvero
