// The keyword box: a line edit whose focus, key, right-button and text-changed events go to
// the shell's handlers before the box sees them. Its selection is kept, but not shown,
// while it has no focus. Window thread only.
#pragma once

#include <QLineEdit>
#include <functional>

namespace app {

class KeywordEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit KeywordEdit(QWidget* parent = nullptr);

    std::function<void()> onGotFocus;
    std::function<void()> onLostFocus;
    // Virtual-key code (Enter is 13) and shift state (Ctrl 1 + Shift 2 + Alt 4); every
    // key-down, auto-repeat included. The key then goes on to the box.
    std::function<void(int key, int shift)> onKeyDown;
    // The right button was released over the box; the box never sees it.
    std::function<void()> onRightButtonUp;
    // Once per change of the text.
    std::function<void()> onTextChanged;

    // Replaces the text and raises the text-changed event exactly once, also when the text is
    // unchanged (setText alone emits nothing then).
    void replaceText(const QString& text);

    // Sets the colour of the text (and of selected text while the selection is hidden).
    void setTextColour(const QColor& colour);
    // Draws the selection as plain text (hide) or highlighted; the focus events call it.
    void hideSelection(bool hide);

    static int virtualKeyCode(int qtKey);
    static int shiftState(Qt::KeyboardModifiers modifiers);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool replacing_ = false;
    // While the box has no focus its selection stays but is drawn as plain text: the
    // selection colours are swapped for the text's own, and these keep the real ones.
    bool selectionHidden_ = false;
    QPalette shownSelection_;
};

} // namespace app
