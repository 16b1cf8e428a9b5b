/*
 * Hands out the process's single accelerometer, created on first use.
 */
#include "engine/nodes/CCAccelerometer.h"

CCAccelerometer& CCAccelerometer::sharedAccelerometer() {
    static CCAccelerometer accelerometer;
    return accelerometer;
}
