#pragma once
// Wheel and trackpad events in the units the pages' scroll steps are meant for.

class QWheelEvent;

// The vertical delta of a wheel or trackpad event: Qt's angle delta (120 a notch)
// elsewhere; on macOS the trackpad's pixel movement, or one a notch for a wheel (Qt
// reports a trackpad's angle delta as twice its pixels and a notch as 120).
double wheel_delta(const QWheelEvent& event, bool macos);
