#include "platform/listen_policy.h"

namespace bravik::board::platform {

bool reuseListeningAddress() { return true; }

}  // namespace bravik::board::platform
