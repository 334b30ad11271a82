// The update link: a label drawn in blue, light blue under the pointer, with a pointing
// hand. It holds no address; a left-button release over it that follows a press on it goes
// to the shell's handler.
// Window thread only.
#pragma once

#include <QLabel>
#include <functional>

namespace app {

class HyperlinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit HyperlinkLabel(QWidget* parent = nullptr);

    static QColor normalColour() { return QColor(0, 0, 255); }
    static QColor hoverColour() { return QColor(51, 153, 255); }

    // Position in the link and key state (Ctrl 1 + Shift 2 + Alt 4).
    std::function<void(int x, int y, int keys)> onLeftButtonUp;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintIn(const QColor& colour);

    bool leftPressedHere_ = false;
};

} // namespace app
