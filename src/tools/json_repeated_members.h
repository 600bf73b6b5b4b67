// The check kvo load makes before reading a show's JSON: the parser keeps only the last
// of the members an object names twice, so a show would silently depend on which one
// came last.
#pragma once

#include <string>
#include <string_view>

namespace kalvero {

// Whether JSON text (which the parser has accepted) holds an object that names a member
// twice; then `path` is the JSON path of the first such member, quoted as a refusal
// quotes the input.
bool FindRepeatedMember(std::string_view json, std::string& path);

}  // namespace kalvero
