// A one-line text field as a screen reader reads it. Qt's own interface for line edits reports
// every character's attribute run as empty (from the offset to the same offset); Orca joins those
// runs into the field's text and so reads it without its last character ("COM" for "COM1"). This
// one reports the whole text as one run, and asking for a word or line at the end of the text
// gives the empty item there.
#pragma once

class QAccessibleInterface;
class QLineEdit;

// The interface for Edit, or nullptr where Qt's own serves (a hidden text, a field inside a list or
// a spin box, which read it through their own interfaces).
QAccessibleInterface* LineEditAccessible(QLineEdit* Edit);
