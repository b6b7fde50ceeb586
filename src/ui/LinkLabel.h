// A label that works as a link: hand cursor, and a clicked signal on a left-button click. It is
// reached by Tab, and Return or Space on it does what a click does; the focus shows as a dotted
// frame around its text only while it has the focus.
//
// A QLabel that takes the focus keeps a text document for its text from the start (made when its
// text is set and when it is polished), which costs the window some 0.5 MB at start with the text
// engine's code; a link needs it only once it has had the focus, and QLabel makes it then. So the
// text is set and the label polished as for a label that takes no focus. The document draws the
// text as the label draws it.
#pragma once

#include <QLabel>

class LinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit LinkLabel(QWidget* parent = nullptr);

    // QLabel::setText, hidden rather than overridden (it is not virtual).
    void setText(const QString& Text);

    // What a click does, for those who cannot click (a screen reader's action): clicked, once the
    // event loop has control again, so that the caller returns before any dialog the click opens.
    void Activate();

signals:
    void clicked();

protected:
    bool event(QEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
};
