#include "app/qt/hyperlinklabel.h"

#include <QMouseEvent>

#include "app/qt/keywordedit.h"

namespace app {

HyperlinkLabel::HyperlinkLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    paintIn(normalColour());
}

void HyperlinkLabel::paintIn(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, colour);
    setPalette(p);
}

void HyperlinkLabel::enterEvent(QEnterEvent* event)
{
    paintIn(hoverColour());
    QLabel::enterEvent(event);
}

void HyperlinkLabel::leaveEvent(QEvent* event)
{
    paintIn(normalColour());
    QLabel::leaveEvent(event);
}

void HyperlinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onLeftButtonUp) {
        const QPoint at = event->position().toPoint();
        onLeftButtonUp(at.x(), at.y(), KeywordEdit::shiftState(event->modifiers()));
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace app
