// Keeps a clicked button disabled while its handler runs. The button is enabled again however the
// handler ends, also when an exception passes, even if the parameter group was disabled meanwhile.
#pragma once

#include <QAbstractButton>
#include <QPointer>

class DisabledDuring {
public:
    explicit DisabledDuring(QAbstractButton* Button) : FButton(Button) {
        FButton->setEnabled(false);
    }
    ~DisabledDuring() {
        if (FButton) FButton->setEnabled(true);
    }
    DisabledDuring(const DisabledDuring&) = delete;
    DisabledDuring& operator=(const DisabledDuring&) = delete;

private:
    QPointer<QAbstractButton> FButton;
};
