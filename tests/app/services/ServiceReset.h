#pragma once
// Every service singleton back to nothing, the platform's stand-ins starting
// afresh: the one reset the service tests and the whole-application tests
// share. It walks the services' entries of the table of shared objects (the
// table the application's end walks), so a singleton added to the services
// is cleared for both. Safe before and after an engine.

#include "app/services/AdAdapters.h"
#include "app/services/AdManager.h"
#include "app/services/ConsentManager.h"
#include "app/services/GameCenterHelper.h"
#include "app/services/ServiceBridge.h"
#include "app/services/SocialShare.h"
#include "platform/services/AdServices.h"
#include "platform/services/Consent.h"
#include "platform/services/Leaderboards.h"
#include "platform/services/Sharing.h"

namespace startest {

inline void resetServices() {
    ServiceBridge::resetServices();
    // The tests' own hooks.
    platform::LinkOpener::shared().setRecorder({});
    AdManager::setReferenceClock({});
}

} // namespace startest
