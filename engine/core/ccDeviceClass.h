#pragma once
// The class of device the engine runs as, worked out from the device profile
// and the director's window size and content scale (engine::context()). The
// file lookup orders its resolution variants by it; the configuration reports
// it. Lives beneath the GL layer so that the file lookup needs no GL.

// The device classes of ccRunningDevice().
enum CCDeviceClass : long {
    kCCDeviceOther = -1,     // an idiom other than phone or tablet
    kCCDevicePhone480 = 0,   // a phone whose logical window has a 480-point side, scale 1
    kCCDevicePhone480HD = 1, // the same at scale 2
    kCCDevicePhone = 2,      // any other phone, scale 1
    kCCDevicePhoneHD = 3,    // the same at scale 2
    kCCDeviceTablet = 4,     // tablet, scale 1
    kCCDeviceTabletHD = 5,   // tablet, scale 2
};

// The device class (CCDeviceClass) for the current device, window and scale,
// worked out afresh at each call. Main thread only.
long ccRunningDevice();
