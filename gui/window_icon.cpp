#include "window_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velox {

namespace {

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128};

// Drawn on a 64-unit grid and scaled to the requested size.
QPixmap DrawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(0x2b, 0x6c, 0xb0));
    tile.setColorAt(1, QColor(0x17, 0x3f, 0x6e));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // The chip at the bottom, with its pins.
    p.setBrush(QColor(0xf2, 0xf5, 0xf8));
    p.drawRoundedRect(QRectF(14, 40, 36, 14), 3, 3);
    p.setBrush(QColor(0xf5, 0xb7, 0x31));
    for (int i = 0; i < 5; ++i) p.drawRect(QRectF(17 + i * 7, 55, 3, 4));

    // The arrow that loads into it.
    QPainterPath arrow;
    arrow.moveTo(27, 8);
    arrow.lineTo(37, 8);
    arrow.lineTo(37, 22);
    arrow.lineTo(45, 22);
    arrow.lineTo(32, 36);
    arrow.lineTo(19, 22);
    arrow.lineTo(27, 22);
    arrow.closeSubpath();
    p.setBrush(QColor(0xf5, 0xb7, 0x31));
    p.drawPath(arrow);
    return pixmap;
}

}  // namespace

QIcon WindowIcon()
{
    // Built on each call: a static pixmap would outlive the application object.
    QIcon icon;
    for (int size : kIconSizes) icon.addPixmap(DrawIcon(size));
    return icon;
}

}  // namespace velox
