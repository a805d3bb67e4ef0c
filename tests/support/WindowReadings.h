#pragma once

#include <QStringList>

namespace mirovex {
class frmMain;
class TPBNumEdit;
} // namespace mirovex

namespace mirovex::test {

// Captions of Ch1-Ch8 followed by Comp.
QStringList headings(const frmMain &window);
// Captions of Chan1-Chan8 followed by ChanComp.
QStringList channelPanels(const frmMain &window);
// The address button's colours: "teal/white" or "white/black", else the two RGB names.
QString addressColours(const TPBNumEdit *button);
// Texts of Thresh1-Thresh16.
QStringList thresholdTexts(const frmMain &window);

} // namespace mirovex::test
