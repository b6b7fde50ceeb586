// What a screen reader reads of the windows beyond what Qt gives by itself, through one factory of
// accessible interfaces:
// - a list (QComboBox that cannot be edited) with an accessible name is read by that name; Qt on
//   Linux would name it by its current item and leave the label to a relation. Its current item
//   is its value and its text.
// - a widget given a role with SetAccessibleRole is announced in that role (the status bar, the
//   port lamp) instead of as an anonymous filler.
// - a link label is a link, named by its text, whose press action does what a click does; it is
//   read and pressed through the accessible tree, not reached by Tab.
// - a decoration hidden with HideFromScreenReaders is not among its parent's accessible children,
//   so that a screen reader neither reads nor lands on it.
// - AnnounceToScreenReaders tells what changed without the user's action, without moving focus:
//   a notification that appears (Orca speaks one as it is shown), which takes no room on screen.
// - a focus parking place holds the keyboard focus, unseen and unheard, while a pressed button is
//   switched off, so that the focus neither wanders to the next control nor is lost.
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QComboBox;
class QString;
class QWidget;

// Installs the factory, once; call it before the first window's controls exist.
void InstallWindowAccessibility();

// Call before any accessible interface of Widget has been asked for (in the window's set-up).
void SetAccessibleRole(QWidget* Widget, QAccessible::Role Role);

// Leaves Decoration out of what a screen reader meets. Its parent must have been given a role with
// SetAccessibleRole; call both before any accessible interface of the parent has been asked for.
void HideFromScreenReaders(QWidget* Decoration);

// Speaks Text through a notification in Window that takes no room and is gone after a while.
void AnnounceToScreenReaders(QWidget* Window, const QString& Text);

// The window's focus parking place, made on first use: it takes the focus without being seen,
// tabbed to or announced.
QWidget* FocusParking(QWidget* Window);

// Return and Enter press Button as Space does (Qt presses only a dialog's default button on them).
void PressOnReturn(QAbstractButton* Button);

// A closed list whose item the user changes (an arrow key, a typed letter) tells its new item:
// Qt reports that change to screen readers in a form Orca does not speak. AlsoTold, when given,
// adds what the change changed elsewhere in the window.
void AnnounceItemChanges(QComboBox* List, std::function<QString()> AlsoTold = {});

// Gives the focus back to where it was when it was made (the control a dialog was opened from),
// however the dialog closed: a file dialog closed with Return otherwise leaves no control focused.
// Its window is kept active as well: a file dialog closed with Return while its list of names
// that complete the typed one is open can leave no window active to Qt, though the window system
// has given the focus back; keys still reach the window, but a screen reader hears of no focus.
class FocusComesBack {
public:
    FocusComesBack() : FFocused(QApplication::focusWidget()) {}
    ~FocusComesBack();
    FocusComesBack(const FocusComesBack&) = delete;
    FocusComesBack& operator=(const FocusComesBack&) = delete;

private:
    QPointer<QWidget> FFocused;
};
