#include "platform/listen_policy.h"

namespace bravik::board::platform {

bool reuseListeningAddress() { return false; }

}  // namespace bravik::board::platform
