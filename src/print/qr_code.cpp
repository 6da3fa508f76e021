#include "print/qr_code.h"

#include "print/print_document.h"

#include <QPainter>

#include <qrencode.h>

#include <cmath>
#include <memory>

namespace print {

QrCode QrCode::encode(const QByteArray& text)
{
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        throw PrintError("The QR code could not be made.");
    QrCode out;
    out.size_ = code->width;
    out.modules_.resize(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
    for (std::size_t i = 0; i < out.modules_.size(); ++i)
        out.modules_[i] = (code->data[i] & 1) != 0;  // bit 0: dark
    return out;
}

void QrCode::paint(QPainter& painter, const QRectF& box) const
{
    if (size_ <= 0)
        return;
    const int span = size_ + 2 * QUIET_ZONE;
    const double module = box.width() / span;
    const auto edge_x = [&](int i) { return std::round(box.left() + (QUIET_ZONE + i) * module); };
    const auto edge_y = [&](int i) { return std::round(box.top() + (QUIET_ZONE + i) * module); };
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < size_; ++y) {
        const double top = edge_y(y);
        const double bottom = edge_y(y + 1);
        // A run of dark modules in a row is one rectangle.
        int x = 0;
        while (x < size_) {
            if (!dark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < size_ && dark(x, y))
                ++x;
            painter.drawRect(QRectF(QPointF(edge_x(start), top), QPointF(edge_x(x), bottom)));
        }
    }
    painter.restore();
}

} // namespace print
