#include "AuxDisplay.h"

#include "device/protocol/AuxFields.h"
#include "device/protocol/DeviceOperations.h"
#include "device/protocol/ReplyDecoding.h"
#include "shell/PBEdit.h"
#include "shell/SharedState.h"

#include <QLocale>

namespace mirovex {

AuxDisplay::AuxDisplay(const Fields &edit, const AuxServices &services) : m_edit(edit), m_services(services)
{
}

void AuxDisplay::HandleAuxes()
{
    SharedState &s = m_services.state;
    const QString reply = m_services.ops.readAux(s.LinkHandle, s.ComPort, HextoInt(s.CurrentAddress));
    if (!isAcknowledged(reply))
        return;

    // The box of each field, in the order auxFieldTexts gives them. Setting
    // the parameter boxes runs their change handlers, just as typing would.
    static constexpr int kBoxes[] = {1, 2, 3, 4, 5, 12, 8, 9, 13, 10, 11, 6, 7};
    const QList<AuxField> fields = auxFieldTexts(s, QLocale().decimalPoint().at(0));
    for (int i = 0; i < fields.size(); ++i)
        m_edit[kBoxes[i]]->setText(fields[i].text);
}

} // namespace mirovex
