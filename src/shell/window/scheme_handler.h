// Serves velmora://app/... from the embedded page (see shell/assets/asset_server.h).
// Requests for another host of the scheme are refused.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/assets/asset_table.h"

namespace velmora::shell {

// Registers the scheme on `context`; `page` must outlive it.
void register_page_scheme(WebKitWebContext* context, const EmbeddedPage& page);

}  // namespace velmora::shell
