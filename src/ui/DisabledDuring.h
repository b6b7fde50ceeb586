// Keeps a clicked button disabled while its handler runs. The button is enabled again however the
// handler ends, also when an exception passes, even if the parameter group was disabled meanwhile.
// A button that had the focus gets it back: meanwhile the focus waits in the window's parking
// place, so that it neither moves on to the next control (where a second Space or Return would
// run another command) nor is lost when a dialog of the handler closes.
#pragma once

#include <QAbstractButton>
#include <QPointer>

#include "WindowAccessibility.h"

class DisabledDuring {
public:
    explicit DisabledDuring(QAbstractButton* Button)
        : FButton(Button), FHadFocus(Button->window()->focusWidget() == Button) {
        if (FHadFocus) FocusParking(Button->window())->setFocus(Qt::OtherFocusReason);
        FButton->setEnabled(false);
    }
    ~DisabledDuring() {
        if (!FButton) return;
        FButton->setEnabled(true);
        QWidget* Parking = FocusParking(FButton->window());
        // Only while nobody has moved the focus elsewhere meanwhile.
        if (FHadFocus && FButton->window()->focusWidget() == Parking)
            FButton->setFocus(Qt::OtherFocusReason);
    }
    DisabledDuring(const DisabledDuring&) = delete;
    DisabledDuring& operator=(const DisabledDuring&) = delete;

private:
    QPointer<QAbstractButton> FButton;
    bool FHadFocus;
};
