/*
 * Sorts the running device into a tablet, phone or other class, splitting phone and tablet by
 * whether the content scale is exactly 2.
 */
#include "engine/core/ccDeviceClass.h"

#include "engine/core/ccEngineContext.h"
#include "platform/core/DeviceProfile.h"

long ccRunningDevice() {
    const auto& context = engine::context();
    const bool retina = context.contentScaleFactor == 2;
    const auto idiom = platform::currentDevice().idiom;
    if (idiom == platform::UserInterfaceIdiom::Pad) return retina ? kCCDeviceTabletHD : kCCDeviceTablet;
    if (idiom != platform::UserInterfaceIdiom::Phone) return kCCDeviceOther;
    const CGSize size = context.winSize;
    // Either side may match, so portrait and landscape 480-point windows get the same class.
    if (size.width == 480 || size.height == 480) return retina ? kCCDevicePhone480HD : kCCDevicePhone480;
    return retina ? kCCDevicePhoneHD : kCCDevicePhone;
}
