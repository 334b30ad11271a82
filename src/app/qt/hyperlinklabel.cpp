#include "app/qt/hyperlinklabel.h"

#include <QMouseEvent>
#include <utility>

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

void HyperlinkLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        leftPressedHere_ = true;
    QLabel::mousePressEvent(event);
}

void HyperlinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // The link holds the mouse from a press on it to the release: only a release over the
    // link that ends such a press counts, as a button's click does.
    if (event->button() == Qt::LeftButton) {
        const bool pressedHere = std::exchange(leftPressedHere_, false);
        const QPoint at = event->position().toPoint();
        if (pressedHere && rect().contains(at) && onLeftButtonUp)
            onLeftButtonUp(at.x(), at.y(), KeywordEdit::shiftState(event->modifiers()));
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace app
