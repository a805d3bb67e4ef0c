#pragma once

class QPushButton;

namespace mirovex {

// Enter (Return or the keypad's) on a focused push button presses it, as
// Space does. Qt lets Enter press a button only in a dialog, and there it
// goes to a default button, which may be another than the focused one; a
// button given this answers Enter itself, so no default is needed. Held
// Enter presses once.
void enterPressesButton(QPushButton *button);

} // namespace mirovex
