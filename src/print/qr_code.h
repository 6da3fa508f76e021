#pragma once
// A QR code as a square of modules, encoded by libqrencode; painted as filled squares,
// so it stays sharp on any device.

#include <QByteArray>
#include <QRectF>

#include <vector>

class QPainter;

namespace print {

class QrCode {
public:
    // Encodes `text` (UTF-8, byte mode, error correction level M, the smallest version
    // that holds it). Throws PrintError when libqrencode refuses it (too long, out of
    // memory).
    static QrCode encode(const QByteArray& text);

    // Modules across (and down), without the quiet zone.
    int size() const { return size_; }
    bool dark(int x, int y) const { return modules_[static_cast<std::size_t>(y * size_ + x)]; }

    // The light border a reader needs around the code, in modules.
    static constexpr int QUIET_ZONE = 2;

    // Paints the code and its quiet zone into the square `box` (device pixels): the
    // quiet zone light (the paper), the dark modules black, each module's edges on
    // whole pixels so that neighbours neither overlap nor leave a seam.
    void paint(QPainter& painter, const QRectF& box) const;

private:
    int size_ = 0;
    std::vector<bool> modules_;
};

} // namespace print
