/*
 * Reduces wheel movement to one number: a 120 notch gives 1.0 on macOS.
 */
#include "app/wheel.h"

#include <QWheelEvent>

double wheel_delta(const QWheelEvent& event, bool macos)
{
    if (!macos)
        return event.angleDelta().y();
    if (!event.pixelDelta().isNull())
        return event.pixelDelta().y();
    return event.angleDelta().y() / 120.0;
}
