// Stops a clock where the user sees a result: at the end of the first paint, after Arm, of a
// widget that shows it. The paint has been handled (and the frame that holds it flushed) when the
// event loop comes back to the timer that the paint event starts.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <functional>

class PaintWatch : public QObject {
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // Shows tells whether a widget being painted shows the result; Then runs once it has been
    // painted (to close a dialog, say).
    void Arm(std::function<bool(QWidget*)> Shows, std::function<void()> Then = {}) {
        FShows = std::move(Shows);
        FThen = std::move(Then);
        FSeen = false;
        FPaintedAfter = -1;
        FClock.start();
    }

    // Seconds from Arm to the end of that paint, running the event loop until then; -1 when it
    // did not come within TimeoutMs.
    double Wait(int TimeoutMs = 5000) {
        if (FPaintedAfter < 0) {
            QEventLoop loop;
            FLoop = &loop;
            QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
            FLoop = nullptr;
        }
        FShows = nullptr;
        return FPaintedAfter;
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() == QEvent::Paint && FShows && !FSeen && Watched->isWidgetType() &&
            FShows(static_cast<QWidget*>(Watched))) {
            FSeen = true;
            QTimer::singleShot(0, this, [this] {
                FPaintedAfter = double(FClock.nsecsElapsed()) * 1e-9;
                if (FThen) FThen();
                if (FLoop) FLoop->quit();
            });
        }
        return false;
    }

private:
    std::function<bool(QWidget*)> FShows;
    std::function<void()> FThen;
    QElapsedTimer FClock;
    QEventLoop* FLoop = nullptr;
    bool FSeen = false;
    double FPaintedAfter = -1;
};
