// Makes the compiled-in pictures of kalvero_resources reachable through ":/" paths.
#pragma once

namespace kalvero {

// Registers the picture resources; safe to call any number of times. Needed because
// a static library's resource data is only linked in when something refers to it.
void InitPictureResources();

}  // namespace kalvero
