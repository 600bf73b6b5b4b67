/*
 * Copies the scripted adapter records out; a scripted failure or an empty list returns false with
 * out cleared.
 */
#include "scripted_adapter_source.h"

namespace kalvero {

bool ScriptedAdapterSource::Enumerate(std::vector<NetworkAdapterRecord>& out) {
    out.clear();
    if (!enumerateSucceeds || records.empty()) return false;
    out = records;
    return true;
}

}  // namespace kalvero
