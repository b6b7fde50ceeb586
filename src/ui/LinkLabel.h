// A label that works as a link: hand cursor, and a clicked signal on a left-button click. It is
// reached by Tab, and Return or Space on it does what a click does; the focus shows as a dotted
// frame around its text only while it has the focus.
#pragma once

#include <QLabel>

class LinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit LinkLabel(QWidget* parent = nullptr);

    // What a click does, for those who cannot click (a screen reader's action): clicked, once the
    // event loop has control again, so that the caller returns before any dialog the click opens.
    void Activate();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
};
