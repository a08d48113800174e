/*
 * Draws a framed one-line value. setText keeps the whole text, puts it in the tool tip and asks
 * for a repaint, and paintEvent draws only the first line, elided to fit between the padded frame
 * edges. sizeHint sizes the field from a character count; minimumSizeHint lets layouts shrink it
 * to six characters.
 */
#include "value_field.h"

#include <QPainter>
#include <QStyle>

namespace velox {

namespace {
constexpr int kTextPadding = 4;  // pixels between frame and text
}

ValueField::ValueField(Qt::TextElideMode elide, int widthInChars, QWidget* parent)
    : QFrame(parent), m_elide(elide), m_widthInChars(widthInChars)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ValueField::setText(const QString& text)
{
    // Skips the tool tip and the repaint when the text is the same.
    if (text == m_text) return;
    m_text = text;
    setToolTip(text);
    update();
}

QRect ValueField::TextRect() const { return contentsRect().adjusted(kTextPadding, 0, -kTextPadding, 0); }

QString ValueField::shownText() const
{
    // Only the first line fits into a one-line field.
    const QString line = m_text.section(QLatin1Char('\n'), 0, 0);
    // The elide mode comes from the constructor. The width is the padded text rectangle, so no
    // glyph touches the frame.
    return fontMetrics().elidedText(line, m_elide, TextRect().width());
}

QSize ValueField::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int frame = 2 * frameWidth();
    // For example, with an average character width of 7, 30 characters and a frame width of 1: 7 *
    // 30 + 8 + 2 = 220 pixels wide.
    return {fm.averageCharWidth() * m_widthInChars + 2 * kTextPadding + frame,
            fm.height() + 2 * kTextPadding + frame};
}

QSize ValueField::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    // Six average characters are enough for elided text to still show something. The height stays
    // that of the hint, so the field never gets lower.
    return {fontMetrics().averageCharWidth() * 6, hint.height()};
}

void ValueField::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    style()->drawItemText(&painter, TextRect(), Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(),
                          shownText(), QPalette::WindowText);
}

}  // namespace velox
