/*
 * Adapts QLineEdit into the keyword box. Qt's focus, key, right-button and text-changed events
 * become platform-neutral callbacks, with Qt keys turned into virtual-key numbers and modifiers
 * into a Ctrl/Shift/Alt sum. Focus moves caused by pop-up menus are ignored. On a real loss of
 * focus, the selection is kept but drawn as plain text by swapping palette colours, and
 * hideSelection swaps them back on focus in. replaceText and the textChanged connection share
 * replacing_, so a replace made in code raises exactly one change event.
 */
#include "app/qt/keywordedit.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace app {

KeywordEdit::KeywordEdit(QWidget* parent) : QLineEdit(parent)
{
    // Right-button presses and releases must reach us; Qt on Linux would otherwise open the
    // built-in menu on the press.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The signal is skipped while replaceText is setting the text, because replaceText raises the
    // event itself once setText returns.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!replacing_ && onTextChanged)
            onTextChanged();
    });
}

void KeywordEdit::replaceText(const QString& text)
{
    replacing_ = true;
    setText(text);
    replacing_ = false;
    if (onTextChanged)
        onTextChanged();
}

int KeywordEdit::virtualKeyCode(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey; // the same codes as the platform's
    // Function keys count up from 112: F1 gives 112, F5 gives 112 + 4 = 116 and F24 gives 135.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    default:
        // Any other key, such as a punctuation key, maps to 0. keywordKeyDown ignores it, since it
        // acts only on 13.
        return 0;
    }
}

int KeywordEdit::shiftState(Qt::KeyboardModifiers modifiers)
{
    // Each modifier adds its own value: Ctrl+Shift gives 1 + 2 = 3, and Ctrl+Alt gives 1 + 4 = 5.
    return (modifiers & Qt::ControlModifier ? 1 : 0) + (modifiers & Qt::ShiftModifier ? 2 : 0) +
        (modifiers & Qt::AltModifier ? 4 : 0);
}

void KeywordEdit::setTextColour(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    // While the selection is hidden, its text colour is the plain text colour, so it must follow
    // the new colour too. Otherwise selected characters would keep the old colour while the box
    // has no focus.
    if (selectionHidden_)
        p.setColor(QPalette::HighlightedText, colour);
    setPalette(p);
}

void KeywordEdit::hideSelection(bool hide)
{
    // Returning on no change matters: a second hide would otherwise overwrite shownSelection_ with
    // the already swapped colours and lose the real highlight for good.
    if (hide == selectionHidden_)
        return;
    QPalette p = palette();
    // All three colour groups are swapped, because an unfocused or disabled box is drawn with the
    // Inactive or Disabled group, not the Active one.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        if (hide) {
            shownSelection_.setColor(group, QPalette::Highlight, p.color(group, QPalette::Highlight));
            shownSelection_.setColor(group, QPalette::HighlightedText, p.color(group, QPalette::HighlightedText));
            // Hidden means the highlight takes the background colour and the selected text takes
            // the normal text colour, so the selection looks like unselected text.
            p.setColor(group, QPalette::Highlight, p.color(group, QPalette::Base));
            p.setColor(group, QPalette::HighlightedText, p.color(group, QPalette::Text));
        } else {
            p.setColor(group, QPalette::Highlight, shownSelection_.color(group, QPalette::Highlight));
            p.setColor(group, QPalette::HighlightedText, shownSelection_.color(group, QPalette::HighlightedText));
        }
    }
    selectionHidden_ = hide;
    setPalette(p);
}

void KeywordEdit::focusInEvent(QFocusEvent* event)
{
    // A pop-up menu takes Qt's focus for a moment; the box has not really lost it.
    if (event->reason() != Qt::PopupFocusReason && onGotFocus)
        onGotFocus();
    // This runs on every focus in, pop-up reason included. It returns at once when the selection
    // is already shown.
    hideSelection(false);
    QLineEdit::focusInEvent(event);
}

void KeywordEdit::focusOutEvent(QFocusEvent* event)
{
    // A pop-up taking the focus reaches neither the handler nor the selection colours; QLineEdit
    // alone handles it.
    if (event->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    if (onLostFocus)
        onLostFocus();
    // QLineEdit drops the selection on losing the focus, except to another window; the box
    // keeps it, and only stops showing it.
    hideSelection(true);
    // The real reason is replaced by ActiveWindowFocusReason, the one case in which QLineEdit
    // keeps its selection on focus out.
    QFocusEvent keepSelection(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QLineEdit::focusOutEvent(&keepSelection);
}

void KeywordEdit::keyPressEvent(QKeyEvent* event)
{
    // The handler sees every key before QLineEdit does, and the key still reaches the box whatever
    // the handler did.
    if (onKeyDown)
        onKeyDown(virtualKeyCode(event->key()), shiftState(event->modifiers()));
    QLineEdit::keyPressEvent(event);
}

void KeywordEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (onRightButtonUp)
            onRightButtonUp();
        // Accepting and returning keeps the right-button release away from QLineEdit entirely.
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void KeywordEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The box's own menu never appears; the shell shows its edit menu instead.
    event->accept();
}

} // namespace app
