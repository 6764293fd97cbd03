// Where a comm slot leads, on the radio button named after it. Port knowledge that does
// not belong in the window system; it stands apart here until the program tells it itself.
#pragma once

class QRadioButton;

namespace PortSlotTip {
// A radio button named COM1 to COM8 tells where its slot leads, in its tooltip and its
// accessible description.
void Watch(QRadioButton* button);
}  // namespace PortSlotTip
