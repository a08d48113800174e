#pragma once
// A read-only value beside its label (device name, firmware version, file
// path, ...). Long values are elided instead of widening the window; the
// whole value is in the tool tip.
#include <QFrame>
#include <QString>

namespace velox {

class ValueField final : public QFrame {
    Q_OBJECT

public:
    ValueField(Qt::TextElideMode elide, int widthInChars, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return m_text; }
    // The text as it fits into the field right now.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextRect() const;

    QString m_text;
    Qt::TextElideMode m_elide;
    int m_widthInChars;
};

}  // namespace velox
