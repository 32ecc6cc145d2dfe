/*
 * Each function here paints one button picture with vector strokes and returns it as a QIcon. They
 * all hand a painting lambda to drawn, which runs it once per pixmap size on a canvas scaled to 32
 * x 32 units, so the coordinates below are canvas units and not pixels. Nothing is cached or
 * shared: a call paints its pixmaps anew, and later shapes cover earlier ones, which makes the
 * drawing order part of the picture.
 */
#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace app::icons {

namespace {

// Drawn on a 32 x 32 canvas and given at the sizes the buttons use, so small buttons get crisp lines.
QIcon drawn(const std::function<void(QPainter&)>& draw)
{
    // The lambda runs four times, so it must set every pen and brush it relies on, since each run
    // gets a fresh painter.
    QIcon icon;
    for (const int size : {16, 24, 32, 48}) {
        QPixmap pixmap(size, size);
        // A new pixmap holds undefined pixels until it is filled; transparent lets the button show
        // round the picture.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pen widths shrink and grow with the shapes: a 1.5 pen is 0.75 pixel wide at size 16 and
        // 2.25 at size 48.
        painter.scale(size / 32.0, size / 32.0);
        draw(painter);
        // Painting has to be finished before the icon takes the pixmap.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void letterOnDisc(QPainter& p, const QColor& disc, const QString& letter)
{
    p.setPen(QPen(disc.darker(140), 1.5));
    p.setBrush(disc);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    QFont font;
    // A pixel size is scaled by the painter like any other length, so 20 becomes 10 real pixels at
    // size 16; the letter thus keeps its proportion to the disc.
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, letter);
}

} // namespace

QIcon find()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 4.5, Qt::SolidLine, Qt::RoundCap));
        // The handle goes first: its inner end lies about 8.5 units from the lens centre, inside
        // the radius of 9, so the lens drawn next hides it.
        p.drawLine(QPointF(19, 19), QPointF(28, 28));
        p.setPen(QPen(QColor(20, 50, 120), 3));
        p.setBrush(QColor(200, 225, 255));
        p.drawEllipse(QPointF(13, 13), 9, 9);
    });
}

QIcon save()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(20, 40, 90), 1.5));
        p.setBrush(QColor(40, 80, 160));
        QPainterPath body;
        body.moveTo(4, 4);
        body.lineTo(24, 4);
        body.lineTo(28, 8);
        body.lineTo(28, 28);
        body.lineTo(4, 28);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(8, 16, 16, 12));
        p.setBrush(QColor(190, 190, 200));
        p.drawRect(QRectF(9, 4, 13, 8));
        p.setBrush(QColor(40, 80, 160));
        p.drawRect(QRectF(17, 5, 3, 6));
    });
}

QIcon info()
{
    return drawn([](QPainter& p) { letterOnDisc(p, QColor(30, 90, 200), QStringLiteral("i")); });
}

QIcon help()
{
    return drawn([](QPainter& p) { letterOnDisc(p, QColor(30, 150, 60), QStringLiteral("?")); });
}

QIcon exit()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(90, 50, 20), 1.5));
        p.setBrush(QColor(170, 110, 60));
        p.drawRect(QRectF(4, 3, 15, 26));
        p.setBrush(QColor(230, 200, 80));
        p.drawEllipse(QPointF(15.5, 16), 1.5, 1.5);
        // The arrow starts inside the door, whose right edge is at x = 19, and is painted last so
        // that it lies over it.
        p.setPen(QPen(QColor(200, 30, 30), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(16, 16), QPointF(28, 16));
        p.drawLine(QPointF(23, 11), QPointF(28, 16));
        p.drawLine(QPointF(23, 21), QPointF(28, 16));
    });
}

QIcon open()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(150, 110, 10), 1.5));
        p.setBrush(QColor(240, 200, 80));
        QPainterPath back;
        back.moveTo(3, 7);
        back.lineTo(12, 7);
        back.lineTo(14, 10);
        back.lineTo(27, 10);
        back.lineTo(27, 27);
        back.lineTo(3, 27);
        back.closeSubpath();
        p.drawPath(back);
        // The front flap shares the bottom corners (3, 27) and (27, 27) with the back but leans
        // right at the top, which makes the folder look open.
        p.setBrush(QColor(255, 225, 120));
        QPainterPath front;
        front.moveTo(3, 27);
        front.lineTo(8, 15);
        front.lineTo(31, 15);
        front.lineTo(27, 27);
        front.closeSubpath();
        p.drawPath(front);
    });
}

QIcon pickColumn()
{
    return drawn([](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 220, 90));
        p.drawRect(QRectF(12, 4, 8, 24));
        p.setPen(QPen(QColor(70, 90, 120), 1.5));
        // Without a brush the grid's frame leaves the yellow column visible.
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(4, 4, 24, 24));
        for (const qreal x : {12.0, 20.0})
            p.drawLine(QPointF(x, 4), QPointF(x, 28));
        for (const qreal y : {12.0, 20.0})
            p.drawLine(QPointF(4, y), QPointF(28, y));
        // Drawn last, because the red frame runs along the grid lines x = 12 and x = 20 and has to
        // cover them.
        p.setPen(QPen(QColor(200, 40, 40), 2.5));
        p.drawRect(QRectF(12, 4, 8, 24));
    });
}

QIcon stop()
{
    return drawn([](QPainter& p) {
        QPolygonF octagon;
        for (int i = 0; i < 8; ++i) {
            // The half step of 22.5 degrees gives the octagon flat sides at top and bottom; the
            // first corner lands near (28, 21).
            const double angle = (22.5 + 45.0 * i) * 3.14159265358979 / 180.0;
            octagon << QPointF(16 + 13 * std::cos(angle), 16 + 13 * std::sin(angle));
        }
        p.setPen(QPen(QColor(120, 0, 0), 1.5));
        p.setBrush(QColor(210, 30, 30));
        p.drawPolygon(octagon);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(9, 14, 14, 4));
    });
}

QIcon apply()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(20, 140, 40), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // drawPath fills open paths too, so any brush would turn the tick into a solid triangle.
        p.setBrush(Qt::NoBrush);
        QPainterPath tick;
        tick.moveTo(6, 17);
        tick.lineTo(13, 24);
        tick.lineTo(26, 8);
        p.drawPath(tick);
    });
}

QIcon close()
{
    return drawn([](QPainter& p) {
        p.setPen(QPen(QColor(200, 30, 30), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(24, 24));
        p.drawLine(QPointF(24, 8), QPointF(8, 24));
    });
}

} // namespace app::icons
